/*
 * Tests the day book on two levels: AppointmentDay's functions directly, and the real window
 * through controls found by object name, with the rows in dbAppointments as the final check. Each
 * test gets its own folder, message script and clock. Rows for the first display are stored before
 * open(); later writes from outside reach the window by a signal over the program link, or come to
 * light when it saves. Answers to message boxes have to be queued before the click that raises
 * them, and cleanup fails the test on a message nobody expected.
 */
#include "core/Databases.h"
#include "adverts/PrintPreviewWindow.h"
#include "diary/AppointmentDay.h"
#include "diary/AppointmentListWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/AppointmentTime.h"
#include "platform/desktop/ProgramLocale.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// A Friday in the middle of a month. The window test expects that weekday and the month name by
// their Greek words, so another date needs those texts changed too.
const QDate kToday(2024, 3, 15);

// Goes round AppointmentDay::Save on purpose, so a test can store values the window does not
// offer, such as a notice of 45 minutes. Date and time still pass through AppointmentTime, which
// gives them the text form the column holds.
qint64 addAppointment(const QDate& date, const QTime& time, int notify = 30, int type = 0,
                      const QVariant& subject = u"Θέμα"_s, const QVariant& notes = QVariant())
{
    dbAppointments->Execute(u"INSERT INTO appointments (app_subject, app_type, app_date, app_time, app_notes, app_notify) "
                            "VALUES (?, ?, ?, ?, ?, ?)"_s,
                            {subject, type, AppointmentTime::DateText(date), AppointmentTime::TimeText(time), notes, notify});
    return dbAppointments->LastInsertId();
}

QString storedSubject(qint64 id)
{
    return dbAppointments->Scalar(u"SELECT app_subject FROM appointments WHERE app_id = ?"_s, {id}).toString();
}

// Another station's day book saving the appointment under a subject of its own.
void saveAtAnotherStation(Database& other, qint64 id, const QString& subject)
{
    // Loaded at the moment of the save, so the other station builds on the row as it now stands
    // and changes only the subject. The row must exist, because the result is dereferenced without
    // a check.
    Appointment theirs = *AppointmentDay::LoadOne(other, id);
    theirs.app_subject = subject;
    AppointmentDay::Save(other, theirs);
}

int appointmentCount()
{
    return dbAppointments->Scalar(u"SELECT count(*) FROM appointments"_s).toInt();
}

// An appointment in memory only, as input for BuildRows. It has no date, since the caller of
// BuildRows has already settled which day the rows are for.
Appointment at(qint64 id, const QTime& time, int type = 0, const QVariant& subject = u"Θέμα"_s, int notify = 30)
{
    Appointment a;
    a.app_id = id;
    a.app_time = time;
    a.app_type = type;
    a.app_subject = subject;
    a.app_notify = notify;
    return a;
}

} // namespace

class tst_Appointments : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<ScriptedMessages> messages;
    // Belongs to the test object and not to a single test, so the link name set once in
    // initTestCase stays valid through the whole run.
    QTemporaryDir linkDir;
    // Turns null by itself when the window is destroyed, which lets cleanup run the same way
    // whether or not a test closed it.
    QPointer<AppointmentListWindow> window;

    // Lies in this run's own temporary folder, so a reminder program or another test run on the
    // same machine does not answer on it.
    QString linkName() const { return linkDir.filePath(u"reminder"_s); }

    // The helpers below read the window member, so a test calls this first, or sets the member
    // itself as the main window test does.
    AppointmentListWindow& open()
    {
        AppointmentListWindow::ShowAppointmentList();
        window = AppointmentListWindow::Instance();
        return *window;
    }
    // Object name and type must both match, or findChild gives null and the caller dereferences
    // it. Renaming a control in the window therefore means renaming it here.
    template <class T>
    T* child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    QAction* action(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }
    QString status() { return child<QLabel>("SBar")->text(); }
    void chooseDay(const QDate& day) { child<QCalendarWidget>("dtMonth")->setSelectedDate(day); }
    // Column 3 holds the subject. The table reports a change only when the current cell really
    // moves, so choosing the row that is already current does not fill the frame again.
    void selectRow(int row) { child<QTableWidget>("Grid")->setCurrentCell(row, 3); }

