#include "diary/AppointmentDay.h"
#include "diary/CalendarExport.h"
#include "core/Databases.h"
#include "support/ExternalReader.h"
#include "support/TestFolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <libical/ical.h>

using namespace Qt::StringLiterals;

namespace {

// Each event as Python's icalendar reads it.
const QString EventReader = uR"(
import json, sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
zones = [str(z['TZID']) for z in cal.walk('VTIMEZONE')]
events = []
for e in cal.walk('VEVENT'):
    start = e['DTSTART']
    alarms = [a for a in e.walk('VALARM')]
    events.append({'uid': str(e['UID']), 'summary': str(e['SUMMARY']),
                   'description': str(e.get('DESCRIPTION', '')),
                   'start': start.dt.strftime('%Y-%m-%d %H:%M:%S'), 'tzid': start.params.get('TZID', ''),
                   'utc': start.dt.utctimetuple()[:5],
                   'minutes': int(e['DURATION'].dt.total_seconds() // 60),
                   'alarm': int(-alarms[0]['TRIGGER'].dt.total_seconds() // 60) if alarms else 0})
print(json.dumps({'zones': zones, 'events': events}))
)"_s;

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

class TestCalendarExport : public QObject
{
    Q_OBJECT
private slots:
    void eventsAreReadBackByIcalendarAndLibical();
    void rangesAndUidsStay();
};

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
    QVERIFY(WriteCalendar(f, AppointmentEvents(QDate(2024, 1, 1), QDate())));
    f.close();

    QString error;
    const QJsonObject doc = RunPythonReader(EventReader, {path}, &error).object();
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
    QCOMPARE(first[u"utc"_s].toArray().at(3).toInt(), 7);   // 10:30 summer time is 07:30 UTC
    QCOMPARE(first[u"minutes"_s].toInt(), 60);
    QCOMPARE(first[u"alarm"_s].toInt(), 30);
    const QJsonObject second = events.at(1).toObject();
    QCOMPARE(second[u"start"_s].toString(), u"2024-12-02 17:00:00"_s);
    QCOMPARE(second[u"utc"_s].toArray().at(3).toInt(), 15);  // winter time: UTC+2
    QCOMPARE(second[u"alarm"_s].toInt(), 0);

    // libical's own reading and its check of the rules of the format.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    icalcomponent* parsed = icalparser_parse_string(text.constData());
    QVERIFY(parsed);
    QCOMPARE(icalrestriction_check(parsed), 1);
    int errors = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(parsed, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(parsed, ICAL_ANY_COMPONENT))
        errors += icalcomponent_count_errors(c);
    icalcomponent_free(parsed);
    QCOMPARE(errors, 0);
}

void TestCalendarExport::rangesAndUidsStay()
{
    TestFolder folder;
    appointment(u"Δευτέρα"_s, QDate(2024, 3, 4), QTime(9, 0), 1, 0);
    appointment(u"Τετάρτη"_s, QDate(2024, 3, 6), QTime(9, 0), 1, 0);
    appointment(u"Επόμενη εβδομάδα"_s, QDate(2024, 3, 12), QTime(9, 0), 1, 0);
    appointment(u"Πριν"_s, QDate(2024, 3, 1), QTime(9, 0), 1, 0);
    const auto subjects = [](const QList<CalendarEvent>& events) {
        QStringList s;
        for (const CalendarEvent& e : events)
            s << e.summary;
        return s;
    };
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
    QCOMPARE(QSet<QString>(uids.begin(), uids.end()).size(), 4);
}

QTEST_MAIN(TestCalendarExport)
#include "tst_calendarexport.moc"
