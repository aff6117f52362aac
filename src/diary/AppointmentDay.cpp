/*
 * Moves appointments between the appointments table, the day grid and the printout. The loaders
 * turn records into Appointment values through read, BuildRows spreads a day's values over 24
 * hours, and PrintBody renders those rows as HTML, fetching the notes by id because DayRow does
 * not carry them. Each Appointment keeps the row version it was read with, and Save hands that
 * version back to detect a change made elsewhere, so a stored row should be loaded before it is
 * saved.
 */
#include "diary/AppointmentDay.h"
#include "core/RecordSave.h"
#include "core/RecordStore.h"
#include "core/TextHelpers.h"
#include "platform/basics/AppointmentTime.h"
#include "platform/engines/Database.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace AppointmentDay {

namespace {

// Pads with a zero to two places: 7 gives "07", 12 stays "12".
QString twoDigits(int n)
{
    return u"%1"_s.arg(n, 2, 10, QLatin1Char('0'));
}

Appointment read(Recordset& rs)
{
    Appointment a;
    a.app_id = rs.Fields(u"app_id"_s).toLongLong();
    a.app_subject = rs.Fields(u"app_subject"_s);
    a.app_type = rs.Fields(u"app_type"_s).toInt();
    a.app_date = AppointmentTime::ReadDate(rs.Fields(u"app_date"_s));
    a.app_time = AppointmentTime::ReadTime(rs.Fields(u"app_time"_s));
    a.app_notes = rs.Fields(u"app_notes"_s);
    a.app_notify = AppointmentTime::ReadNotice(rs.Fields(u"app_notify"_s));
    // Taken from the same record as the columns, so that the version belongs to exactly these
    // values.
    a.row_version = RowVersion(rs);
    return a;
}

// Runs parallel to AlarmTexts: position 5 is 30 minutes in both, the entry NewAlarmEntry selects.
// A change to one list needs the same change in the other.
const int kAlarmMinutes[] = {0, 5, 10, 15, 20, 30, 60};

} // namespace

const QStringList& AlarmTexts()
{
    static const QStringList texts = {u"Ποτέ"_s, u"5 λεπτά"_s, u"10 λεπτά"_s, u"15 λεπτά"_s,
                                      u"20 λεπτά"_s, u"30 λεπτά"_s, u"1 ώρα"_s};
    return texts;
}

int AlarmMinutes(int entry)
{
    // An entry outside the list, such as the -1 from AlarmEntry, gives 0, which means no alarm. A
    // stored notice of 45 would thus not survive the trip through both functions.
    return entry >= 0 && entry < int(std::size(kAlarmMinutes)) ? kAlarmMinutes[entry] : 0;
}

int AlarmEntry(int minutes)
{
    for (int i = 0; i < int(std::size(kAlarmMinutes)); ++i)
        if (kAlarmMinutes[i] == minutes)
            return i;
    return -1;
}

QString TypeText(int type)
{
    // Every type but 0 reads as an appointment; BuildRows chooses its prefix the same way.
    return type == 0 ? u"Υπενθύμιση"_s : u"Ραντεβού"_s;
}

std::vector<Appointment> Load(Database& db, const QDate& day)
{
    std::vector<Appointment> out;
    // Rows without a time come first, and app_id settles equal times, so the order is the same on
    // each load.
    auto rs = db.OpenRecordset(u"SELECT * FROM appointments WHERE app_date = ? ORDER BY app_time NULLS FIRST, app_id"_s,
                               {AppointmentTime::DateText(day)});
    for (; !rs->isEOF(); rs->MoveNext())
        out.push_back(read(*rs));
    return out;
}

std::vector<Appointment> LoadRange(Database& db, const QDate& first, const QDate& last)
{
    std::vector<Appointment> out;
    // The stored form (yyyy-MM-dd) orders as the days do.
    auto rs = last.isValid()
        ? db.OpenRecordset(u"SELECT * FROM appointments WHERE app_date >= ? AND app_date <= ? ORDER BY app_date NULLS FIRST, app_time NULLS FIRST, app_id"_s,
                           {AppointmentTime::DateText(first), AppointmentTime::DateText(last)})
        : db.OpenRecordset(u"SELECT * FROM appointments WHERE app_date >= ? ORDER BY app_date NULLS FIRST, app_time NULLS FIRST, app_id"_s,
                           {AppointmentTime::DateText(first)});
    for (; !rs->isEOF(); rs->MoveNext())
        out.push_back(read(*rs));
    return out;
}

std::optional<Appointment> LoadOne(Database& db, qint64 id)
{
    auto rs = db.OpenRecordset(u"SELECT * FROM appointments WHERE app_id = ?"_s, {id});
    if (rs->isEOF())
        return std::nullopt;
    return read(*rs);
}

