#pragma once
// The appointments of one day as the day book shows, writes and prints them, without widgets. The
// rows live in Apprem.MDB, which Brinomel reads and writes from its own process; the day and the
// time of day are stored through AppointmentTime, the form both programs share.

#include <QColor>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class Database;

struct Appointment
{
    qint64 app_id = 0;         // 0 until saved
    QVariant app_subject;      // Null allowed in rows written by others
    int app_type = 0;          // 0 reminder, 1 appointment
    QDate app_date;
    QTime app_time;
    QVariant app_notes;        // Null when nothing is left after TrimLines
    int app_notify = 30;       // minutes of notice; 0 no alarm
    qint64 row_version = 0;    // as read; what a save expects to find stored
};

// One line of the day's grid: an appointment in its hour, or an hour without any (id 0).
struct DayRow
{
    int hour = 0;
    qint64 id = 0;
    QString minute;    // two digits; empty on an hour without appointments
    QString subject;   // the type's prefix and the subject; empty on an hour without appointments
    bool alarm = false;
};

namespace AppointmentDay {

// The alarm box's entries and the minutes each stands for.
const QStringList& AlarmTexts();
int AlarmMinutes(int entry);
// The entry of a stored notice; -1 for a value the box does not offer (another program wrote it).
int AlarmEntry(int minutes);
constexpr int NewAlarmEntry = 5;   // "30 λεπτά"

QString TypeText(int type);   // "Υπενθύμιση" or "Ραντεβού"

// The day's appointments in the order of their time of day.
std::vector<Appointment> Load(Database& db, const QDate& day);
// The appointments from the first day to the last (an invalid last: every one after), in the order
// of their day and time.
std::vector<Appointment> LoadRange(Database& db, const QDate& first, const QDate& last);
// Null when the row is gone.
std::optional<Appointment> LoadOne(Database& db, qint64 id);
// Every hour 00 to 23 in order; within an hour, its appointments in the order given.
std::vector<DayRow> BuildRows(const std::vector<Appointment>& day);
// The background of the alarm and subject cells: pale by even hours, strong by odd ones, and
// another yellow outside office hours (22:00 to 07:59).
QColor HourColour(int hour);

// Whether two reads of one row differ in nothing but the notice, as after Brinomel switched it off.
bool OnlyNoticeDiffers(const Appointment& before, const Appointment& after);

// Writes every column of the appointment; a new one (id 0) gets its id. The notes are trimmed by
// TrimLines and stored Null when nothing is left; the subject is stored as typed. A stored row
// whose version is no longer row_version raises ChangedElsewhere, one that is gone DeletedElsewhere:
// nothing is written. A save takes the stored version.
void Save(Database& db, Appointment& appointment);
void Remove(Database& db, qint64 id);
// Every appointment dated before the day; the number removed.
int RemoveOlder(Database& db, const QDate& day);

// The day's printout: one table row per grid row, the notes read through notesOf. Subjects and
// notes are escaped, since the page is HTML.
QString PrintBody(const std::vector<DayRow>& rows, const std::function<QString(qint64)>& notesOf);
// "dddd dd/mm/yyyy" in the user's language.
QString LongDayText(const QDate& day);

} // namespace AppointmentDay
