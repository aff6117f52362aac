#pragma once
// The program's own pictures, drawn once at start-up: the toolbar and menu icons, the show-hidden
// indicator, the window icon, the sort arrows of the list headers and the splash picture.

#include <QIcon>
#include <QPixmap>
#include <QString>

// Keys: clients, estates, requests, cowork, appoint, book, publish, wordpad, hidden, app, exit,
// about, options, office, logout, calendar, phone, labels, web. An unknown key gives a null icon.
QIcon MainIcon(const QString& key);
// The column-header sort arrows: "up" and "down", 8 by 8 pixels.
QIcon Images8x8(const QString& key);
// The splash window's background at the given size.
QPixmap SplashPicture(const QSize& size);
