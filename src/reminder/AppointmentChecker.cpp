/*
 * Turns stored appointment rows into alarm signals. A half-second timer drives Tick, which lets a
 * check through when the minute number changes; the check reads the rows around today, compares
 * alarm times with the clock as text and emits AlarmDue for those that are due. Start, SetPaused
 * and the guard inside the check share the pause flag and the timer.
 */
#include "reminder/AppointmentChecker.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"

#include <QLocale>

namespace reminder {

namespace {

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The running timer comes back at the end of a check, however the check ended.
class TimerHold
{
public:
    TimerHold(QTimer& timer, const bool& paused) : m_timer(timer), m_paused(paused) { m_timer.stop(); }
    ~TimerHold()
    {
        if (!m_paused)
            m_timer.start();
    }

private:
    QTimer& m_timer;
    // Held by reference, so a pause set by a slot during the check is seen in the destructor and
    // the timer stays stopped.
    const bool& m_paused;
};

} // namespace

QString AlarmText(const QTime& appTime, int notify)
{
    // Wide enough that no notice a caller passes can overflow the borrowing.
    qint64 hour = appTime.hour();
    qint64 minute = appTime.minute() - qint64(notify);
    // Rounds the borrowing up to whole hours: 09:10 with a notice of 90 gives minute -80, borrows
    // (80 + 59) / 60 = 2 hours and ends as 07:40.
    if (minute < 0) {
        const qint64 borrowed = (-minute + 59) / 60;
        hour -= borrowed;
        minute += 60 * borrowed;
    }
    const QString h = hour < 0 ? QLatin1Char('-') + twoDigits(-hour) : twoDigits(hour);
    return h + QLatin1Char(':') + twoDigits(minute);
}

bool IsDue(const QString& nowText, const QString& alarmText)
{
    // Text order is time order here because both sides are zero-padded, and a leading minus sorts
    // before the digits.
    return nowText >= alarmText;
}

QString AlarmDateText(const QDate& date, const QTime& time)
{
    const QLocale locale;
    return locale.toString(date, QStringLiteral("dddd dd/MM/yyyy")) + QStringLiteral(" - ")
        + locale.toString(time, QStringLiteral("hh:mm:ss Ap"));
}

AppointmentChecker::AppointmentChecker(Database& db, QObject* parent) : QObject(parent), m_store(db)
{
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &AppointmentChecker::Tick);
}

void AppointmentChecker::Start()
{
    if (!m_paused)
        m_timer.start();
}

void AppointmentChecker::SetPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_timer.stop();
    else
        m_timer.start();
}

void AppointmentChecker::Tick()
{
    const int minute = Now().time().minute();
    if (minute == m_tag)
        return;
    CheckAppointments();
    // Set whatever the check returned, so after a refusal the database is asked again at the next
    // minute and not at the next tick.
    m_tag = minute;
}

bool AppointmentChecker::CheckAppointments()
{
    TimerHold hold(m_timer, m_paused);
    const QDateTime now = Now();
    const QString nowText = now.time().toString(QStringLiteral("HH:mm"));
    const QDate today = now.date();
    std::vector<DueAlarm> due;
    try {
        for (const AppointmentNotice& row : m_store.WithNotice(today.addDays(-1), today.addDays(1))) {
            // A row without a readable day or time has no alarm time; it must not stop the others.
            if (!row.app_date.isValid() || !row.app_time.isValid() || row.app_date > today)
                continue;
            if (row.notify == 0 || !IsDue(nowText, AlarmText(row.app_time, row.notify)))
                continue;
            due.push_back(
                {row.app_id, row.app_type, row.app_date, row.app_time, row.app_subject, row.app_notes, row.row_version});
        }
    } catch (const DatabaseError& error) {
        qWarning("Brinomel: the appointment check was skipped: %s", qPrintable(error.message()));
        return false;
    }
    // Emitted outside the try, from copied rows, so an error thrown by a slot is not reported as a
    // skipped check.
    for (const DueAlarm& alarm : due)
        emit AlarmDue(alarm);
    return true;
}

void AppointmentChecker::SwitchOff(qint64 appId, const std::optional<QVariant>& rowVersion)
{
    m_store.SwitchOff(appId, rowVersion);
}

} // namespace reminder
