/*
 * Drives the alarm window through the real main window, checker and database. The Brinomel struct
 * joins them to a second ProgramLink that plays the listening program, and its checker stays
 * paused so that an alarm comes only when a test calls check() or Tick(). A test adds a row, sets
 * the hour, runs a check, and then looks at the open window, the stored notice and what was heard
 * over the link. The cases run from placing and text layout through closing, hiding and exit to
 * dragging and the window that stands in for a tray icon.
 */
#include "ReminderFixture.h"
#include "reminder/AlarmWindow.h"
#include "reminder/MainWindow.h"
#include "platform/network/ProgramLink.h"
#include "support/ScriptedMessages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using reminder::AlarmWindow;
using reminder::MainWindow;

// Brinomel's main window over a fresh appointment database, with Orvalis's side of the link.
struct Brinomel
{
    // The order matters: source must listen before orvalis connects, since a client reaches only
    // an address that is already served. The window works on the fixture's database and on source
    // by reference, so both must outlive it.
    Brinomel()
    {
        source.Listen(linkDir.filePath(u"Brinomel"_s), ReminderLink::Topic, {ReminderLink::Item});
        window = std::make_unique<MainWindow>(*f.db, source);
        // The tests tick the checker themselves, at the hours they set.
        window->Checker().SetPaused(true);
        orvalis.Connect(linkDir.filePath(u"Brinomel"_s), ReminderLink::Topic, ReminderLink::Item);
    }
    // The window goes first, while the database and the links it uses still exist. Closed alarms
    // are deleted through the event queue, so the pending deletions are run here instead of being
    // left over for the next test.
    ~Brinomel()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives null when no alarm is open, so a test verifies the pointer before it uses it.
    AlarmWindow* alarm() const
    {
        const auto open = window->OpenAlarms();
        return open.isEmpty() ? nullptr : open.first();
    }
    AlarmWindow* check()
    {
        window->Checker().CheckAppointments();
        return alarm();
    }
    // Runs the event loop until source has seen the client. A test that counts messages waits for
    // this first, as a change sent before the link stands would reach nobody.
    bool linked()
    {
        return QTest::qWaitFor([this] { return source.LinkCount() == 1; }, TestWaitMillis);
    }
    QAction* menu(const QString& name) const { return window->FileMenu()->findChild<QAction*>(name); }
    // Moves 09:00:10 to 09:01:10, so the minute number changes and Tick() makes a real check. The
    // pause stops only the timer; a Tick() called by hand still works.
    void nextMinute()
    {
        f.at(f.clock.time().addSecs(60));
        window->Checker().Tick();
    }
    void clickClose(AlarmWindow* w) { w->findChild<QToolButton*>(u"imgClose"_s)->click(); }

    ReminderFixture f;
    QTemporaryDir linkDir;
    ProgramLink source;
    ProgramLink orvalis;
    std::unique_ptr<MainWindow> window;
    // Member initialisers run before the constructor's body, so the spy is already attached when
    // orvalis connects and no early change is missed.
    QSignalSpy heard{&orvalis, &ProgramLink::Changed};   // what Orvalis hears over the link
};

