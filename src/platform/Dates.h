#pragma once
// The user's short date form and the date texts the program accepts back.

#include <QDate>
#include <QString>

// The locale's short date format with a four-digit year: Qt's own Greek short form has two digits and
// would read "3/5/24" back as 1924.
QString ShortDateFormat();
QString FormatShortDate(const QDate& date);
// Reads the short form, d/M/yy (years 00-29 are 20xx, 30-99 are 19xx), d/M/yyyy and ISO yyyy-MM-dd,
// with "/", "-" or "." between the parts. An invalid QDate when the text is none of these.
QDate ParseUserDate(const QString& text);
