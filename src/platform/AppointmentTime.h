#pragma once
// How the appointments that Orvalis and Brinomel share keep their day and time of day: app_date as
// "yyyy-MM-dd" and app_time as "HH:mm:ss". Both programs read and write the two columns only here,
// so a row written by one is always understood by the other.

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

} // namespace AppointmentTime
