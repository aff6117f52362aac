#pragma once
// The reminder's once-a-minute look at the appointment database, without widgets: the timer, its
// minute gate, the pause, the rule that decides which appointments are due, and the switch-off of a
// raised alarm. It reads the time through the platform clock, so tests set the hour they need, and
// the rows through AppointmentStore.

#include "reminder/AppointmentStore.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QVariant>

#include <optional>

class Database;

namespace reminder {

// One due row of appointments, as the alarm window needs it.
struct DueAlarm
{
    qint64 app_id = 0;
    int app_type = 0;
    QDate app_date;
    QTime app_time;
    QVariant app_subject;   // Null allowed
    QVariant app_notes;     // Null allowed
    std::optional<QVariant> row_version;   // the version that rang; none in a file without versions
};

// The time of day at which an appointment's notice starts, as "hh:mm". The minutes of the notice are
// taken from the appointment's minute, borrowing hours as needed, and the hour is not kept to the
// day: an appointment shortly after midnight gives "-01:50", which sorts before every time of day.
QString AlarmText(const QTime& appTime, int notify);
// Due from the alarm minute on: an alarm at 09:30 is raised by the first check of 09:30, which comes
// within a second of the minute, not a minute late.
bool IsDue(const QString& nowText, const QString& alarmText);
// The alarm window's date line: weekday, dd/MM/yyyy, " - " and the 12-hour time with the locale's
// morning or afternoon designator.
QString AlarmDateText(const QDate& date, const QTime& time);

class AppointmentChecker : public QObject
{
    Q_OBJECT

public:
    explicit AppointmentChecker(Database& db, QObject* parent = nullptr);

    // The timer runs from the main window's load and ticks every 500 ms.
    void Start();
    void SetPaused(bool paused);
    bool IsTimerEnabled() const { return m_timer.isActive(); }
    // The minute number of the last check, -1 before the first.
    int Tag() const { return m_tag; }

    // One tick: checks when the minute number differs from the last check's.
    void Tick();
    // Raises AlarmDue for each due row, in the table's order; a row whose notice is outside the day
    // book's range has no alarm. A check the database refuses is skipped (false) and the next minute
    // tries again; the timer runs again whatever happened.
    bool CheckAppointments();
    // Ends the alarm that rang: the notice becomes 0 only while the appointment holds the version
    // that rang. One Orvalis deleted, moved or changed meanwhile needs nothing written, and keeps
    // its new notice. Raises when the database refuses.
    void SwitchOff(qint64 appId, const std::optional<QVariant>& rowVersion);

signals:
    void AlarmDue(const reminder::DueAlarm& alarm);

private:
    AppointmentStore m_store;
    QTimer m_timer;
    int m_tag = -1;
    bool m_paused = false;
};

} // namespace reminder
