#pragma once
// How the appointments that Orvalis and Brinomel share keep their day and time of day: app_date as
// "yyyy-MM-dd" and app_time as "HH:mm:ss". Both programs read and write the two columns only here,
// so a row written by one is always understood by the other. The same goes for the notice in
// app_notify, so the day book's alarm icon and Brinomel's alarm always agree.

#include <QDate>
#include <QTime>
#include <QString>
#include <QVariant>

namespace AppointmentTime {

QString DateText(const QDate& date);   // the value to store in app_date
QString TimeText(const QTime& time);   // the value to store in app_time

// An invalid QDate / QTime when the stored value is Null or no date / time. A stored date and time
// ("yyyy-MM-dd HH:mm:ss") gives its day to ReadDate and its time of day to ReadTime, since only the
// time of day of app_time counts.
QDate ReadDate(const QVariant& value);
QTime ReadTime(const QVariant& value);

// The longest notice the day book offers. A stored notice is read whole, whatever its width or
// type, and one from 1 to this many minutes is an alarm; 0, Null, a text, a negative or a larger
// number (another program wrote it) is no alarm.
constexpr int MaxNoticeMinutes = 60;
int ReadNotice(const QVariant& value);

} // namespace AppointmentTime
