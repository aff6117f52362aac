/*
 * Saves appointments to the diary database, exports them as an iCalendar file and lets outside
 * programs say what they find in it. Entries go in through appointment(), AppointmentEvents picks
 * those in a date range, and WriteCalendar writes them to a device that is already open. A Python
 * script run on icalendar, the libical parser and the calcurse program then read the result. The
 * range and uid checks stop at the event list and write no file. A TestFolder has to exist before
 * the first entry is saved.
 */
#include "diary/AppointmentDay.h"
#include "diary/CalendarExport.h"
#include "core/Databases.h"
#include "support/ExternalReader.h"
#include "support/TestFolder.h"

#include <QJsonArray>
#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <libical/ical.h>

using namespace Qt::StringLiterals;

namespace {

// Each event as Python's icalendar reads it.
const QString EventReader = uR"(
import datetime, json, sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
zones = [str(z['TZID']) for z in cal.walk('VTIMEZONE')]
events = []
for e in cal.walk('VEVENT'):
    start = e['DTSTART']
    allday = not isinstance(start.dt, datetime.datetime)
    length = e['DTEND'].dt - start.dt if 'DTEND' in e else e['DURATION'].dt
    alarms = [a for a in e.walk('VALARM')]
    events.append({'uid': str(e['UID']), 'summary': str(e['SUMMARY']),
                   'description': str(e.get('DESCRIPTION', '')),
                   'start': start.dt.strftime('%Y-%m-%d %H:%M:%S'), 'tzid': start.params.get('TZID', ''),
                   'utc': [] if allday else start.dt.utctimetuple()[:5], 'allday': allday,
                   'minutes': int(length.total_seconds() // 60),
                   'alarm': int(-alarms[0]['TRIGGER'].dt.total_seconds() // 60) if alarms else -1})
print(json.dumps({'zones': zones, 'events': events}))
)"_s;

// Type 0 is a reminder and 1 an appointment. The notify value is the notice in minutes: 30 is read
// back as an alarm of 30, while 0 produces no alarm.
Appointment appointment(const QString& subject, QDate date, QTime time, int type, int notify, const QString& notes = {})
{
    Appointment a;
    a.app_subject = subject;
    a.app_date = date;
    a.app_time = time;
    a.app_type = type;
    a.app_notify = notify;
    if (!notes.isEmpty())
        a.app_notes = notes;
    AppointmentDay::Save(*dbAppointments, a);
    return a;
}

} // namespace

// Each slot makes its own TestFolder and counts on an empty diary. The four uids expected in
// rangesAndUidsStay would be six if the two entries of the first test were still there.
class TestCalendarExport : public QObject
{
    Q_OBJECT
private slots:
    void eventsAreReadBackByIcalendarAndLibical();
    void rangesAndUidsStay();
    void entriesWithoutATimeAreWholeDays();
};

// One entry on each side of the clock change shows that the file carries the zone's rules and not
// one fixed offset. The commas, the semicolon and the line break in the texts need escaping in the
// format and must come back unchanged.
void TestCalendarExport::eventsAreReadBackByIcalendarAndLibical()
{
    TestFolder folder;
    // Summer time in Athens (UTC+3), and winter (UTC+2).
    appointment(u"Επίδειξη διαμερίσματος, Κηφισιά; κλειδιά"_s, QDate(2024, 7, 15), QTime(10, 30), 1, 30,
                u"Ο κ. Παπαδόπουλος θα φέρει\nτα συμβόλαια."_s);
    appointment(u"Τηλεφώνημα στη συμβολαιογράφο"_s, QDate(2024, 12, 2), QTime(17, 0), 0, 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"ραντεβού.ics"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A null end date leaves the range open, so everything from 1 January on is exported.
    QVERIFY(WriteCalendar(f, AppointmentEvents(QDate(2024, 1, 1), QDate())));
    // The readers open the file by its path, so the buffered text has to reach the disk first.
    f.close();

    QString error;
    const QJsonObject doc = RunPythonReader(EventReader, {path}, &error).object();
    // Lookups in an empty object would only yield default values, so the test stops here and shows
    // the reader's error.
    QVERIFY2(!doc.isEmpty(), qPrintable(error));
    QCOMPARE(doc[u"zones"_s].toArray().size(), 1);
    QCOMPARE(doc[u"zones"_s].toArray().at(0).toString(), u"Europe/Athens"_s);
    const QJsonArray events = doc[u"events"_s].toArray();
    QCOMPARE(events.size(), 2);
    const QJsonObject first = events.at(0).toObject();
    QCOMPARE(first[u"summary"_s].toString(), u"Επίδειξη διαμερίσματος, Κηφισιά; κλειδιά"_s);
    QCOMPARE(first[u"description"_s].toString(), u"Ο κ. Παπαδόπουλος θα φέρει\nτα συμβόλαια."_s);
    QCOMPARE(first[u"start"_s].toString(), u"2024-07-15 10:30:00"_s);
    QCOMPARE(first[u"tzid"_s].toString(), u"Europe/Athens"_s);
    // The script keeps year, month, day, hour and minute, so index 3 is the hour.
    QCOMPARE(first[u"utc"_s].toArray().at(3).toInt(), 7);   // 10:30 summer time is 07:30 UTC
    QCOMPARE(first[u"minutes"_s].toInt(), 60);
    // The trigger lies before the start and is negative; the script turns the sign, so 30 means
    // half an hour earlier.
    QCOMPARE(first[u"alarm"_s].toInt(), 30);
    const QJsonObject second = events.at(1).toObject();
    QCOMPARE(second[u"start"_s].toString(), u"2024-12-02 17:00:00"_s);
    QCOMPARE(second[u"utc"_s].toArray().at(3).toInt(), 15);  // winter time: UTC+2
    // The script answers -1 when the event has no alarm at all.
    QCOMPARE(second[u"alarm"_s].toInt(), -1);
    // A reminder takes its hour as an appointment does.
    QCOMPARE(second[u"minutes"_s].toInt(), 60);

    // libical's own reading and its check of the rules of the format.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    icalcomponent* parsed = icalparser_parse_string(text.constData());
    QVERIFY(parsed);
    // The check records what it finds as error properties inside the tree, so the count has to
    // come after it.
    QCOMPARE(icalrestriction_check(parsed), 1);
    int errors = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(parsed, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(parsed, ICAL_ANY_COMPONENT))
        errors += icalcomponent_count_errors(c);
    // QCOMPARE leaves the function on a mismatch, so the tree is freed before the comparison.
    icalcomponent_free(parsed);
    QCOMPARE(errors, 0);
}

void TestCalendarExport::rangesAndUidsStay()
{
    TestFolder folder;
    appointment(u"Δευτέρα"_s, QDate(2024, 3, 4), QTime(9, 0), 1, 0);
    appointment(u"Τετάρτη"_s, QDate(2024, 3, 6), QTime(9, 0), 1, 0);
    appointment(u"Επόμενη εβδομάδα"_s, QDate(2024, 3, 12), QTime(9, 0), 1, 0);
    // Lies before all three ranges tried next, so it may appear in none of them. The uid check
    // starts on 1 January and counts it as the fourth.
    appointment(u"Πριν"_s, QDate(2024, 3, 1), QTime(9, 0), 1, 0);
    const auto subjects = [](const QList<CalendarEvent>& events) {
        QStringList s;
        for (const CalendarEvent& e : events)
            s << e.summary;
        return s;
    };
    // Both ends belong to the range: the same day as start and end still finds that day's entry.
    QCOMPARE(subjects(AppointmentEvents(QDate(2024, 3, 6), QDate(2024, 3, 6))), QStringList{u"Τετάρτη"_s});
    QCOMPARE(subjects(AppointmentEvents(QDate(2024, 3, 4), QDate(2024, 3, 10))), (QStringList{u"Δευτέρα"_s, u"Τετάρτη"_s}));
    QCOMPARE(subjects(AppointmentEvents(QDate(2024, 3, 4), QDate())),
             (QStringList{u"Δευτέρα"_s, u"Τετάρτη"_s, u"Επόμενη εβδομάδα"_s}));
    // A second export names every event as the first did, and no two alike.
    QStringList uids, again;
    for (const CalendarEvent& e : AppointmentEvents(QDate(2024, 1, 1), QDate()))
        uids << e.uid;
    for (const CalendarEvent& e : AppointmentEvents(QDate(2024, 1, 1), QDate()))
        again << e.uid;
    QCOMPARE(again, uids);
    // The set drops duplicates, so four remaining uids mean that all four differ.
    QCOMPARE(QSet<QString>(uids.begin(), uids.end()).size(), 4);
}

// An entry without a time must become an all-day event and not one at midnight lasting an hour.
// The timed entry on the second day shows that the two kinds can share a date.
void TestCalendarExport::entriesWithoutATimeAreWholeDays()
{
    TestFolder folder;
    // Older data: a reminder and an appointment kept without a time, the reminder with its notice.
    appointment(u"Ανανέωση εντολής"_s, QDate(2025, 3, 10), QTime(), 0, 30);
    appointment(u"Υπογραφή"_s, QDate(2025, 3, 11), QTime(), 1, 0);
    appointment(u"Κλειδιά"_s, QDate(2025, 3, 11), QTime(12, 0), 0, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ημέρες.ics"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(WriteCalendar(f, AppointmentEvents(QDate(2025, 1, 1), QDate())));
    f.close();

    QString error;
    const QJsonArray events = RunPythonReader(EventReader, {path}, &error).object()[u"events"_s].toArray();
    QVERIFY2(events.size() == 3, qPrintable(error));
    QStringList seen;
    for (const QJsonValue& v : events) {
        const QJsonObject e = v.toObject();
        // Fields in order: summary, start, 1 for a whole day, length in minutes, alarm.
        seen << e[u"summary"_s].toString() + u' ' + e[u"start"_s].toString() + u' '
                    + QString::number(e[u"allday"_s].toBool()) + u' ' + QString::number(e[u"minutes"_s].toInt()) + u' '
                    + QString::number(e[u"alarm"_s].toInt());
    }
    // A whole day is 24 * 60 = 1440 minutes, and its bare date prints as 00:00:00. The reminder's
    // notice of 30 minutes comes out as 0, an alarm at the start of the day, which differs from
    // -1, no alarm.
    QCOMPARE(seen, (QStringList{u"Ανανέωση εντολής 2025-03-10 00:00:00 1 1440 0"_s,
                                u"Υπογραφή 2025-03-11 00:00:00 1 1440 -1"_s,
                                u"Κλειδιά 2025-03-11 12:00:00 0 60 -1"_s}));

    // calcurse keeps a whole day's entries apart from the ones at an hour.
    const QString calcurse = QStandardPaths::findExecutable(u"calcurse"_s);
    QVERIFY2(!calcurse.isEmpty(), "calcurse is not installed (scripts/install-deps.sh)");
    QProcess p;
    // calcurse shows times in the zone of the session: the office's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // On a machine set to UTC the noon entry would otherwise be listed at 10:00, since Athens is
    // two hours ahead in March.
    env.insert(u"TZ"_s, u"Europe/Athens"_s);
    p.setProcessEnvironment(env);
    // A data directory of its own keeps the import apart from the calendar of whoever runs the
    // test.
    const QString data = dir.filePath(u"calcurse"_s);
    QDir().mkpath(data);
    p.start(calcurse, {u"-D"_s, data, u"-i"_s, path});
    // The import must end before the same QProcess can be started again for the query.
    QVERIFY(p.waitForFinished(60000));
    // The date is month first, 10 March, and two days take in the 11th as well. The two formats
    // put a different word before each kind, so the listing shows how calcurse classed every
    // entry.
    p.start(calcurse, {u"-D"_s, data, u"-Q"_s, u"--from"_s, u"03/10/2025"_s, u"--days"_s, u"2"_s,
                       u"--format-event"_s, u"event %m\n"_s, u"--format-apt"_s, u"apt %S-%E %m\n"_s});
    QVERIFY(p.waitForFinished(60000));
    const QString listed = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(listed.contains(u"event Ανανέωση εντολής"_s) && listed.contains(u"event Υπογραφή"_s)
                 && listed.contains(u"apt 12:00-13:00 Κλειδιά"_s),
             qPrintable(listed + QString::fromUtf8(p.readAllStandardError())));
}

QTEST_MAIN(TestCalendarExport)
#include "tst_calendarexport.moc"
