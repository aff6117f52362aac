/*
 * Turns appointments and history entries into iCalendar text and writes it to a file the user
 * picks. Both sources are first mapped to CalendarEvent, so CalendarText and its small helpers are
 * the one place that deals with libical. ExportAppointments and ExportHistory gather the events
 * and pass them to exportEvents, which stops on an empty list, asks for the file and writes
 * through WriteCalendar. The menu action reads its list when triggered and then takes the
 * ExportHistory way.
 */
#include "diary/CalendarExport.h"
#include "diary/AppointmentDay.h"
#include "diary/History.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "records/ExportFile.h"
#include "records/RecordList.h"
#include "records/RecordListModel.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/desktop/MsgBox.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIODevice>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <libical/ical.h>

namespace {

// Has to equal the TZID in the definition below: events with a time name their zone by this text,
// and a reader looks up the block under the same name.
const char* const AthensZone = "Europe/Athens";

// The zone as every calendar program reads it: Eastern European Time with summer time from the
// last Sunday of March to the last Sunday of October, the rule of the whole European Union.
const char* const AthensDefinition =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Europe/Athens\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0300\r\n"
    "TZNAME:EEST\r\n"
    "DTSTART:19810329T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "END:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0300\r\n"
    "TZOFFSETTO:+0200\r\n"
    "TZNAME:EET\r\n"
    "DTSTART:19961027T040000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

// Deleter for the calendar's root. Freeing the root also frees the components and properties added
// to it, so nothing below it needs an owner of its own.
struct ComponentFree
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// Starting from the null time leaves the value without a zone. The caller supplies it:
// CalendarText sets UTC on the stamp and puts a TZID parameter on an event's start.
icaltimetype localTime(const QDate& d, const QTime& t)
{
    icaltimetype v = icaltime_null_time();
    v.year = d.year();
    v.month = d.month();
    v.day = d.day();
    v.hour = t.hour();
    v.minute = t.minute();
    v.second = t.second();
    v.is_date = 0;
    return v;
}

// With is_date set, libical writes the date alone, 20240315 for 15 March 2024, with no time part.
icaltimetype dayOf(const QDate& d)
{
    icaltimetype v = localTime(d, QTime(0, 0));
    v.is_date = 1;
    return v;
}

QString stationPart()
{
    // The appointment file is the station's own: its ids are told apart from another station's by its code.
    QString code = settings().StationCode;
    // A code like {AB12-CD34} becomes ab12cd34. The result is part of each appointment's uid, so a
    // change to this rule would make calendars take appointments they already hold for new ones.
    code.remove(u'{').remove(u'}').remove(u'-');
    return code.isEmpty() ? QStringLiteral("orvalis") : code.toLower();
}

} // namespace

