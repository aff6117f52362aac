/*
 * Turns an appointment's day and time of day into their stored text and back. Each is written in
 * one format; reading tries that format first and falls back to readStamp for a full date and
 * time, of which each reader keeps its own half. Unreadable input raises no error: it comes back
 * as an invalid date or time, or as a notice of 0.
 */
#include "platform/basics/AppointmentTime.h"

#include <QDateTime>

namespace AppointmentTime {

namespace {
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

QDateTime readStamp(const QString& text)
{
    QDateTime stamp = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!stamp.isValid())
        stamp = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return stamp;
}
} // namespace

QString DateText(const QDate& date)
{
    return date.toString(DateFormat);
}

QString TimeText(const QTime& time)
{
    return time.toString(TimeFormat);
}

QDate ReadDate(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    const QDate date = QDate::fromString(text, DateFormat);
    return date.isValid() ? date : readStamp(text).date();
}

QTime ReadTime(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    QTime time = QTime::fromString(text, TimeFormat);
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("HH:mm"));
    return time.isValid() ? time : readStamp(text).time();
}

int ReadNotice(const QVariant& value)
{
    // Compared as a double, so no stored width or type is cut before the range is known.
    bool ok = false;
    const double minutes = value.isNull() ? 0 : value.toDouble(&ok);
    // For Null, ok is still false here; the negated range test also turns away NaN, which fails
    // every comparison.
    if (!ok || !(minutes >= 1 && minutes <= MaxNoticeMinutes))
        return 0;
    return int(minutes);
}

} // namespace AppointmentTime
