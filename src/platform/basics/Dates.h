#pragma once
// The user's short date form, the one form in which dates are stored as text, and the date texts
// the program accepts back.

#include <QDate>
#include <QString>

// The locale's short date format with a four-digit year: Qt's own Greek short form has two digits and
// would read "3/5/24" back as 1924. For what the screen shows only.
QString ShortDateFormat();
QString FormatShortDate(const QDate& date);

// Every date the program writes into a text column: "dd/MM/yyyy" whatever the locale, so that a
// station under another locale reads the same day back. An invalid date gives "".
QString StoredDateText(const QDate& date);
// QDate::toString(Qt::ISODate) and QDate::fromString(text, "d/M/yyyy"), the same texts and days,
// written and read by hand for the common dates: Qt formats an ISO date through printf and reads a
// format through its general parser, which cost more than the rest of a received client's fields.
QString IsoDateText(const QDate& date);
QDate DateFromDayMonthYear(const QString& text);
// A typed date text in the stored form when it reads as a date; any other text as it stands.
QString StoredDateOrText(const QString& text);

// Reads the stored form and the forms older files and partners hold: d/M/yy (years 00-29 are 20xx,
// 30-99 are 19xx), d/M/yyyy and ISO yyyy-MM-dd, with "/", "-" or "." between the parts; day before
// month whatever the locale. An invalid QDate when the text is none of these.
QDate ParseUserDate(const QString& text);
// A stored date for a cell: in `format` when it reads as a date, else the text as it stands.
QString DateCellText(const QString& stored, const QString& format);

// A day written with its month's name, as stations outside a Greek locale once stored it:
// "13 Dec 2026", "13 December 2026", "13 Δεκ 2026". An invalid QDate for any other text.
QDate ParseMonthNameDate(const QString& text);