QByteArray CalendarText(const QList<CalendarEvent>& events)
{
    std::unique_ptr<icalcomponent, ComponentFree> cal(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Orvalis//Orvalis//EL"));
    icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
    icalcomponent_add_component(cal.get(), icalcomponent_new_from_string(AthensDefinition));
    // One stamp serves all events of a run. iCalendar wants DTSTAMP in UTC, hence both the
    // conversion and the zone set on the value, which makes libical write the closing Z.
    const QDateTime now = Now().toUTC();
    icaltimetype stamp = localTime(now.date(), now.time());
    stamp.zone = icaltimezone_get_utc_timezone();
    for (const CalendarEvent& e : events) {
        // A bare pointer until the end of the loop, where adding it to cal passes the ownership
        // on; properties and the alarm pass to ev in the same way.
        icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(ev, icalproperty_new_uid(e.uid.toUtf8().constData()));
        icalcomponent_add_property(ev, icalproperty_new_dtstamp(stamp));
        // An entry with no time (older data) is one of the whole day, as calendars show a day's notes,
        // not one at midnight.
        const bool allDay = !e.time.isValid();
        if (allDay) {
            icalcomponent_add_property(ev, icalproperty_new_dtstart(dayOf(e.date)));
            // The end of a whole-day event is exclusive: an entry of 15 March ends on 16 March and
            // fills just the one day.
            icalcomponent_add_property(ev, icalproperty_new_dtend(dayOf(e.date.addDays(1))));
        } else {
            // The hour is written as local clock time; the TZID parameter ties it to the zone
            // block, so summer time is worked out by the reader and not here.
            icalproperty* start = icalproperty_new_dtstart(localTime(e.date, e.time));
            icalproperty_add_parameter(start, icalparameter_new_tzid(AthensZone));
            icalcomponent_add_property(ev, start);
            // Negative lengths count as 0. The usual 60 minutes give 3600 seconds, written as
            // PT1H.
            icalcomponent_add_property(ev, icalproperty_new_duration(icaldurationtype_from_int(std::max(0, e.minutes) * 60)));
        }
        icalcomponent_add_property(ev, icalproperty_new_summary(e.summary.toUtf8().constData()));
        if (!e.description.isEmpty())
            icalcomponent_add_property(ev, icalproperty_new_description(e.description.toUtf8().constData()));
        if (e.alarmMinutes > 0) {
            icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            // A display alarm must carry a description under the iCalendar rules, so it repeats
            // the title.
            icalcomponent_add_property(alarm, icalproperty_new_description(e.summary.toUtf8().constData()));
            icaltriggertype trigger{};
            // A null time makes libical write the trigger as a duration. Negative values count
            // back from the start: a notice of 30 minutes gives -1800 seconds, written as -PT30M.
            trigger.time = icaltime_null_time();
            // A whole day's notice comes as the day begins: minutes before its midnight would be the evening before.
            trigger.duration = icaldurationtype_from_int(allDay ? 0 : -e.alarmMinutes * 60);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            icalcomponent_add_component(ev, alarm);
        }
        icalcomponent_add_component(cal.get(), ev);
    }
    // The _r call returns a buffer that belongs to the caller. QByteArray copies it first, then
    // libical's own function releases it.
    char* text = icalcomponent_as_ical_string_r(cal.get());
    QByteArray out(text);
    icalmemory_free_buffer(text);
    return out;
}

CalendarEvent EventOfAppointment(const Appointment& a)
{
    CalendarEvent e;
    // Built from the id and the station's code alone, so moving an appointment or rewriting its
    // text leaves its uid as it was.
    e.uid = QStringLiteral("appointment-%1-%2@orvalis").arg(a.app_id).arg(stationPart());
    const QString subject = NullToEmpty(a.app_subject).toString();
    // Without a subject the type's text becomes the title, and the alarm's text with it.
    e.summary = subject.isEmpty() ? AppointmentDay::TypeText(a.app_type) : subject;
    e.description = NullToEmpty(a.app_notes).toString();
    e.date = a.app_date;
    e.time = a.app_time;
    // The day book keeps no length: an appointment and a reminder alike take the hour they are booked in.
    e.minutes = 60;
    e.alarmMinutes = a.app_notify;
    return e;
}

// With no appointment database open the list is empty, which exportEvents reports as nothing to
// export.
QList<CalendarEvent> AppointmentEvents(const QDate& first, const QDate& last)
{
    QList<CalendarEvent> out;
    if (!dbAppointments)
        return out;
    for (const Appointment& a : AppointmentDay::LoadRange(*dbAppointments, first, last))
        out << EventOfAppointment(a);
    return out;
}

// Events keep the order of the ids. An id that does not load, or whose date cannot be read, is
// passed over, so the result can be shorter than the list given.
QList<CalendarEvent> HistoryEvents(const QList<qint32>& ids)
{
    QList<CalendarEvent> out;
    for (qint32 id : ids) {
        History h;
        if (!h.Load(id))
            continue;
        const QDate date = ReadHistoryDate(h.EventDate);
        if (!date.isValid())
            continue;
        CalendarEvent e;
        e.uid = QStringLiteral("history-%1@orvalis").arg(h.UID.toLower());
        e.summary = (QStringLiteral("Επίδειξη ακινήτου ") + h.estCode + QStringLiteral(" - ") + h.ClientName).trimmed();
        QStringList lines;
        for (const QString& line : {h.estAddress, h.ClientPhones, h.Notes})
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        e.description = lines.join(u'\n');
        e.date = date;
        // An unreadable date drops the entry, but an invalid time does not: CalendarText then
        // writes a whole-day event and ignores the 60 minutes.
        e.time = ReadHistoryTime(h.EventTime);
        e.minutes = 60;
        out << e;
    }
    return out;
}

bool WriteCalendar(QIODevice& out, const QList<CalendarEvent>& events)
{
    // The text is complete before the first byte is written, so its size can be compared: a short
    // write and an error result of -1 both count as failure.
    const QByteArray text = CalendarText(events);
    return out.write(text) == text.size();
}

namespace {

// The last step of both exports. The empty list is caught before the file is chosen, so no
// calendar without events is written; without a choice the function ends with no message.
void exportEvents(QWidget* owner, const QList<CalendarEvent>& events, const QString& suggestedName)
{
    const QString title = QStringLiteral("Εξαγωγή σε ημερολόγιο (iCalendar)");
    if (events.isEmpty()) {
        MsgBox(QStringLiteral("Δεν υπάρχουν καταχωρήσεις για εξαγωγή."), MsgIcon::Information, MsgButtons::Ok, title);
        return;
    }
    const auto choice = ExportFile::ChooseFile(owner, title, suggestedName + QStringLiteral(".ics"),
                                               {QStringLiteral("Ημερολόγιο iCalendar (*.ics)")});
    if (choice)
        ExportFile::SaveShowingError(choice->path, [&](QIODevice& out) { return WriteCalendar(out, events); });
}

} // namespace

void ExportAppointments(QWidget* owner, const QDate& day)
{
    QDialog d(owner);
    d.setObjectName(QStringLiteral("frmCalendarExport"));
    d.setWindowTitle(QStringLiteral("Εξαγωγή σε ημερολόγιο (iCalendar)"));
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("Ποια ραντεβού θα γραφτούν στο αρχείο;")));
    auto* optDay = new QRadioButton(QStringLiteral("Της ημέρας %1").arg(day.toString(QStringLiteral("dd/MM/yyyy"))));
    optDay->setObjectName(QStringLiteral("optDay"));
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days, a Sunday
    // 6 and a Monday none.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    auto* optWeek = new QRadioButton(QStringLiteral("Της εβδομάδας %1 - %2")
                                         .arg(monday.toString(QStringLiteral("dd/MM/yyyy")),
                                              monday.addDays(6).toString(QStringLiteral("dd/MM/yyyy"))));
    optWeek->setObjectName(QStringLiteral("optWeek"));
    auto* optFrom = new QRadioButton(QStringLiteral("Όλα από %1 και μετά").arg(day.toString(QStringLiteral("dd/MM/yyyy"))));
    optFrom->setObjectName(QStringLiteral("optFrom"));
    optDay->setChecked(true);
    for (QRadioButton* o : {optDay, optWeek, optFrom})
        layout->addWidget(o);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Εξαγωγή"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Άκυρο"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    ExportFile::FitTitle(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    // These values already stand for the single day, so optDay has no branch below; the other two
    // choices replace only what differs.
    QDate first = day, last = day;
    QString name = QStringLiteral("Ραντεβού ") + day.toString(QStringLiteral("yyyy-MM-dd"));
    if (optWeek->isChecked()) {
        first = monday;
        last = monday.addDays(6);
        name = QStringLiteral("Ραντεβού εβδομάδας ") + monday.toString(QStringLiteral("yyyy-MM-dd"));
    } else if (optFrom->isChecked()) {
        // The invalid date leaves the range open at its end, while first stays on the day shown.
        last = QDate();
        name = QStringLiteral("Ραντεβού από ") + day.toString(QStringLiteral("yyyy-MM-dd"));
    }
    exportEvents(owner, AppointmentEvents(first, last), name);
}

void ExportHistory(QWidget* owner, const QList<qint32>& ids, const QString& suggestedName)
{
    exportEvents(owner, HistoryEvents(ids), suggestedName);
}

QAction* HistoryCalendarAction(QObject* parent, const std::function<const RecordList*()>& list,
                               const QString& suggestedName)
{
    auto* a = new QAction(QStringLiteral("&Εξαγωγή επισκέψεων σε ημερολόγιο (iCalendar)..."), parent);
    a->setObjectName(QStringLiteral("mnHistCalendarExport"));
    // list and suggestedName are captured as copies, since the references end with this call while
    // the action lives on. The action is also the connection's context, so the lambda goes when it
    // does.
    QObject::connect(a, &QAction::triggered, a, [list, suggestedName] {
        const RecordList* l = list();
        if (!l || !l->view())
            return;
        // Takes all rows of the model in their present order, whatever is selected.
        QList<qint32> ids;
        for (int r = 0; r < l->model()->rowCount(); ++r)
            ids << l->model()->idAt(r);
        ExportHistory(l->view()->window(), ids, suggestedName);
    });
    return a;
}
