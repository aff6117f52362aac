#pragma once
// Appointments and history viewings as calendar programs and phones import them (iCalendar), made
// with libical: each an event of an hour at its time in Europe/Athens, or of the whole day when it has
// no time, named by a uid that stays the same on every export, so that importing a later file updates
// the events instead of doubling them.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <functional>

class QAction;
class QIODevice;
class QObject;
class RecordList;
class QWidget;
struct Appointment;

struct CalendarEvent
{
    QString uid;
    QString summary, description;
    QDate date;
    QTime time;              // invalid: an entry of the whole day
    int minutes = 60;        // how long an entry with a time lasts
    int alarmMinutes = 0;    // notice before it; 0 none
};

// The whole calendar: its time zone and the events.
QByteArray CalendarText(const QList<CalendarEvent>& events);

CalendarEvent EventOfAppointment(const Appointment& a);
// The appointments from the first day to the last (invalid: every one after).
QList<CalendarEvent> AppointmentEvents(const QDate& first, const QDate& last);
// The history entries of those ids, as viewings of their estates.
QList<CalendarEvent> HistoryEvents(const QList<qint32>& ids);

// Writes the calendar; false when the device refused it.
bool WriteCalendar(QIODevice& out, const QList<CalendarEvent>& events);

// The day book's command: the day shown, its week, or every appointment from it on, to a file.
void ExportAppointments(QWidget* owner, const QDate& day);
// A history list's command: its entries to a file.
void ExportHistory(QWidget* owner, const QList<qint32>& ids, const QString& suggestedName);
// The same as an item of a history list's menu or tool bar: every entry list() shows when triggered.
QAction* HistoryCalendarAction(QObject* parent, const std::function<const RecordList*()>& list,
                               const QString& suggestedName);