std::vector<DayRow> BuildRows(const std::vector<Appointment>& day)
{
    std::vector<DayRow> rows;
    // Goes through the whole day once per hour, which keeps the given order within each hour.
    // Appointments at 09:05 and 09:40 give 25 rows: two for hour 9 and one for each of the other
    // 23. An invalid QTime has hour -1 and matches no row.
    for (int hour = 0; hour < 24; ++hour) {
        bool any = false;
        for (const Appointment& a : day) {
            if (a.app_time.hour() != hour)
                continue;
            any = true;
            DayRow row;
            row.hour = hour;
            row.id = a.app_id;
            row.minute = twoDigits(a.app_time.minute());
            row.subject = (a.app_type == 0 ? u"Υπενθύμιση: "_s : u"Ραντεβού: "_s) + NullToEmpty(a.app_subject).toString();
            row.alarm = a.app_notify != 0;
            rows.push_back(row);
        }
        // Id 0 marks the empty hour; PrintBody relies on it to skip the notes.
        if (!any)
            rows.push_back(DayRow{hour, 0, {}, {}, false});
    }
    return rows;
}

QColor HourColour(int hour)
{
    const bool office = hour >= 8 && hour <= 21;
    const bool even = hour % 2 == 0;
    // Green tells office hours and blue tells even hours: 9 gives (255, 255, 0) and 22 gives (255,
    // 235, 130).
    return QColor(255, office ? 255 : 235, even ? 130 : 0);
}

bool OnlyNoticeDiffers(const Appointment& before, const Appointment& after)
{
    // The row version is left out along with the notice, because the write that changed the notice
    // can also have changed the version.
    return before.app_id == after.app_id && before.app_subject == after.app_subject && before.app_type == after.app_type
        && before.app_date == after.app_date && before.app_time == after.app_time && before.app_notes == after.app_notes;
}

void Save(Database& db, Appointment& a)
{
    // The version is tested and the row written in one transaction: no other station nor Brinomel
    // writes between them.
    Transaction tr(db);
    ChangeAction action = ChangeAction::Added;
    auto rs = OpenForSave(db, u"SELECT * FROM appointments WHERE app_id=?"_s, a.app_id, action, a.row_version);
    rs->SetField(u"app_subject"_s, NullToEmpty(a.app_subject));
    rs->SetField(u"app_type"_s, a.app_type);
    rs->SetField(u"app_date"_s, AppointmentTime::DateText(a.app_date));
    rs->SetField(u"app_time"_s, AppointmentTime::TimeText(a.app_time));
    rs->SetField(u"app_notes"_s, EmptyToNull(TrimLines(NullToEmpty(a.app_notes).toString())));
    rs->SetField(u"app_notify"_s, a.app_notify);
    rs->Update();
    // The id is read after Update, since a new row has none before. The version is read before the
    // commit, so it is the one this save produced and not that of a later writer.
    const qint64 id = rs->LastModifiedId();
    const qint64 version = StoredRowVersion(db, u"appointments"_s, u"app_id"_s, id);
    tr.Commit();
    // The caller's value changes only after the commit; an exception before it leaves id and
    // version as they were.
    a.app_id = id;
    a.row_version = version;
}

void Remove(Database& db, qint64 id)
{
    // Tests no version, unlike Save: the row goes whatever was written to it since it was read. An
    // id without a row deletes nothing.
    db.Execute(u"DELETE FROM appointments WHERE app_id = ?"_s, {id});
}

int RemoveOlder(Database& db, const QDate& day)
{
    // Compares the stored text, which sorts as dates do. The given day itself stays, and so do
    // rows with a Null date.
    return db.Execute(u"DELETE FROM appointments WHERE app_date < ?"_s, {AppointmentTime::DateText(day)});
}

QString PrintBody(const std::vector<DayRow>& rows, const std::function<QString(qint64)>& notesOf)
{
    // Expects text that is already HTML, so callers escape it first. An empty cell gets a
    // non-breaking space so that it still has content.
    const auto cell = [](const QString& text) {
        return u"    <td class='cell'>"_s + (text.isEmpty() ? u"&nbsp;"_s : text) + u"</td>"_s;
    };
    QString body = u"<table width='100%' border='1' cellspacing='0' cellpadding='3' align='center'>"
                   "  <tr valign='top'>"
                   "    <td class='cellb'>ΩΡΑ</td>"
                   "    <td class='cellb'>ΘΕΜΑ</td>"
                   "    <td class='cellb'>ΣΗΜΕΙΩΣΕΙΣ</td>"
                   "  </tr>"_s;
    for (const DayRow& row : rows) {
        QString time = twoDigits(row.hour);
        // An appointment at five past nine prints as "09:05", an hour without any as "09".
        if (!row.minute.isEmpty())
            time += u':' + row.minute;
        // One lookup per appointment; notesOf must hold a function as soon as one row has an id.
        const QString notes = row.id > 0 ? notesOf(row.id) : QString();
        body += u"  <tr valign='top'>"_s + cell(time) + cell(HtmlText(row.subject))
            + cell(HtmlText(notes)) + u"  </tr>"_s;
    }
    return body + u"</table>"_s;
}

QString LongDayText(const QDate& day)
{
    return QLocale().toString(day, u"dddd dd/MM/yyyy"_s);
}

} // namespace AppointmentDay
