/*
 * Tests the reminder's logic without its windows: when an alarm is due, which rows a check raises,
 * how switching off treats rows that changed meanwhile, and how the program starts. Most tests add
 * rows through ReminderFixture, set its clock, run an AppointmentChecker over the same database
 * and collect its AlarmDue signals. Tests of the timing call Tick(), which checks only when the
 * minute number has changed; the others mostly call CheckAppointments() directly. The last ones
 * cover the single running copy and the opening of the appointment file, with scripted answers to
 * its messages.
 */
#include "ReminderFixture.h"
#include "reminder/AppointmentChecker.h"
#include "reminder/AppointmentStore.h"
#include "reminder/ReminderStartup.h"
#include "platform/network/ProgramLink.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/SchemaVersion.h"
#include "support/FileBytes.h"
#include "support/ScriptedMessages.h"

#include <QDir>
#include <limits>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using reminder::AppointmentChecker;
using reminder::DueAlarm;

class tst_Reminder : public QObject
{
    Q_OBJECT

private:
    // Runs one check and returns what it raised, in order. The signal is delivered directly within
    // the same thread, so the list is complete when the check returns. The context object ends the
    // connection with this call; otherwise a later check would write to a list that no longer
    // exists.
    static QList<DueAlarm> dueAlarms(AppointmentChecker& checker)
    {
        QList<DueAlarm> alarms;
        QObject context;
        QObject::connect(&checker, &AppointmentChecker::AlarmDue, &context,
                         [&alarms](const DueAlarm& alarm) { alarms << alarm; });
        checker.CheckAppointments();
        return alarms;
    }
    static QList<qint64> dueIds(AppointmentChecker& checker)
    {
        QList<qint64> ids;
        for (const DueAlarm& alarm : dueAlarms(checker))
            ids << alarm.app_id;
        return ids;
    }

private slots:
    void alarmTimeAndDueRule_data()
    {
        QTest::addColumn<QTime>("appTime");
        QTest::addColumn<int>("notify");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("due");
        // 10:15 less 30 minutes is 09:45. At 09:44 the alarm is not due; the next row shows that
        // it is from 09:45 on.
        QTest::newRow("the minute before") << QTime(10, 15) << 30 << "09:45" << "09:44" << false;
        QTest::newRow("the alarm minute itself") << QTime(10, 15) << 30 << "09:45" << "09:45" << true;
        QTest::newRow("an hour on the hour") << QTime(10, 0) << 60 << "09:00" << "09:00" << true;
        // A full hour keeps the minutes: 10:45 less 60 gives 09:45, so nothing is due at 09:30.
        QTest::newRow("an hour at 10:45") << QTime(10, 45) << 60 << "09:45" << "09:30" << false;
        QTest::newRow("seconds do not count") << QTime(9, 35, 59) << 5 << "09:30" << "09:30" << true;
        // 00:10 less 30 minutes falls 20 minutes before midnight and is written as hour -1, minute
        // 40. It belongs to today's row and is due from 00:00.
        QTest::newRow("just after midnight") << QTime(0, 10) << 30 << "-01:40" << "00:00" << true;
        QTest::newRow("late evening") << QTime(23, 50) << 5 << "23:45" << "23:44" << false;
        QTest::newRow("the last minute of the day") << QTime(23, 59) << 0 << "23:59" << "23:59" << true;
        // 90 minutes take one hour and 30 minutes: 10:15 becomes 08:45.
        QTest::newRow("more than an hour borrows hours") << QTime(10, 15) << 90 << "08:45" << "08:46" << true;
        QTest::newRow("two hours") << QTime(10, 0) << 120 << "08:00" << "08:00" << true;
        QTest::newRow("more than an hour after midnight") << QTime(0, 30) << 90 << "-01:00" << "00:00" << true;
    }
    void alarmTimeAndDueRule()
    {
        QFETCH(QTime, appTime);
        QFETCH(int, notify);
        QFETCH(QString, alarm);
        QFETCH(QString, now);
        QFETCH(bool, due);
        QCOMPARE(reminder::AlarmText(appTime, notify), alarm);
        // Takes the expected text from the table and not the result of AlarmText, so the two
        // functions are tested apart from each other.
        QCOMPARE(reminder::IsDue(now, alarm), due);
    }

