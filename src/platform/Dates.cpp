/*
 * Writes dates in the locale's short form with a full year, and reads typed ones by trying that
 * form first, then year-first and last day-first digits.
 */
#include "platform/Dates.h"

#include <QLocale>
#include <QRegularExpression>

QString ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    // Replaces the whole run of y's, so "d/M/yy" becomes "d/M/yyyy" and "yyyy" stays as it is.
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

QString FormatShortDate(const QDate& date)
{
    return date.isValid() ? QLocale().toString(date, ShortDateFormat()) : QString();
}

QDate ParseUserDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QDate local = QLocale().toDate(trimmed, ShortDateFormat());
    if (local.isValid())
        return local;
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    if (const auto m = iso.match(trimmed); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{2}|\\d{4})$"));
    const auto m = dmy.match(trimmed);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    // Only two typed digits get a century: "29" gives 2029, "30" gives 1930.
    if (m.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}