class tst_AlarmWindow : public QObject
{
    Q_OBJECT

private:
    // Sends one mouse event straight to the handle, without the window system. The local point is
    // worked out anew from the global one each time, because the window may have moved under the
    // pointer since the last event.
    static void press(QWidget* handle, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                      const QPoint& global)
    {
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    }

private slots:
    void showsOnTopWithoutTakingTheFocusFromTheUsersWork()
    {
        Brinomel b;
        QWidget work;
        auto* edit = new QLineEdit(&work);
        work.show();
        work.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&work));
        edit->setFocus();
        // 08:00 less 5 minutes is 07:55, long past at the fixture's 09:00:10, so the first check
        // raises it. Most tests here use this row.
        b.f.add(b.f.today(), QTime(8, 0), 5);

        AlarmWindow* alarm = b.check();

        QVERIFY(alarm);
        QVERIFY(alarm->isVisible());
        const Qt::WindowFlags flags = alarm->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        // Qt::Tool is made of several bits that other window types share, so the whole type field
        // is compared; testing the flag alone would not settle the type.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(alarm->testAttribute(Qt::WA_ShowWithoutActivating));
        // The offscreen platform activates every window it shows, whatever the window asks; the
        // build also runs this test on an X display, where the alarm must leave the focus alone.
        if (QGuiApplication::platformName() == u"offscreen"_s)
            return;
        // Gives the window manager time to move the focus, if it is going to, before the focus is
        // looked at.
        QTest::qWait(100);
        QCOMPARE(QApplication::activeWindow(), &work);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    // Near the notification area, in the screen's free room: not over another program's menu bar
    // at the top left.
    void opensInTheCornerByTheNotificationArea()
    {
        Brinomel b;
        b.f.add(b.f.today(), QTime(8, 0), 5);
        AlarmWindow* alarm = b.check();
        QVERIFY(alarm);
        // availableGeometry() leaves out panels and task bars. The window must lie wholly inside
        // it, with its centre in the lower right quarter.
        const QRect room = alarm->screen()->availableGeometry();
        QVERIFY2(room.contains(alarm->geometry()), qPrintable(u"%1,%2"_s.arg(alarm->x()).arg(alarm->y())));
        QVERIFY(alarm->geometry().center().x() > room.center().x());
        QVERIFY(alarm->geometry().center().y() > room.center().y());
    }

    // Without a notification area the stand-in window takes the same corner, never the top of the
    // screen where another program's menu bar is; an alarm stands above it, its buttons in reach.
    void theStandInKeepsClearOfOtherProgramsMenus()
    {
        // TrayAvailable() hands out a reference to a function shared by the whole process, so a
        // copy is kept and put back. The guard is declared before Brinomel and thus runs after the
        // main window is gone; it also runs when a QVERIFY returns early.
        auto& available = MainWindow::TrayAvailable();
        const auto before = available;
        available = [] { return false; };
        auto restore = qScopeGuard([&] { available = before; });
        Brinomel b;
        // An alarm of the first check, shown with the splash, makes way for it.
        b.f.add(b.f.today(), QTime(8, 0), 5);
        AlarmWindow* alarm = b.check();
        QVERIFY(alarm);
        b.window->SplashDone();
        QWidget* standIn = b.window->StandIn();
        QVERIFY(standIn && standIn->isVisible());
        const QRect room = standIn->screen()->availableGeometry();
        const QRect placed = standIn->frameGeometry();
        QVERIFY2(room.contains(placed), qPrintable(u"%1,%2 %3x%4"_s.arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        QVERIFY(placed.left() > room.center().x());
        QVERIFY(placed.top() > room.center().y());
        QVERIFY(room.contains(alarm->geometry()));
        QVERIFY2(!alarm->geometry().intersects(standIn->frameGeometry()),
                 qPrintable(u"alarm at %1,%2 %3x%4, stand-in at %5,%6 %7x%8"_s.arg(alarm->x()).arg(alarm->y()).arg(alarm->width())
                                .arg(alarm->height()).arg(standIn->frameGeometry().x()).arg(standIn->frameGeometry().y())
                                .arg(standIn->frameGeometry().width()).arg(standIn->frameGeometry().height())));
    }

    // A desktop whose notification area comes after the program: the stand-in window goes and the
    // icon takes its place at the next look.
    void aNotificationAreaThatComesLaterIsTaken()
    {
        bool tray = false;
        auto& available = MainWindow::TrayAvailable();
        const auto before = available;
        // The lambda reads tray by reference, so flipping the flag later is all it takes to let a
        // notification area appear.
        available = [&tray] { return tray; };
        auto restore = qScopeGuard([&] { available = before; });
        Brinomel b;
        b.window->SplashDone();
        QVERIFY(!b.window->TrayIcon());
        QVERIFY(b.window->StandIn());
        // This look still finds no area and must not make an icon. The test calls it directly and
        // so depends on no timer.
        b.window->LookForTray();
        QVERIFY(!b.window->TrayIcon());
        tray = true;
        b.window->LookForTray();
        QVERIFY(b.window->TrayIcon());
        QVERIFY(!b.window->StandIn());
    }

    void showsTheHeadingTheDateAndWhatTheRowHolds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("subject");
        QTest::addColumn<QVariant>("notes");
        QTest::addColumn<QString>("title");
        QTest::newRow("reminder") << 0 << QVariant(u"Κλήση στον πελάτη"_s) << QVariant(u"Για το διαμέρισμα"_s) << "Υπενθύμιση";
        // The empty variants are stored as NULL. toString() of an empty variant is an empty
        // string, so both labels must be blank.
        QTest::newRow("appointment without texts") << 1 << QVariant() << QVariant() << "Ραντεβού";
        QTest::newRow("subject on two lines") << 0 << QVariant(u"Υπογραφή συμβολαίου με τον κ. Παπαδόπουλο\nστο γραφείο της Κηφισίας"_s)
                                              << QVariant(u"Να φέρει την ταυτότητα.\nΚλειδιά."_s) << "Υπενθύμιση";
    }
    void showsTheHeadingTheDateAndWhatTheRowHolds()
    {
        QFETCH(int, type);
        QFETCH(QVariant, subject);
        QFETCH(QVariant, notes);
        QFETCH(QString, title);
        Brinomel b;
        // 08:30:15 less 15 minutes gives 08:15, which is due at 09:00. The odd seconds show that
        // the date line carries them through from the row.
        b.f.add(b.f.today(), QTime(8, 30, 15), 15, type, subject, notes);
        AlarmWindow* alarm = b.check();
        QVERIFY(alarm);
        // The label reads the same for both types; only the window title follows app_type, with 0
        // for a reminder and 1 for an appointment.
        QCOMPARE(alarm->findChild<QLabel*>(u"lblType"_s)->text(), u"Υπενθύμιση"_s);
        QCOMPARE(alarm->windowTitle(), title);
        QCOMPARE(alarm->DateText(), reminder::AlarmDateText(b.f.today(), QTime(8, 30, 15)));
        const auto* lblSubject = alarm->findChild<QLabel*>(u"lblSubject"_s);
        const auto* lblNotes = alarm->findChild<QLabel*>(u"lblNotes"_s);
        QCOMPARE(lblSubject->text(), subject.toString());
        QCOMPARE(lblNotes->text(), notes.toString());
        // Every line of the subject is seen whole, above the notes.
        const QRect wrapped = lblSubject->fontMetrics().boundingRect(QRect(0, 0, lblSubject->width(), alarm->height()),
                                                                     Qt::TextWordWrap, lblSubject->text());
        QVERIFY2(wrapped.height() <= lblSubject->height(), qPrintable(QString::number(lblSubject->height())));
        // bottom() is the last row of pixels inside the rectangle, so a larger y means that the
        // labels may touch but never overlap.
        QVERIFY(lblNotes->y() > lblSubject->geometry().bottom());
        QVERIFY(lblNotes->geometry().bottom() < alarm->height());
    }

    // A subject of more lines than its room shows a mark that more follows, and the whole in its tip.
    void aSubjectOfManyLinesLeavesTheNotesHalfTheRoom_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        // Three lines must fit uncut; ten and thirty must both be shortened, to the same limits.
        QTest::newRow("three") << 3 << false;
        QTest::newRow("ten") << 10 << true;
        QTest::newRow("thirty") << 30 << true;
    }
    void aSubjectOfManyLinesLeavesTheNotesHalfTheRoom()
    {
        QFETCH(int, lines);
        QFETCH(bool, cut);
        Brinomel b;
        QStringList subject;
        for (int n = 1; n <= lines; ++n)
            subject << u"Γραμμή %1"_s.arg(n);
        b.f.add(b.f.today(), QTime(8, 30), 15, 0, subject.join(u'\n'), u"Σημειώσεις"_s);
        AlarmWindow* alarm = b.check();
        QVERIFY(alarm);
        const auto* lblSubject = alarm->findChild<QLabel*>(u"lblSubject"_s);
        const auto* lblNotes = alarm->findChild<QLabel*>(u"lblNotes"_s);
        // Guards against the opposite mistake: a subject squeezed to one or two lines to make room
        // for the notes.
        QVERIFY(lblSubject->height() > 2 * lblSubject->fontMetrics().lineSpacing());
        QVERIFY(lblNotes->y() > lblSubject->geometry().bottom());
        // The notes get at least as much height as the subject, however many lines the subject
        // has.
        QVERIFY(lblNotes->height() >= lblSubject->height());
        // What shows fits its room, and ends with the mark only when something was left out.
        QVERIFY(lblSubject->heightForWidth(lblSubject->width()) <= lblSubject->height());
        QCOMPARE(lblSubject->text().endsWith(u'…'), cut);
        QCOMPARE(lblSubject->toolTip(), cut ? subject.join(u'\n') : QString());
        // A cut subject must still begin with its first three lines unchanged; one that fits is
        // shown as stored and has no tip.
        if (cut)
            QVERIFY(lblSubject->text().startsWith(subject.mid(0, 3).join(u'\n')));
        else
            QCOMPARE(lblSubject->text(), subject.join(u'\n'));
    }

    void closingSwitchesTheReminderOffAndTellsOrvalis_data()
    {
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::addColumn<bool>("movedMeanwhile");
        QTest::newRow("the appointment is there") << false << false;
        QTest::newRow("deleted in Orvalis meanwhile") << true << false;
        QTest::newRow("moved in Orvalis meanwhile, with a new notice") << false << true;
    }
    void closingSwitchesTheReminderOffAndTellsOrvalis()
    {
        QFETCH(bool, deletedMeanwhile);
        QFETCH(bool, movedMeanwhile);
        Brinomel b;
        // The first row rings at 07:55 and is due. The second would ring at 22:55; it is there to
        // show that closing one alarm leaves other rows alone.
        const qint64 id = b.f.add(b.f.today(), QTime(8, 0), 5);
        const qint64 other = b.f.add(b.f.today(), QTime(23, 0), 5);
        QVERIFY(b.linked());
        // A QPointer turns null when its window is deleted, which is how the test later sees that
        // closing also frees the window.
        QPointer<AlarmWindow> alarm = b.check();
        QVERIFY(alarm);
        QVERIFY(b.menu(u"mnHideAll"_s)->isEnabled());
        // A station's own connection to the file, as Orvalis's day book writes it.
        auto station = Database::Open(b.f.folder.file(u"Apprem.MDB"_s));
        if (deletedMeanwhile)
            station->Execute(u"DELETE FROM appointments WHERE app_id = ?"_s, {id});
        // The alarm on screen now belongs to an older state of the row. Closing it must not wipe
        // out the new notice of 30 minutes.
        if (movedMeanwhile)
            station->Execute(u"UPDATE appointments SET app_time = '11:00:00', app_notify = 30 WHERE app_id = ?"_s, {id});

        b.clickClose(alarm);

        // The link delivers through the event loop, hence the waiting compare. Two changes arrive,
        // the word UPDATE and then an empty value, and they come even when the row was deleted or
        // moved meanwhile.
        QTRY_COMPARE(b.heard.size(), 2);
        QCOMPARE(b.heard.at(0).at(0).toString(), u"UPDATE"_s);
        QCOMPARE(b.heard.at(1).at(0).toString(), QString());
        QVERIFY(b.window->OpenAlarms().isEmpty());
        QVERIFY(!b.menu(u"mnShowAll"_s)->isEnabled());
        QVERIFY(!b.menu(u"mnHideAll"_s)->isEnabled());
        // Deferred deletions wait in the queue until they are asked for, so they are run here
        // before the pointer is tested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alarm);
        // A deleted appointment must stay deleted: switching off may change a row but never bring
        // one back.
        QCOMPARE(b.f.db->Scalar(u"SELECT count(*) FROM appointments WHERE app_id = ?"_s, {id}).toInt(),
                 deletedMeanwhile ? 0 : 1);
        if (!deletedMeanwhile)
            QCOMPARE(b.f.notify(id), movedMeanwhile ? 30 : 0);
        QCOMPARE(b.f.notify(other), 5);
    }

    void aSwitchOffTheDatabaseRefusesKeepsTheWindowWithAMessage()
    {
        Brinomel b;
        const qint64 id = b.f.add(b.f.today(), QTime(8, 0), 5);
        QVERIFY(b.linked());
        AlarmWindow* alarm = b.check();
        QVERIFY(alarm);
        // Orvalis is writing the same file and holds its lock.
        auto orvalisDb = Database::Open(b.f.folder.file(u"Apprem.MDB"_s));
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, so the
        // switch-off on the other connection is refused. The short timeout below makes that
        // refusal come after 20 ms.
        orvalisDb->Execute(u"BEGIN IMMEDIATE"_s);
        b.f.db->SetBusyTimeout(20);
        ScriptedMessages msgs;
        // The expected message and its answer must be in place before the click, because the error
        // is shown while the click is being handled.
        msgs.expect(MsgResult::Ok);

        b.clickClose(alarm);

        QCOMPARE(msgs.count(), 1);
        // 5 is SQLite's code for a busy database, which shows that the lock caused the failure and
        // nothing else did.
        QVERIFY2(msgs.lastText().startsWith(u"Σφάλμα: 5"_s), qPrintable(msgs.lastText()));
        QCOMPARE(b.window->OpenAlarms(), QList<AlarmWindow*>{alarm});
        QVERIFY(alarm->isVisible());
        // Lets a message that was sent by mistake arrive, so that a count of zero means something.
        // Nobody may be told of a change that was not stored.
        QTest::qWait(20);
        QCOMPARE(b.heard.size(), 0);

        // Once the lock is gone, the same window can be closed with a second click: the failed try
        // left it fully usable.
        orvalisDb->Execute(u"ROLLBACK"_s);
        b.clickClose(alarm);
        QCOMPARE(b.f.notify(id), 0);
        QVERIFY(b.window->OpenAlarms().isEmpty());
        QTRY_COMPARE(b.heard.size(), 2);
    }

    void oneAlarmAtATimeEvenWhenItIsHidden()
    {
        Brinomel b;
        const qint64 first = b.f.add(b.f.today(), QTime(8, 0), 5);
        const qint64 second = b.f.add(b.f.today(), QTime(8, 10), 5);
        // Both rows are due at 09:00, with alarms at 07:55 and 08:05, yet only the first may open
        // a window.
        b.window->Checker().Tick();
        QCOMPARE(b.window->OpenAlarms().size(), 1);
        QCOMPARE(b.alarm()->AppId(), first);

        b.window->IconActivated(QSystemTrayIcon::DoubleClick);
        // Hiding is not closing. The hidden alarm still counts as open, so the check at 09:01 must
        // neither add the second alarm nor replace the first.
        QVERIFY(b.alarm()->isHidden());
        b.nextMinute();
        QCOMPARE(b.window->OpenAlarms().size(), 1);
        QCOMPARE(b.alarm()->AppId(), first);

        b.clickClose(b.alarm());
        // Closing does not itself bring up the next alarm; the second row waits for the check of
        // the following minute.
        QVERIFY(b.window->OpenAlarms().isEmpty());
        b.nextMinute();
        QCOMPARE(b.window->OpenAlarms().size(), 1);
        QCOMPARE(b.alarm()->AppId(), second);
        QCOMPARE(b.f.notify(first), 0);
    }

    void anAppointmentMovedWhileItsAlarmIsOpenGetsAFreshWindow()
    {
        Brinomel b;
        const qint64 id = b.f.add(b.f.today(), QTime(8, 0), 5);
        b.window->Checker().Tick();
        QVERIFY(b.alarm());
        const QString before = b.alarm()->DateText();
        // The alarm time moves from 07:55 to 08:25. Both are past, so the row is due before and
        // after the change and only the window's text is out of date.
        b.f.db->Execute(u"UPDATE appointments SET app_time = ? WHERE app_id = ?"_s,
                        {AppointmentTime::TimeText(QTime(8, 30)), id});

        b.nextMinute();
        // The change takes two checks: the first closes the outdated window without switching the
        // notice off, and the second raises the row again with its new time.
        QVERIFY(b.window->OpenAlarms().isEmpty());
        QCOMPARE(b.f.notify(id), 5);
        b.nextMinute();
        QVERIFY(b.alarm());
        QVERIFY(b.alarm()->DateText() != before);
        QCOMPARE(b.alarm()->DateText(), reminder::AlarmDateText(b.f.today(), QTime(8, 30)));
    }

    void theMenuHidesShowsAndPauses()
    {
        Brinomel b;
        QVERIFY(!b.menu(u"mnShowAll"_s)->isEnabled());
        QVERIFY(!b.menu(u"mnHideAll"_s)->isEnabled());
        b.window->IconActivated(QSystemTrayIcon::DoubleClick);   // nothing open: nothing happens
        b.f.add(b.f.today(), QTime(8, 0), 5);
        AlarmWindow* alarm = b.check();
        QVERIFY(b.menu(u"mnShowAll"_s)->isEnabled());

        // Minimising leaves the window both hidden and marked as minimised, so mnShowAll has to
        // undo both to bring it back.
        alarm->findChild<QToolButton*>(u"imgMinimize"_s)->click();
        QVERIFY(alarm->isHidden());
        QVERIFY(alarm->isMinimized());
        b.menu(u"mnShowAll"_s)->trigger();
        QVERIFY(alarm->isVisible());
        QVERIFY(!alarm->isMinimized());
        b.menu(u"mnHideAll"_s)->trigger();
        QVERIFY(alarm->isHidden());

        // Brinomel pauses the checker when it is built, so the timer is started first; otherwise
        // the menu's pause would have nothing to stop.
        b.window->Checker().SetPaused(false);
        QAction* pause = b.menu(u"mnState"_s);
        pause->trigger();
        QVERIFY(pause->isChecked());
        QVERIFY(!b.window->Checker().IsTimerEnabled());
        pause->trigger();
        QVERIFY(!pause->isChecked());
        QVERIFY(b.window->Checker().IsTimerEnabled());
    }

    // Exit differs from the close button: the windows go, but the notice stays at 5 and nothing is
    // sent, so the alarm can ring again at the next start. The alarm is hidden first, to show that
    // exit reaches hidden windows too.
    void exitClosesTheAlarmsAndLeavesTheirRemindersOn()
    {
        Brinomel b;
        const qint64 id = b.f.add(b.f.today(), QTime(8, 0), 5);
        QVERIFY(b.linked());
        QPointer<AlarmWindow> alarm = b.check();
        QVERIFY(alarm);
        b.menu(u"mnHideAll"_s)->trigger();

        b.menu(u"mnExit"_s)->trigger();

        QVERIFY(b.window->OpenAlarms().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alarm);
        QCOMPARE(b.f.notify(id), 5);
        QVERIFY(!b.window->Checker().IsTimerEnabled());
        QTest::qWait(20);
        QCOMPARE(b.heard.size(), 0);
    }

    void dragsWithTheLeftButtonAlone_data()
    {
        // The handles are object names, looked up in the window. The buttons travel as int because
        // the last row needs two of them combined.
        QTest::addColumn<QString>("handle");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("moves");
        QTest::newRow("background, left") << "lblMove" << int(Qt::LeftButton) << true;
        QTest::newRow("button strip, left") << "picButtons" << int(Qt::LeftButton) << true;
        QTest::newRow("right") << "lblMove" << int(Qt::RightButton) << false;
        QTest::newRow("left and right") << "lblMove" << int(Qt::LeftButton | Qt::RightButton) << false;
    }
    void dragsWithTheLeftButtonAlone()
    {
        QFETCH(QString, handle);
        QFETCH(int, buttons);
        QFETCH(bool, moves);
        // Dragging needs neither main window nor link, so the alarm is built alone over a checker.
        ReminderFixture f;
        reminder::AppointmentChecker checker(*f.db);
        AlarmWindow alarm(checker);
        alarm.move(100, 100);
        alarm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alarm));
        auto* widget = alarm.findChild<QWidget*>(handle);
        const QPoint start = widget->mapToGlobal(QPoint(5, 5));
        const auto pressed = Qt::MouseButtons(buttons);
        // An event names the one button that changed and, apart from it, all that are held. With
        // both held the press still names the left one, so looking at that alone would wrongly
        // start a drag.
        const Qt::MouseButton button = pressed.testFlag(Qt::LeftButton) ? Qt::LeftButton : Qt::RightButton;
        // Read after the window is exposed, because a window manager may have put it elsewhere
        // than at 100,100.
        const QPoint before = alarm.pos();
        press(widget, QEvent::MouseButtonPress, button, pressed, start);
        // A move names no button as changed; only the held ones tell a drag from a plain move. The
        // release that follows lists none as held.
        press(widget, QEvent::MouseMove, Qt::NoButton, pressed, start + QPoint(30, 20));
        press(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, start + QPoint(30, 20));
        QCOMPARE(alarm.pos(), moves ? before + QPoint(30, 20) : before);
    }

    void withoutANotificationAreaASmallWindowOffersTheMenu()
    {
        // Uses the desktop's real answer instead of a replaced TrayAvailable(), so it can run only
        // where there is no notification area.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a notification area");
        Brinomel b;
        b.window->show();
        b.window->SplashDone();
        QVERIFY(b.window->isHidden());
        QWidget* standIn = b.window->StandIn();
        QVERIFY(standIn && standIn->isVisible());
        QStringList offered;
        // Each button carries one of the menu's own actions, so its object name tells which entry
        // it offers. There is no button for mnHideAll.
        for (auto* button : standIn->findChildren<QToolButton*>())
            offered << button->defaultAction()->objectName();
        QCOMPARE(offered, (QStringList{u"mnState"_s, u"mnShowAll"_s, u"mnExit"_s}));
    }
};

QTEST_MAIN(tst_AlarmWindow)
#include "tst_alarmwindow.moc"