    void checkRaisesTheDueRowsOfYesterdayAndToday_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QStringList>("due");
        QTest::newRow("first check of the day") << QTime(0, 0, 5) << QStringList{"today 00:10"};
        QTest::newRow("09:44") << QTime(9, 44, 59) << QStringList{"today 00:10"};
        QTest::newRow("09:45") << QTime(9, 45) << QStringList{"today 00:10", "today 10:15"};
        QTest::newRow("15:54") << QTime(15, 54, 59) << QStringList{"today 00:10", "today 10:15"};
        // A row of yesterday is held against today's time of day: 16:00 less 5 gives 15:55, so it
        // is missing at 15:54 and comes first in the list a minute later.
        QTest::newRow("15:55") << QTime(15, 55) << QStringList{"yesterday 16:00", "today 00:10", "today 10:15"};
    }
    void checkRaisesTheDueRowsOfYesterdayAndToday()
    {
        QFETCH(QTime, now);
        QFETCH(QStringList, due);
        ReminderFixture f;
        const QDate today = f.today();
        QHash<qint64, QString> names;
        // Labels the rows by id so that a failure can be read. A raised row that is not in the
        // table shows up as a question mark.
        names[f.add(today.addDays(-1), QTime(16, 0), 5)] = u"yesterday 16:00"_s;
        names[f.add(today, QTime(0, 10), 30)] = u"today 00:10"_s;
        names[f.add(today, QTime(10, 15), 30)] = u"today 10:15"_s;
        f.add(today.addDays(1), QTime(0, 10), 30);    // tomorrow's notice does not reach into today
        f.add(today, QTime(8, 0), 0);                  // no notice: never read
        f.add(today.addDays(-2), QTime(8, 0), 5);      // older than yesterday: not read
        f.at(now);
        AppointmentChecker checker(*f.db);
        QStringList raised;
        for (qint64 id : dueIds(checker))
            raised << names.value(id, u"?"_s);
        QCOMPARE(raised, due);
    }

    // Orvalis adds a version column to the file when it opens it. Brinomel raises and switches off
    // alike in a file from before that; in a file with it, its switch-off is a change the day
    // book's save tells apart.
    void raisesAndSwitchesOffWithOrWithoutTheVersion_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("current file") << false;
        QTest::newRow("file from before the version column") << true;
    }
    void raisesAndSwitchesOffWithOrWithoutTheVersion()
    {
        QFETCH(bool, older);
        ReminderFixture f;
        if (older) {
            // Replaces the fixture's database, and add() and notify() then work on the new file.
            // Its table lacks only what an older file lacks, the row_version column.
            f.db = Database::Create(f.folder.file(u"Older.MDB"_s));
            f.db->Execute(u"CREATE TABLE appointments (app_id INTEGER PRIMARY KEY AUTOINCREMENT, app_subject TEXT, "
                          "app_type INTEGER, app_date TEXT, app_time TEXT, app_notes TEXT, app_notify INTEGER)"_s);
        }
        const qint64 id = f.add(f.today(), QTime(8, 0), 5);
        // For the older file this gives an empty variant both times. Two of those compare equal,
        // so the last check of the test expects no change there.
        const auto version = [&] {
            return older ? QVariant() : f.db->Scalar(u"SELECT row_version FROM appointments WHERE app_id = ?"_s, {id});
        };
        const QVariant before = version();
        // One minute after the alarm time of 07:55, so the row is due.
        f.at(QTime(7, 56));
        AppointmentChecker checker(*f.db);
        const QList<DueAlarm> due = dueAlarms(checker);
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.first().app_id, id);
        // An alarm from a file without the column carries no version, and SwitchOff() must accept
        // that and still set the notice to 0.
        QCOMPARE(due.first().row_version.has_value(), !older);
        checker.SwitchOff(id, due.first().row_version);
        QCOMPARE(f.notify(id), 0);
        QCOMPARE(version() != before, !older);
    }

    // Another station moves the appointment and sets a new notice after the alarm rang: switching
    // the alarm off ends the one that rang, never the new one. A change that leaves the notice as it
    // was is a new version too, whose alarm rings again with what the station wrote.
    void switchingOffLeavesTheNoticeAStationSetAfterTheAlarmRang_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("kept");
        // The change is put into the UPDATE as SQL text. The second value is the notice that must
        // survive the late switch-off: 15 when the station set a new one, 5 when it changed only
        // the subject.
        QTest::newRow("moved with a new notice") << u"app_time = '10:00:00', app_notify = 15"_s << 15;
        QTest::newRow("subject changed") << u"app_subject = 'Νέο θέμα'"_s << 5;
    }
    void switchingOffLeavesTheNoticeAStationSetAfterTheAlarmRang()
    {
        QFETCH(QString, change);
        QFETCH(int, kept);
        ReminderFixture f;
        const qint64 id = f.add(f.today(), QTime(8, 0), 5);
        f.at(QTime(7, 56));
        AppointmentChecker checker(*f.db);
        const QList<DueAlarm> rang = dueAlarms(checker);
        QCOMPARE(rang.size(), 1);

        auto station = Database::Open(f.folder.file(u"Apprem.MDB"_s));
        station->Execute(u"UPDATE appointments SET "_s + change + u" WHERE app_id = ?"_s, {id});
        // Passes the version of the alarm that rang, which the station's write has made out of
        // date, so the row must stay as the station left it.
        checker.SwitchOff(id, rang.first().row_version);
        QCOMPARE(f.notify(id), kept);

        // The version the station wrote is the one that rings, and that one is switched off.
        f.at(QTime(9, 59));
        const QList<DueAlarm> again = dueAlarms(checker);
        QCOMPARE(again.size(), 1);
        checker.SwitchOff(id, again.first().row_version);
        QCOMPARE(f.notify(id), 0);
    }

    void aRowThatCanNotBeReadDoesNotStopTheOthers()
    {
        ReminderFixture f;
        // The text in app_time is no time at all. The row is added before the good one, so a check
        // that gave up on it would miss the alarm expected below.
        f.db->Execute(u"INSERT INTO appointments (app_date, app_time, app_notify) VALUES (?, 'later', 5)"_s,
                      {AppointmentTime::DateText(f.today())});
        const qint64 due = f.add(f.today(), QTime(8, 0), 5);
        AppointmentChecker checker(*f.db);
        QCOMPARE(dueIds(checker), QList<qint64>{due});
    }

    // Whatever another program stored as the notice, the check runs to its end: a notice outside
    // the day book's range is no alarm, and the rows after it are still raised.
    void aStoredNoticeOutsideTheRangeIsNoAlarm_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("due");
        QTest::newRow("largest 32-bit") << QVariant(qlonglong(2147483647)) << false;
        QTest::newRow("past 32 bits") << QVariant(qlonglong(2147483648)) << false;
        // Cut down to 32 bits this would read as 5, a perfectly ordinary notice, so the range must
        // be tested on the full value.
        QTest::newRow("2^32 + 5") << QVariant(qlonglong(4294967301)) << false;
        QTest::newRow("largest 64-bit") << QVariant(std::numeric_limits<qlonglong>::max()) << false;
        QTest::newRow("a real past 64 bits") << QVariant(1e30) << false;
        // The first value past the upper limit; 60 is still a notice, as the last row shows.
        QTest::newRow("an hour and a minute") << QVariant(61) << false;
        QTest::newRow("a text") << QVariant(u"πολύ"_s) << false;
        QTest::newRow("45, not in the box but in range") << QVariant(45) << true;
        QTest::newRow("the hour as text") << QVariant(u"60"_s) << true;
    }
    void aStoredNoticeOutsideTheRangeIsNoAlarm()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, due);
        ReminderFixture f;
        // At 09:50 the 10:00 row is due with a notice of 45 or 60, which give 09:15 and 09:00. The
        // row added below rings at 08:55 and is due in every case.
        f.at(QTime(9, 50));
        const qint64 odd = f.add(f.today(), QTime(10, 0), 5);
        // Written separately because add() takes an int, which can't hold most of these values.
        f.db->Execute(u"UPDATE appointments SET app_notify = ? WHERE app_id = ?"_s, {stored, odd});
        const qint64 next = f.add(f.today(), QTime(9, 0), 5);
        AppointmentChecker checker(*f.db);
        // The odd row comes first although its appointment is the later one: alarms come in the
        // order in which the rows were added.
        QCOMPARE(dueIds(checker), (due ? QList<qint64>{odd, next} : QList<qint64>{next}));
        // The reading is tested on its own as well. A value wrongly read as 5 would ring at 09:55,
        // not yet due at 09:50, and the list above would not show the mistake.
        QCOMPARE(AppointmentTime::ReadNotice(stored) != 0, due);
    }

    void checksOncePerNewMinuteNumberAndNotWhilePaused()
    {
        ReminderFixture f;
        AppointmentChecker checker(*f.db);
        // -1 is no minute number, so the first tick checks whatever the time.
        QCOMPARE(checker.Tag(), -1);
        // Tells whether a tick made a check by whether it ran any statement on the database; no
        // due row is needed for that.
        auto checked = [&] {
            const qint64 before = f.db->StatementCount();
            checker.Tick();
            return f.db->StatementCount() != before;
        };
        QVERIFY(checked());
        QCOMPARE(checker.Tag(), 0);
        f.at(QTime(9, 0, 50));
        QVERIFY(!checked());
        // Only the minute number counts: an hour later in the same minute waits for the next one.
        f.at(QTime(10, 0, 5));
        QVERIFY(!checked());
        f.at(QTime(10, 1, 0));
        QVERIFY(checked());
        QCOMPARE(checker.Tag(), 1);

        checker.Start();
        QVERIFY(checker.IsTimerEnabled());
        checker.SetPaused(true);
        QVERIFY(!checker.IsTimerEnabled());
        // A check made by hand during the pause must not start the timer again.
        checker.CheckAppointments();
        QVERIFY(!checker.IsTimerEnabled());
        checker.SetPaused(false);
        QVERIFY(checker.IsTimerEnabled());
        // Lifting the pause keeps the remembered minute. The clock still stands at minute 1, which
        // has been checked, so this tick does nothing.
        QVERIFY(!checked());
    }

    // The 05:35 notice of a 05:40 appointment: the timer's ticks, driven by the clock alone, raise
    // it at the first tick of 05:35, not a minute later.
    void anAlarmRingsWithinASecondOfItsNoticeTime()
    {
        ReminderFixture f;
        const qint64 id = f.add(f.today(), QTime(5, 40), 5);
        AppointmentChecker checker(*f.db);
        QSignalSpy raised(&checker, &AppointmentChecker::AlarmDue);
        // Steps through 70 seconds by half seconds, in place of the real timer. The first tick
        // checks at 05:34 and finds nothing; the next check comes when the minute number changes,
        // at 05:35:00.
        for (QTime at = QTime(5, 34, 0); at <= QTime(5, 35, 10); at = at.addMSecs(500)) {
            f.at(at);
            checker.Tick();
            if (!raised.isEmpty()) {
                QCOMPARE(raised.at(0).at(0).value<DueAlarm>().app_id, id);
                QVERIFY2(at >= QTime(5, 35) && at < QTime(5, 35, 1), qPrintable(at.toString(u"HH:mm:ss.zzz"_s)));
                return;
            }
        }
        QFAIL("the alarm did not ring by 05:35:10");
    }

    void aFailedCheckIsSkippedAndTriedAgainTheNextMinute()
    {
        ReminderFixture f;
        const qint64 id = f.add(f.today(), QTime(8, 0), 5);
        AppointmentChecker checker(*f.db);
        // Started so that the test can see whether a failure stops the timer. No event loop runs
        // here, so only the ticks called below count.
        checker.Start();
        QSignalSpy raised(&checker, &AppointmentChecker::AlarmDue);
        // With the table renamed, the check's query fails. The error must not leave Tick(), and
        // the minute still counts as checked.
        f.db->Execute(u"ALTER TABLE appointments RENAME TO appointments_away"_s);
        checker.Tick();
        QCOMPARE(raised.size(), 0);
        QVERIFY(checker.IsTimerEnabled());
        QCOMPARE(checker.Tag(), 0);

        f.db->Execute(u"ALTER TABLE appointments_away RENAME TO appointments"_s);
        // The table is back, but it is still 09:00 and that minute is used up, so there is no
        // alarm until 09:01.
        checker.Tick();
        QCOMPARE(raised.size(), 0);
        f.at(QTime(9, 1));
        checker.Tick();
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.at(0).at(0).value<DueAlarm>().app_id, id);
    }

    void alarmDateTextUsesTheTwelveHourClock()
    {
        // A QLocale built without arguments is the current default. It is kept so that the
        // following tests get it back.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        // 17:05:09 becomes 05:05:09 with the afternoon mark. The second case is midnight, where
        // hour 0 must read 12. The day's name and the mark follow the default locale.
        QCOMPARE(reminder::AlarmDateText(QDate(2024, 5, 15), QTime(17, 5, 9)), u"Τετάρτη 15/05/2024 - 05:05:09 μ.μ."_s);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(reminder::AlarmDateText(QDate(2024, 5, 15), QTime(0, 5, 9)), u"Wednesday 15/05/2024 - 12:05:09 AM"_s);
        QLocale::setDefault(before);
    }

    void onlyOneCopyRunsAndTheRunningOneKeepsItsLink()
    {
        QTemporaryDir dir;
        const QString lock = dir.filePath(u"Brinomel.lock"_s);
        const QString server = dir.filePath(u"Brinomel"_s);
        // What a crashed run left at the address is cleared by the next one.
        QFile leftover(server);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        ProgramLink firstLink;
        auto first = std::make_unique<reminder::SingleInstance>();
        QVERIFY(first->Claim(lock, firstLink, server));
        QVERIFY(firstLink.IsListening());

        ProgramLink secondLink;
        reminder::SingleInstance second;
        // The refused copy must leave its own link closed and the running copy's address alone.
        // The client proves the latter by still reaching firstLink.
        QVERIFY(!second.Claim(lock, secondLink, server));
        QVERIFY(!secondLink.IsListening());
        ProgramLink client;
        QVERIFY(client.Connect(server, ReminderLink::Topic, ReminderLink::Item));
        QTRY_COMPARE(firstLink.LinkCount(), 1);

        // Only the claim ends here; firstLink itself still exists. The third copy must be able to
        // take over both the lock and the address.
        first.reset();
        ProgramLink thirdLink;
        reminder::SingleInstance third;
        QVERIFY(third.Claim(lock, thirdLink, server));
        QVERIFY(thirdLink.IsListening());
    }

    void opensTheAppointmentsOfTheProgramOrTheParentFolder()
    {
        QTemporaryDir root;
        const QString program = root.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(program));
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // Neither bin nor its parent holds a file yet. The result is null after one message, which
        // names the path in the program's own folder.
        QVERIFY(!reminder::OpenAppointments(program));
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.shown().at(0).icon, MsgIcon::Critical);
        QCOMPARE(msgs.lastText(), u"Το πρόγραμμα δεν μπόρεσε να ανοίξει το αρχείο "_s + program
                                      + u"/Apprem.MDB.\nΗ εφαρμογή θα τερματιστεί."_s);

        ReminderFixture f;
        QVERIFY(QFile::copy(f.folder.file(u"Apprem.MDB"_s), root.filePath(u"Apprem.MDB"_s)));
        auto parent = reminder::OpenAppointments(program);
        QVERIFY(parent);
        QCOMPARE(parent->Path(), root.filePath(u"Apprem.MDB"_s));

        // Both folders now hold a file, and the program's own must win over the parent's.
        QVERIFY(QFile::copy(f.folder.file(u"Apprem.MDB"_s), program + u"/Apprem.MDB"_s));
        auto own = reminder::OpenAppointments(program);
        QVERIFY(own);
        QCOMPARE(own->Path(), program + u"/Apprem.MDB"_s);
        // Still the one message from the start: a file that opens is not announced.
        QCOMPARE(msgs.count(), 1);
    }

    // An appointments file a newer Orvalis of this computer brought further is told as newer, and
    // the program ends (Main's 1) with the file as it was.
    void aNewerAppointmentsFileIsToldAndNotRead()
    {
        QTemporaryDir program;
        ReminderFixture f;
        const QString file = program.filePath(u"Apprem.MDB"_s);
        QVERIFY(QFile::copy(f.folder.file(u"Apprem.MDB"_s), file));
        // The temporary connection is closed at the end of this statement, so the bytes read next
        // are the finished file. One above the program's own version is enough to count as newer.
        Database::Open(file)->SetSchemaVersion(SchemaVersion + 1);
        const QByteArray before = FileBytes(file);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QVERIFY(!reminder::OpenAppointments(program.path()));
        QCOMPARE(msgs.texts(), QStringList{NewerOfficeText(SchemaVersion + 1, SchemaVersion)});
        QCOMPARE(msgs.shown().at(0).icon, MsgIcon::Critical);
        // The file must stay the same byte for byte, so even the attempt to open it may not write
        // anything.
        QCOMPARE(FileBytes(file), before);
    }
};

QTEST_MAIN(tst_Reminder)
#include "tst_reminder.moc"
