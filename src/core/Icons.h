#pragma once
// The program's own pictures, drawn once and shared by every window: toolbar and menu icons, tree
// node pictures, the language tags, the show-hidden indicator, the window icon, the sort arrows of
// the list headers and the splash picture.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStyle>

// Keys: clients, estates, requests, cowork, appoint, book, publish, wordpad, hidden, app, exit,
// about, options, office, logout, calendar, phone, labels, web; isdone0 to isdone2 (an estate open,
// completed by the agency, by the owner); add, edit, remove, default (a tick), untick (an empty box), search,
// findprev, findnext, print, alarm, noalarm, fromgreek, rowfromgreek, nextblank, category, type; dot1 to dot4 (the
// location levels, country to area). An unknown key gives a null icon.
QIcon AppIcon(const QString& key);
// The same picture drawn at any size (the package's icons); a null pixmap for an unknown key.
QPixmap AppPicture(const QString& key, int size);
// A standard icon of the program's style, made once: the style makes one anew at every call,
// reading its pictures, and a window with a few dozen of them spent a third of its opening there.
QIcon StyleIcon(QStyle::StandardPixmap which);
class QAction;
class QToolBar;
// A toolbar button by the design's key (its objectName), with its picture and its tip.
QAction* AddToolButton(QToolBar* bar, const char* key, const QString& icon, const QString& tip);
// A small tag with a language's code, in place of a country flag.
QPixmap LanguageTag(const QString& code);
// The column-header sort arrows: "up" and "down", 8 by 8 pixels.
QIcon Images8x8(const QString& key);
// The splash window's background at the given size.
QPixmap SplashPicture(const QSize& size);
