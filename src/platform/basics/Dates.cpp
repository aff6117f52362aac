/*
 * Turns dates into text and text back into dates. Screen text follows the user's locale through
 * ShortDateFormat, while stored and ISO text keep a fixed order of parts. StoredDateOrText and
 * DateCellText read through ParseUserDate and hand back the given text when it finds no date;
 * DateFromDayMonthYear and ParseMonthNameDate each read a form of their own. Text that names no
 * real day gives an invalid QDate, so callers test isValid().
 */
#include "platform/basics/Dates.h"

#include <QLocale>
#include <QRegularExpression>

QString ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    // The whole run of y is replaced at once: "d/M/yy" becomes "d/M/yyyy", and a format that
    // already has "yyyy" stays as it is.
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

QString FormatShortDate(const QDate& date)
{
    return date.isValid() ? QLocale().toString(date, ShortDateFormat()) : QString();
}

QString StoredDateText(const QDate& date)
{
    // QDate's own formatting uses ASCII digits whatever the locale.
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString IsoDateText(const QDate& date)
{
    if (!date.isValid())
        return {};
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // Four digit places hold 0 to 9999 only; other years are left to Qt.
    if (y < 0 || y > 9999)
        return date.toString(Qt::ISODate);
    const char16_t text[] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                             char16_t(u'0' + y % 10),   u'-',
                             char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),
                             u'-',                      char16_t(u'0' + d / 10),
                             char16_t(u'0' + d % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QDate DateFromDayMonthYear(const QString& text)
{
    // One or two digits, one or two, four, between slashes: a day that exists is that day; any
    // other text goes to Qt's parser, whose answer it is.
    const auto number = [&text](qsizetype& at, qsizetype least, qsizetype most, int& value) {
        // Takes at most `most` ASCII digits and leaves `at` behind them: "123/4/2024" stops after
        // 12, and the caller then fails on the 3 where a slash must be.
        const qsizetype from = at;
        value = 0;
        while (at < text.size() && at - from < most && text.at(at) >= u'0' && text.at(at) <= u'9')
            value = value * 10 + (text.at(at++).unicode() - u'0');
        return at - from >= least;
    };
    qsizetype at = 0;
    int d = 0, m = 0, y = 0;
    // Each bounds test must stand before its text.at(at++), and the last one refuses anything
    // after the year.
    if (number(at, 1, 2, d) && at < text.size() && text.at(at++) == u'/' && number(at, 1, 2, m) && at < text.size()
        && text.at(at++) == u'/' && number(at, 4, 4, y) && at == text.size()) {
        const QDate date(y, m, d);
        if (date.isValid())
            return date;
    }
    return QDate::fromString(text, QStringLiteral("d/M/yyyy"));
}

QString StoredDateOrText(const QString& text)
{
    const QDate date = ParseUserDate(text);
    return date.isValid() ? StoredDateText(date) : text;
}

QDate ParseUserDate(const QString& text)
{
    // Never through the locale: an en_US station would read the stored "05/03/2024" as 3 May.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    // A match ends the reading even when the day does not exist: "2024-02-31" gives an invalid
    // date.
    if (const auto m = iso.match(trimmed); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{2}|\\d{4})$"));
    const auto m = dmy.match(trimmed);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    // The digits are counted, not the value: "29" gives 2029 and "30" gives 1930, but "0029" stays
    // year 29.
    if (m.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

QString DateCellText(const QString& stored, const QString& format)
{
    const QDate date = ParseUserDate(stored);
    return date.isValid() ? date.toString(format) : stored;
}

namespace {

QString foldMonth(QString name)
{
    // Decomposing first parts each accent from its letter, so that removing the marks makes "Μάι"
    // and "Μαι" equal.
    name = name.normalized(QString::NormalizationForm_D);
    name.remove(QRegularExpression(QStringLiteral("\\p{Mn}")));
    if (name.endsWith(u'.'))
        name.chop(1);
    return name.toLower();
}

int monthNumber(const QString& name)
{
    const QString wanted = foldMonth(name);
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Greek, QLocale::Greece)};
    // Greek uses one form of the name beside a day and another alone ("Δεκεμβρίου", "Δεκέμβριος"),
    // so both are compared; 0 means no month matched.
    for (const QLocale& locale : locales)
        for (int month = 1; month <= 12; ++month)
            for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat})
                if (foldMonth(locale.monthName(month, format)) == wanted
                    || foldMonth(locale.standaloneMonthName(month, format)) == wanted)
                    return month;
    return 0;
}

} // namespace

QDate ParseMonthNameDate(const QString& text)
{
    // A weekday may lead ("Sunday, 13 December 2026"); the day, the month's name and the year decide.
    static const QRegularExpression form(
        QStringLiteral("^(?:\\w+,?\\s+)?(\\d{1,2})\\s+(\\w+\\.?)\\s+(\\d{4})$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int month = monthNumber(m.captured(2));
    return month ? QDate(m.captured(3).toInt(), month, m.captured(1).toInt()) : QDate();
}