private slots:
    void initTestCase()
    {
        // The program's own locale, whatever the session's: the tests run under C.UTF-8 too.
        UseProgramLocale();
        // Has to be set before the first window opens, as that is the name under which it looks
        // for Brinomel.
        AppointmentListWindow::SetReminderServerName(linkName());
    }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void init()
    {
        folder = std::make_unique<TestFolder>();
        messages = std::make_unique<ScriptedMessages>();
        // Time stands still at 10:00, so "today" cannot change while a test runs, even around
        // midnight.
        SetClock([] { return QDateTime(kToday, QTime(10, 0)); });
    }

    void cleanup()
    {
        // Closes the window while its folder, database and message script still exist, so a
        // message raised by the closing is caught as well.
        if (window)
            window->close();
        // Lets the event loop run once, so that work queued by the close is done before the window
        // is deleted. Deleting the pointer afterwards does nothing if the window has already gone.
        QTest::qWait(1);
        delete window;
        // A message box without a queued answer fails the test here, even when the test's own
        // checks passed.
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u" | "_s)));
        messages.reset();
        folder.reset();
        SetClock({});
    }

    void theDayHasEveryHourAndEachAppointmentInItsHour()
    {
        // A day without appointments still has one row per hour. Id 0 marks such a row as holding
        // no appointment.
        const auto empty = AppointmentDay::BuildRows({});
        QCOMPARE(empty.size(), size_t(24));
        for (int h = 0; h < 24; ++h) {
            QCOMPARE(empty[size_t(h)].hour, h);
            QCOMPARE(empty[size_t(h)].id, 0);
            QVERIFY(empty[size_t(h)].minute.isEmpty() && empty[size_t(h)].subject.isEmpty());
        }

        // Three appointments fill two hours, 9 and 23, so the day has 24 + 3 - 2 = 25 rows. The
        // second one in hour 9 pushes later hours down by one: hour 10 is found at index 11 and
        // hour 23 at index 24.
        const auto rows = AppointmentDay::BuildRows(
            {at(1, QTime(9, 0), 0, u"Πρώτο"_s), at(2, QTime(9, 30), 1, QVariant(), 45), at(3, QTime(23, 5), 1, u"Τέλος"_s, 0)});
        QCOMPARE(rows.size(), size_t(25));
        QCOMPARE(rows[9].hour, 9);
        QCOMPARE(rows[9].minute, u"00"_s);
        QCOMPARE(rows[9].subject, u"Υπενθύμιση: Πρώτο"_s);
        QCOMPARE(rows[10].hour, 9);
        QCOMPARE(rows[10].minute, u"30"_s);
        QCOMPARE(rows[10].subject, u"Ραντεβού: "_s);   // no subject stored
        QVERIFY(rows[10].alarm);                      // a notice the box does not offer still rings
        QCOMPARE(rows[11].hour, 10);
        QCOMPARE(rows[11].id, 0);
        QCOMPARE(rows[24].subject, u"Ραντεβού: Τέλος"_s);
        // A notice of 0 minutes means no alarm.
        QVERIFY(!rows[24].alarm);
    }

    // Qt Test runs this slot first and then the slot without "_data" once for each row, so the two
    // names must stay paired.
    void theHoursAreColouredByDayAndNight_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QColor>("colour");
        // Green follows the time of day, 255 from hour 8 to hour 21 and 235 outside; blue follows
        // the hour's parity, 130 when even and 0 when odd. The rows stand on both sides of the two
        // limits, 7 against 8 and 21 against 22.
        QTest::newRow("07 odd, early") << 7 << QColor(255, 235, 0);
        QTest::newRow("08 even, office") << 8 << QColor(255, 255, 130);
        QTest::newRow("21 odd, office") << 21 << QColor(255, 255, 0);
        QTest::newRow("22 even, late") << 22 << QColor(255, 235, 130);
        QTest::newRow("00 even, night") << 0 << QColor(255, 235, 130);
    }
    void theHoursAreColouredByDayAndNight()
    {
        QFETCH(int, hour);
        QFETCH(QColor, colour);
        QCOMPARE(AppointmentDay::HourColour(hour), colour);
    }

    void aSaveKeepsTheSubjectAsTypedAndDropsEmptyNotes()
    {
        Appointment a;
        a.app_subject = u"  Με κενά"_s;
        a.app_date = QDate(2024, 3, 16);
        a.app_time = QTime(14, 0);
        // Notes of nothing but blanks and line breaks must end up as NULL, whereas the leading
        // blanks of the subject are the user's text and stay.
        a.app_notes = u"  \n \n  "_s;
        AppointmentDay::Save(*dbAppointments, a);
        // Save writes the new id back into the object it was given. The second save below depends
        // on that to update the same row.
        QVERIFY(a.app_id > 0);
        auto rs = dbAppointments->OpenRecordset(u"SELECT * FROM appointments WHERE app_id = ?"_s, {a.app_id});
        QCOMPARE(rs->Fields(u"app_subject"_s).toString(), u"  Με κενά"_s);
        QVERIFY(rs->Fields(u"app_notes"_s).isNull());
        QCOMPARE(rs->Fields(u"app_date"_s).toString(), u"2024-03-16"_s);
        QCOMPARE(rs->Fields(u"app_time"_s).toString(), u"14:00:00"_s);

        // Blanks and line breaks around real notes are cut off, while the text itself is kept.
        a.app_notes = u"\n  σημείωση \n"_s;
        a.app_notify = 0;
        AppointmentDay::Save(*dbAppointments, a);
        // Still one row: with an id set, the save rewrites the appointment and does not insert
        // another.
        QCOMPARE(appointmentCount(), 1);
        const auto again = AppointmentDay::LoadOne(*dbAppointments, a.app_id);
        QVERIFY(again);
        QCOMPARE(again->app_notes.toString(), u"σημείωση"_s);
        QCOMPARE(again->app_notify, 0);
        // -1 says that the alarm box has no entry for these minutes; 60 minutes is entry 6, the
        // position the alarm test further down chooses by number.
        QCOMPARE(AppointmentDay::AlarmEntry(45), -1);
        QCOMPARE(AppointmentDay::AlarmEntry(60), 6);
    }

    void theWindowOpensOnTodayWithEveryHour()
    {
        open();
        QCOMPARE(window->ChosenDay(), kToday);
        // Greek day and month names, whatever the session's locale.
        QCOMPARE(child<QLabel>("lblDate")->text(), QLocale(QLocale::Greek).toString(kToday, u"dddd dd/MM/yyyy"_s));
        QVERIFY(child<QLabel>("lblDate")->text().startsWith(u"Παρασκευή"_s));
        // The calendar widget has no accessor for its month button, so it is found by the object
        // name Qt gives it.
        QCOMPARE(child<QCalendarWidget>("dtMonth")->findChild<QToolButton*>(u"qt_calendar_monthbutton"_s)->text(),
                 u"Μάρτιος"_s);
        QCOMPARE(child<QTableWidget>("Grid")->rowCount(), 24);
        QCOMPARE(status(), u"Βρέθηκαν 0 υπενθυμίσεις"_s);
        // With no appointment chosen the frame and the edit command are off, but adding one is
        // possible.
        QVERIFY(!child<QGroupBox>("frEdit")->isEnabled());
        QVERIFY(!action("btnEdit")->isEnabled());
        QVERIFY(action("btnAdd")->isEnabled());
        // A second opening brings the same window forward.
        AppointmentListWindow::ShowAppointmentList();
        // Compares the pointers, so a second window in place of the first would be noticed.
        QCOMPARE(AppointmentListWindow::Instance(), window.data());
    }

    void theMainWindowOpensTheDayBook()
    {
        {
            MainWindow main;
            main.Load();
            QVERIFY(main.item(u"appoint"_s)->isEnabled() && main.item(u"mnAppList"_s)->isEnabled());
            main.item(u"mnAppList"_s)->trigger();
            window = AppointmentListWindow::Instance();
            QVERIFY(window && window->isVisible());
            main.item(u"appoint"_s)->trigger();
            QCOMPARE(AppointmentListWindow::Instance(), window.data());

            // The day book's button starts Brinomel through the main window's command.
            QStringList started;
            // Takes the place of the real process start: it notes the program name and reports
            // success, so nothing is launched. The former starter goes back right after the click,
            // before the checks, so that a failing check cannot leave this one installed.
            const ProcessStarter previous = SetProcessStarter([&](const QString& program, const QStringList&) {
                started << program;
                return true;
            });
            action("btnNotifier")->trigger();
            SetProcessStarter(previous);
            QCOMPARE(started.size(), 1);
            QVERIFY(started.at(0).endsWith(u"Brinomel"_s));
            // Closed inside the block, while the main window whose command it uses still exists.
            window->close();
        }
    }

    void anHourWithTwoAppointmentsShowsItsHourOnce()
    {
        addAppointment(kToday, QTime(9, 0), 10, 0, u"Πρώτο"_s);
        addAppointment(kToday, QTime(9, 30), 45, 1, u"Δεύτερο"_s);
        // Tomorrow's appointment in the same hour must not show up in today's rows or in the count
        // of 2.
        addAppointment(kToday.addDays(1), QTime(9, 0));
        open();
        auto* grid = child<QTableWidget>("Grid");
        // 24 hours plus the second appointment of hour 9.
        QCOMPARE(grid->rowCount(), 25);
        QCOMPARE(status(), u"Βρέθηκαν 2 υπενθυμίσεις"_s);
        // The hour cell at row 9 covers rows 9 and 10, so "09" is not repeated.
        QCOMPARE(grid->rowSpan(9, 0), 2);
        QCOMPARE(grid->item(10, 1)->text(), u"30"_s);
        QCOMPARE(grid->item(10, 3)->text(), u"Ραντεβού: Δεύτερο"_s);
        // Row 10 belongs to hour 9 and takes the yellow of an odd office hour. Colouring by row
        // number would give it blue 130.
        QCOMPARE(grid->item(10, 3)->background().color(), QColor(255, 255, 0));

        selectRow(9);
        QVERIFY(action("btnEdit")->isEnabled() && action("mnRemove")->isEnabled());
        QCOMPARE(child<QComboBox>("cmbAlarm")->currentText(), u"10 λεπτά"_s);
        // 45 minutes, written by another program, is no entry of the box: the box stays as it was.
        selectRow(10);
        QCOMPARE(child<QLineEdit>("txtSubject")->text(), u"Δεύτερο"_s);
        QCOMPARE(child<QComboBox>("cmbAlarm")->currentText(), u"10 λεπτά"_s);
        // Row 11 is hour 10, which is empty, so there is nothing to edit.
        selectRow(11);
        QVERIFY(!action("btnEdit")->isEnabled());

        action("print")->trigger();
        PrintPreviewWindow* preview = PrintPreviewWindow::Instance();
        QVERIFY(preview);
        QVERIFY(preview->windowTitle().endsWith(u"ΛΙΣΤΑ ΥΠΕΝΘΥΜΗΣΕΩΝ ΗΜΕΡΑΣ - "_s + AppointmentDay::LongDayText(kToday)));
        const QString page = preview->Document()->toPlainText();
        // On paper hour and minute stand together as 09:30, though the grid shows them in two
        // columns.
        QVERIFY(page.contains(u"09:30"_s) && page.contains(u"Ραντεβού: Δεύτερο"_s));
        preview->close();
        // The preview may go only after the event loop has run, hence the waiting check.
        QTRY_VERIFY(!PrintPreviewWindow::Instance());
    }

    void anEmptyHourStartsANewAppointmentThatSavesAfterAChange()
    {
        open();
        selectRow(14);
        // An empty hour displays "Ποτέ", but the appointment begun from it starts with a notice of
        // 30 minutes.
        QCOMPARE(child<QComboBox>("cmbAlarm")->currentText(), u"Ποτέ"_s);
        QVERIFY(!child<QGroupBox>("frEdit")->isEnabled());

        // Return on the grid starts the edit, taking the time from the row: row 14 of a day
        // without appointments is hour 14, so 14:00.
        QTest::keyClick(child<QTableWidget>("Grid"), Qt::Key_Return);
        QVERIFY(window->IsEditing());
        QCOMPARE(child<QTimeEdit>("dtTime")->time(), QTime(14, 0));
        QCOMPARE(child<QDateEdit>("dtDate")->date(), kToday);
        QCOMPARE(child<QComboBox>("cmbType")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>("cmbAlarm")->currentText(), u"30 λεπτά"_s);
        auto* save = child<QPushButton>("cmdSave");
        // The save button stays off until something in the frame has changed.
        QVERIFY(!save->isEnabled());
        QVERIFY(!child<QTableWidget>("Grid")->isEnabled() && !action("btnAdd")->isEnabled());
        // Clearing out old appointments remains possible during an edit, unlike adding or choosing
        // another row.
        QVERIFY(action("mnRemoveOld")->isEnabled());

        // Blanks count as a change and switch the button on, but not as a subject: the save is
        // refused, nothing is stored and the edit goes on.
        child<QLineEdit>("txtSubject")->setText(u"   "_s);
        QVERIFY(save->isEnabled());
        messages->expect(MsgResult::Ok);
        save->click();
        QCOMPARE(messages->lastText(), u"Δεν έχετε πληκτρολογήσει το θέμα της υπενθύμισης."_s);
        QCOMPARE(messages->shown().last().title, u"Υπενθυμίσεις - Ραντεβού"_s);
        QVERIFY(window->IsEditing());
        QCOMPARE(appointmentCount(), 0);

        // Enter moves on through the frame; the notes box gets no line break from it.
        auto* notes = child<QPlainTextEdit>("txtNotes");
        // A plain text box would put a line break in for Return; here the key has to pass to the
        // next control.
        notes->setFocus();
        QTest::keyClick(notes, Qt::Key_Return);
        QVERIFY(notes->toPlainText().isEmpty());
        child<QLineEdit>("txtSubject")->setText(u"  Κλήση"_s);
        save->click();
        QVERIFY(!window->IsEditing());
        QCOMPARE(appointmentCount(), 1);
        QCOMPARE(status(), u"Βρέθηκε 1 υπενθύμιση"_s);
        auto rs = dbAppointments->OpenRecordset(u"SELECT * FROM appointments"_s);
        QCOMPARE(rs->Fields(u"app_subject"_s).toString(), u"  Κλήση"_s);
        QCOMPARE(rs->Fields(u"app_time"_s).toString(), u"14:00:00"_s);
        QCOMPARE(rs->Fields(u"app_notify"_s).toInt(), 30);
        // Three blanks after the colon: one from the type's prefix and the two typed before the
        // word, which the save leaves alone.
        QCOMPARE(child<QTableWidget>("Grid")->item(14, 3)->text(), u"Υπενθύμιση:   Κλήση"_s);
    }

    void cancelWritesNothingAndShowsTheSelectionAgain()
    {
        addAppointment(kToday, QTime(8, 15), 5, 1, u"Αρχικό"_s);
        open();
        selectRow(8);
        action("btnEdit")->trigger();
        QVERIFY(window->IsEditing());
        child<QLineEdit>("txtSubject")->setText(u"Άλλο"_s);
        child<QPushButton>("cmdCancel")->click();
        QVERIFY(!window->IsEditing());
        // The box shows the stored subject again, so cancel refilled the frame from the selection;
        // the next check shows that the row was not touched.
        QCOMPARE(child<QLineEdit>("txtSubject")->text(), u"Αρχικό"_s);
        QCOMPARE(dbAppointments->Scalar(u"SELECT app_subject FROM appointments"_s).toString(), u"Αρχικό"_s);
    }

    void aDeleteAsksFirst()
    {
        addAppointment(kToday, QTime(9, 0));
        addAppointment(kToday, QTime(11, 0));
        open();
        selectRow(9);
        // First "No" through the toolbar command, then "Yes" through the menu command, so both
        // ways to the delete are covered. The row stays chosen after the refusal and need not be
        // selected again.
        messages->expect(MsgResult::No);
        action("btnRemove")->trigger();
        QCOMPARE(messages->lastText(), u"Πρόκειται να διαγράψετε την επιλεγμένη υπενθύμιση.\nΘέλετε να συνεχίσετε;"_s);
        QCOMPARE(messages->shown().last().title, u"Διαγραφή Υπενθύμισης"_s);
        QCOMPARE(appointmentCount(), 2);
        messages->expect(MsgResult::Yes);
        action("mnRemove")->trigger();
        QCOMPARE(appointmentCount(), 1);
        QCOMPARE(status(), u"Βρέθηκε 1 υπενθύμιση"_s);
        // The emptied hour keeps its row as a placeholder, so the day still has 24.
        QCOMPARE(child<QTableWidget>("Grid")->rowCount(), 24);
    }

    void olderAppointmentsGoAfterAQuestion_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("report");
        // The seeded appointments lie 3 days back, 1 day back, on today and on tomorrow. Choosing
        // today removes the first two; choosing tomorrow removes today's as well, 3 in all, and
        // only then does the question carry its warning. Ten days back there is nothing older.
        QTest::newRow("today") << kToday << false << u"Διαγράφτηκαν συνολικά 2 υπενθυμίσεις."_s;
        QTest::newRow("tomorrow, today's too") << kToday.addDays(1) << true << u"Διαγράφτηκαν συνολικά 3 υπενθυμίσεις."_s;
        QTest::newRow("nothing older") << kToday.addDays(-10) << false
                                       << u"Δεν βρέθηκαν παλαιότερες υπενθυμίσεις για διαγραφή."_s;
    }
    void olderAppointmentsGoAfterAQuestion()
    {
        QFETCH(QDate, day);
        QFETCH(bool, warns);
        QFETCH(QString, report);
        addAppointment(kToday.addDays(-3), QTime(9, 0));
        addAppointment(kToday.addDays(-1), QTime(23, 0));
        // Midnight of today is the edge of "before today": choosing today must leave this one in
        // place.
        addAppointment(kToday, QTime(0, 0));
        addAppointment(kToday.addDays(1), QTime(9, 0));
        open();
        chooseDay(day);
        // "Yes" is for the question and "Ok" for the report that follows it.
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Ok);
        action("mnRemoveOld")->trigger();
        // The first text is the question; lastText() would already be the report.
        const QString question = messages->texts().at(0);
        QVERIFY(question.startsWith(u"Αυτή η διαδικασία θα διαγράψει όλες τις υπενθυμίσεις που έχετε καταχωρήσει πριν από\nτις "_s));
        QCOMPARE(question.contains(u"\nΠροσοχή! Θα διαγραφούν και οι σημερινές υπενθυμίσεις."_s), warns);
        QVERIFY(question.endsWith(u".\nΘέλετε να συνεχίσετε;"_s));
        QCOMPARE(messages->lastText(), report);
    }

    void theDayButtonsStayInsideTheMonth_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QDate>("expected");
        // At either end of a month the button leaves the day where it is, so it never leads into a
        // neighbouring month.
        QTest::newRow("back from 1 March") << QDate(2024, 3, 1) << false << QDate(2024, 3, 1);
        QTest::newRow("on from 31 March") << QDate(2024, 3, 31) << true << QDate(2024, 3, 31);
        QTest::newRow("on from 30 April") << QDate(2024, 4, 30) << true << QDate(2024, 4, 30);
        QTest::newRow("back from 15 March") << QDate(2024, 3, 15) << false << QDate(2024, 3, 14);
        // 2024 is a leap year, so 28 February is not yet the month's end and the button moves on
        // to the 29th.
        QTest::newRow("on from 28 February") << QDate(2024, 2, 28) << true << QDate(2024, 2, 29);
    }
    void theDayButtonsStayInsideTheMonth()
    {
        QFETCH(QDate, day);
        QFETCH(bool, forward);
        QFETCH(QDate, expected);
        open();
        chooseDay(day);
        // Clicks the button and does not call a method, so the day and the label are both checked
        // as the user would see them.
        child<QToolButton>(forward ? "cmdNext" : "cmdPrev")->click();
        QCOMPARE(window->ChosenDay(), expected);
        QCOMPARE(child<QLabel>("lblDate")->text(), AppointmentDay::LongDayText(expected));
    }

    void thePrintedDayListsEveryRow()
    {
        const auto rows = AppointmentDay::BuildRows({at(1, QTime(9, 0), 0, u"Α & <Β>"_s), at(2, QTime(9, 30), 1, u"Γ"_s)});
        // PrintBody asks for the notes by appointment id. Only the first has any, so the second
        // must print a hard blank in that cell.
        const QString body = AppointmentDay::PrintBody(rows, [](qint64 id) {
            return id == 1 ? u"x < y\nz"_s : QString();
        });
        QVERIFY(body.startsWith(u"<table width='100%' border='1' cellspacing='0' cellpadding='3' align='center'>"
                                "  <tr valign='top'>    <td class='cellb'>ΩΡΑ</td>    <td class='cellb'>ΘΕΜΑ</td>"
                                "    <td class='cellb'>ΣΗΜΕΙΩΣΕΙΣ</td>  </tr>"_s));
        QVERIFY(body.endsWith(u"</table>"_s));
        // One heading row and 25 day rows: 24 hours plus the second appointment of hour 9.
        QCOMPARE(body.count(u"<tr "_s), 26);
        // An empty hour prints the bare "08" without minutes, and hard blanks keep its cells from
        // being empty.
        QVERIFY(body.contains(u"  <tr valign='top'>    <td class='cell'>08</td>    <td class='cell'>&nbsp;</td>"
                              "    <td class='cell'>&nbsp;</td>  </tr>"_s));
        // Characters that mean something in HTML are escaped in subject and notes, and only then
        // does a line break become <br>; the other order would print the tag as text.
        QVERIFY(body.contains(u"<td class='cell'>09:00</td>    <td class='cell'>Υπενθύμιση: Α &amp; &lt;Β&gt;</td>"
                              "    <td class='cell'>x &lt; y<br>z</td>"_s));
        QVERIFY(body.contains(u"<td class='cell'>09:30</td>    <td class='cell'>Ραντεβού: Γ</td>    <td class='cell'>&nbsp;</td>"_s));
    }

    // Brinomel says "UPDATE" and then "" after it switched a reminder off: the day is read once,
    // not while an appointment is being edited, and the link comes back after Brinomel restarts.
    void brinomelsSignalReloadsTheDayOnce()
    {
        // The test plays Brinomel's side of the link and owns the item that the window listens to.
        auto source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(linkName(), ReminderLink::Topic, {ReminderLink::Item}));
        const qint64 id = addAppointment(kToday, QTime(16, 0), 15);
        open();
        QSignalSpy loaded(window.data(), &AppointmentListWindow::DayLoaded);
        // The long limit leaves room for the window's repeated tries. Both ends are awaited before
        // the signal, since an item set earlier could go by unheard.
        QTRY_VERIFY_WITH_TIMEOUT(window->ReminderLink().IsLinked(), 30000);
        QTRY_COMPARE(source->LinkCount(), 1);

        dbAppointments->Execute(u"UPDATE appointments SET app_notify = 0 WHERE app_id = ?"_s, {id});
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        // The item changes twice, but only "UPDATE" may cause a reload; going back to the empty
        // text must not.
        source->SetItem(ReminderLink::Item, QString());
        QTRY_COMPARE(loaded.size(), 1);
        // A wrong second reload would arrive late, so the count is taken again after a pause and
        // not only when it first reaches 1.
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 1);

        // While a new appointment is typed, a signal changes nothing.
        selectRow(3);
        action("btnAdd")->trigger();
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 1);
        // The new appointment still has its default notice, so the signal did not refill the frame
        // over the user's typing.
        QCOMPARE(child<QComboBox>("cmbAlarm")->currentText(), u"30 λεπτά"_s);
        child<QPushButton>("cmdCancel")->click();

        // The source disappears as if Brinomel had been shut down, and a new one then takes the
        // same name.
        source.reset();
        QTRY_VERIFY(!window->ReminderLink().IsLinked());
        source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(linkName(), ReminderLink::Topic, {ReminderLink::Item}));
        // Linked again by its own tries.
        QTRY_VERIFY_WITH_TIMEOUT(window->ReminderLink().IsLinked(), 30000);

        window->close();
        // Closing the window must end its tries to link as well as the link itself, and the source
        // must see its one listener go.
        QVERIFY(!window->ReminderLink().IsRetrying());
        QVERIFY(!window->ReminderLink().IsLinked());
        QTRY_COMPARE(source->LinkCount(), 0);
    }

    // Every station's day book and Brinomel write the file: the save of an appointment that another
    // one stored since the frame was filled asks first, and "Yes" goes over that save alone.
    void anotherStationsSaveIsAskedAbout_data()
    {
        QTest::addColumn<bool>("olderFile");
        QTest::newRow("current file") << false;
        QTest::newRow("file from before the version column") << true;
    }
    void anotherStationsSaveIsAskedAbout()
    {
        QFETCH(bool, olderFile);
        qint64 id = 0;
        if (olderFile) {
            // The open adds the version column and its triggers to a file that has none.
            dbAppointments.reset();
            const QString path = folder->file(u"Apprem.MDB"_s);
            QVERIFY(QFile::remove(path));
            auto older = Database::Create(path);
            older->Execute(u"CREATE TABLE appointments (app_id INTEGER PRIMARY KEY AUTOINCREMENT, app_subject TEXT, "
                           "app_type INTEGER, app_date TEXT, app_time TEXT, app_notes TEXT, app_notify INTEGER)"_s);
            older->Execute(u"INSERT INTO appointments (app_subject, app_type, app_date, app_time, app_notify) "
                           "VALUES ('Αρχικό', 0, ?, '16:00:00', 15)"_s,
                           {AppointmentTime::DateText(kToday)});
            id = older->LastInsertId();
            older->Execute(u"PRAGMA user_version = 4"_s);
            // Closed so that OpenAppointmentsDatabase alone opens the file and brings its table up
            // to date.
            older.reset();
            OpenAppointmentsDatabase();
            QVERIFY(dbAppointments->FieldExists(u"appointments"_s, u"row_version"_s));
        } else {
            id = addAppointment(kToday, QTime(16, 0), 15, 0, u"Αρχικό"_s);
        }
        // A second connection to the same file stands for the other station, so its writes do not
        // pass through the window's own connection.
        auto other = Database::Open(dbAppointments->Path());
        open();
        selectRow(16);
        action("btnEdit")->trigger();
        auto* subject = child<QLineEdit>("txtSubject");
        subject->setText(u"Δικό μου"_s);
        // Comes after the edit has begun: the frame was filled from the row as it stood before,
        // which is what makes the coming save a conflict.
        saveAtAnotherStation(*other, id, u"Του Β"_s);

        // "No": nothing is written, and the frame shows what is stored.
        messages->expect(MsgResult::No);
        child<QPushButton>("cmdSave")->click();
        // Exactly one question was asked for the one conflict.
        QCOMPARE(messages->count(), 1);
        QVERIFY(messages->lastText().startsWith(u"Τα στοιχεία άλλαξαν από άλλο σταθμό εργασίας"_s));
        QCOMPARE(storedSubject(id), u"Του Β"_s);
        QVERIFY(!window->IsEditing());
        QCOMPARE(subject->text(), u"Του Β"_s);

        // "Yes" while the other station saves once more: asked again, not overwritten.
        action("btnEdit")->trigger();
        subject->setText(u"Δικό μου"_s);
        // The second edit started from "Του Β", so this save makes it out of date again.
        saveAtAnotherStation(*other, id, u"Ξανά του Β"_s);
        QStringList storedWhenAsked;
        // Runs while the question is on show, before its answer takes effect. At the first
        // question the other station saves a third time, so the "Yes" just being given no longer
        // covers what is stored and a second question has to come.
        messages->onShow([&](const MsgRequest&) {
            storedWhenAsked << storedSubject(id);
            if (storedWhenAsked.size() == 1)
                saveAtAnotherStation(*other, id, u"Τρίτη του Β"_s);
        });
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Yes);
        child<QPushButton>("cmdSave")->click();
        // What was stored at each question shows that nothing was overwritten in between; only
        // after the second "Yes" does the user's subject stand.
        QCOMPARE(storedWhenAsked, (QStringList{u"Ξανά του Β"_s, u"Τρίτη του Β"_s}));
        QCOMPARE(storedSubject(id), u"Δικό μου"_s);
        QVERIFY(!window->IsEditing());
    }

    // The save of an appointment deleted at another station does not make it again under a new id:
    // the frame keeps what was typed.
    void anAppointmentDeletedElsewhereIsNotMadeAgain()
    {
        const qint64 id = addAppointment(kToday, QTime(16, 0));
        open();
        selectRow(16);
        action("btnEdit")->trigger();
        child<QLineEdit>("txtSubject")->setText(u"Δικό μου"_s);
        // The delete goes through a connection of its own, after the frame was filled, so the
        // window still holds the id of a row that has gone.
        Database::Open(dbAppointments->Path())->Execute(u"DELETE FROM appointments WHERE app_id = ?"_s, {id});
        messages->expect(MsgResult::Ok);
        child<QPushButton>("cmdSave")->click();
        QCOMPARE(messages->lastText(), u"Η εγγραφή έχει διαγραφεί από άλλο σταθμό εργασίας και δεν αποθηκεύτηκε."_s);
        // A save that fell back to an insert would make this 1.
        QCOMPARE(appointmentCount(), 0);
        // The frame stays open with the typed text, so the user's work is not lost with the row.
        QVERIFY(window->IsEditing());
        QCOMPARE(child<QLineEdit>("txtSubject")->text(), u"Δικό μου"_s);
    }

    // The save writes the alarm box; when Brinomel switches off the alarm being edited, the box
    // follows unless the user chose an alarm himself.
    void anAlarmSwitchedOffDuringTheEditIsNotRungAgain()
    {
        auto source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(linkName(), ReminderLink::Topic, {ReminderLink::Item}));
        const qint64 id = addAppointment(kToday, QTime(16, 0), 15);
        open();
        // Waits until the window is linked, otherwise the signal further down would have no
        // listener.
        QTRY_COMPARE(source->LinkCount(), 1);
        selectRow(16);
        action("btnEdit")->trigger();
        child<QLineEdit>("txtSubject")->setText(u"Νέο θέμα"_s);
        dbAppointments->Execute(u"UPDATE appointments SET app_notify = 0 WHERE app_id = ?"_s, {id});
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(child<QComboBox>("cmbAlarm")->currentText(), u"Ποτέ"_s);
        // No answer is queued, so a question here would fail the test: the frame has already taken
        // over the switch-off, and the save does not count it as another station's change.
        child<QPushButton>("cmdSave")->click();
        QCOMPARE(dbAppointments->Scalar(u"SELECT app_notify FROM appointments"_s).toInt(), 0);
        QCOMPARE(dbAppointments->Scalar(u"SELECT app_subject FROM appointments"_s).toString(), u"Νέο θέμα"_s);

        dbAppointments->Execute(u"UPDATE appointments SET app_notify = 20"_s);
        QSignalSpy loaded(window.data(), &AppointmentListWindow::DayLoaded);
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(loaded.size(), 1);
        // Leaves the row and comes back, so the frame is filled afresh with the 20 minutes just
        // stored.
        selectRow(15);
        selectRow(16);
        action("btnEdit")->trigger();
        auto* alarm = child<QComboBox>("cmbAlarm");
        QCOMPARE(alarm->currentText(), u"20 λεπτά"_s);
        alarm->setCurrentIndex(6);
        // Setting the index from code does not emit activated, which Qt sends only for a user's
        // choice. The test sends it itself so that the window takes entry 6, one hour, as chosen
        // by hand.
        emit alarm->activated(6);
        dbAppointments->Execute(u"UPDATE appointments SET app_notify = 0"_s);
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        // Gives a wrong change of the box time to appear before checking that it did not.
        QTest::qWait(150);
        QCOMPARE(alarm->currentText(), u"1 ώρα"_s);
        // The frame does not show the switch-off: it is asked about like any other station's write.
        messages->expect(MsgResult::Yes);
        child<QPushButton>("cmdSave")->click();
        QCOMPARE(messages->count(), 1);
        // After the "Yes" the user's 60 minutes replace the 0 that Brinomel had stored.
        QCOMPARE(dbAppointments->Scalar(u"SELECT app_notify FROM appointments"_s).toInt(), 60);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below it
// for the test to link.
QTEST_MAIN(tst_Appointments)
#include "tst_appointments.moc"
