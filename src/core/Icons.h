#pragma once
// The program's own pictures, drawn once and shared by every window: toolbar and menu icons, tree
// node pictures, the language tags, the show-hidden indicator, the window icon, the sort arrows of
// the list headers and the splash picture.

#include <QIcon>
#include <QPixmap>
#include <QString>

// Keys: clients, estates, requests, cowork, appoint, book, publish, wordpad, hidden, app, exit,
// about, options, office, logout, calendar, phone, labels, web; isdone0 to isdone2 (an estate open,
// completed by the agency, by the owner); add, edit, remove, search,
// findprev, findnext, fromgreek, rowfromgreek, nextblank, category, type; dot1 to dot4 (the
// location levels, country to area). An unknown key gives a null icon.
QIcon AppIcon(const QString& key);
// A small tag with a language's code, in place of a country flag.
QPixmap LanguageTag(const QString& code);
// The column-header sort arrows: "up" and "down", 8 by 8 pixels.
QIcon Images8x8(const QString& key);
// The splash window's background at the given size.
QPixmap SplashPicture(const QSize& size);
