#include "mainwindow/KeyChordWatcher.h"
#include "platform/desktop/AppServices.h"

#include <QSignalSpy>
#include <QTest>

namespace {
struct FakeKeys final : KeyStateSource
{
    QSet<int> down;
    QPoint cursor{5, 5};
    bool IsKeyDown(int key) const override { return down.contains(key); }
    bool AnyKeyDown() const override { return !down.isEmpty(); }
    QPoint CursorPos() const override { return cursor; }
    void holdChord() { down = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_F12}; }
};
}

// The watcher's timers are stepped by hand: the test never runs the event loop, so they never fire
// by themselves, and a loaded machine can not make a step late or leave one out.
class tst_KeyChordWatcher : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeKeys> keys;
    std::unique_ptr<KeyChordWatcher> kbrd;
    std::unique_ptr<QSignalSpy> spy;
    QDateTime clock;

    QTimer* timer(const char* name) const { return kbrd->findChild<QTimer*>(QLatin1StringView(name)); }
    // What the timer's next timeout does; nothing while it is stopped, as a real one.
    void tick(const char* name)
    {
        QTimer* t = timer(name);
        QVERIFY(t);
        if (t->isActive())
            QMetaObject::invokeMethod(t, "timeout");
    }
    // The idle watch's look at each new minute.
    void passMinutes(int minutes)
    {
        for (int i = 0; i < minutes; ++i) {
            clock = clock.addSecs(60);
            tick("KBStateTimer");
        }
    }
    // Presses the chord until it toggles, lets go, and lets the pause after the toggle end.
    void pressChord()
    {
        const qsizetype before = spy->count();
        keys->holdChord();
        tick("KBTimer");
        QCOMPARE(spy->count(), before + 1);
        keys->down.clear();
        // The idle watch's first look, in the pause.
        tick("KBStateTimer");
        tick("DelayTimer");
    }
    bool lastState() const { return spy->last().at(0).toBool(); }

private slots:
    void init()
    {
        clock = QDateTime(QDate(2024, 3, 5), QTime(10, 30));
        SetClock([this] { return clock; });
        keys = std::make_shared<FakeKeys>();
        kbrd = std::make_unique<KeyChordWatcher>(nullptr, keys);
        spy = std::make_unique<QSignalSpy>(kbrd.get(), &KeyChordWatcher::ShowHiddenChanged);
    }
    void cleanup()
    {
        spy.reset();
        kbrd.reset();
        SetClock({});
    }

    void appKeyStateFollowsTheKeys()
    {
        AppKeyState state;
        QWidget target;
        QTest::keyPress(&target, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
        for (int key : KeyChordWatcher::ChordKeys)
            QVERIFY(state.IsKeyDown(key));
        QTest::keyRelease(&target, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!state.AnyKeyDown());
        QTest::keyPress(&target, Qt::Key_A);
        QVERIFY(state.AnyKeyDown());
        // Let go in another program: the release never comes.
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivate);
        QVERIFY(!state.AnyKeyDown());
    }

    void chordDoesNothingBeforeInitialize()
    {
        keys->holdChord();
        QVERIFY(!timer("KBTimer")->isActive());
        tick("KBTimer");
        QCOMPARE(spy->count(), 0);
    }

    void onePressTogglesOnceHoldingTogglesAgain()
    {
        kbrd->Initialize();
        // The chord is looked for every 50 ms, and a toggle is followed by a pause of half a second.
        QCOMPARE(timer("KBTimer")->interval(), 50);
        QCOMPARE(timer("DelayTimer")->interval(), 500);
        pressChord();
        QCOMPARE(spy->count(), 1);
        QVERIFY(lastState());

        // Held: nothing during the pause, a toggle after each one.
        keys->holdChord();
        for (int pause = 0; pause < 3; ++pause) {
            tick("KBTimer");
            tick("KBTimer");
            QCOMPARE(spy->count(), 1 + pause + 1);
            QVERIFY(!timer("KBTimer")->isActive());
            tick("DelayTimer");
        }
        QCOMPARE(spy->count(), 4);
    }

    void idleTenMinutesSwitchesOff()
    {
        kbrd->Initialize();
        pressChord();
        passMinutes(9);
        QCOMPARE(spy->count(), 1);
        passMinutes(1);
        tick("KBStateTimer");
        QCOMPARE(spy->count(), 2);
        QVERIFY(!lastState());
        QVERIFY(!timer("KBStateTimer")->isActive());
    }

    void heldKeyKeepsItOn()
    {
        kbrd->Initialize();
        pressChord();
        keys->down = {Qt::Key_A};
        passMinutes(15);
        tick("KBStateTimer");
        QCOMPARE(spy->count(), 1);
    }

    void mouseMoveRestartsTheWait()
    {
        kbrd->Initialize();
        pressChord();
        passMinutes(9);
        keys->cursor += QPoint(1, 0);
        tick("KBStateTimer");
        passMinutes(9);
        tick("KBStateTimer");
        QCOMPARE(spy->count(), 1);
        passMinutes(1);
        tick("KBStateTimer");
        QCOMPARE(spy->count(), 2);
    }

    void chordWhileOnSwitchesOffAndStopsTheWatch()
    {
        kbrd->Initialize();
        pressChord();
        pressChord();
        QCOMPARE(spy->count(), 2);
        QVERIFY(!lastState());
        QVERIFY(!timer("KBStateTimer")->isActive());
        passMinutes(12);
        QCOMPARE(spy->count(), 2);
    }
};

QTEST_MAIN(tst_KeyChordWatcher)
#include "tst_keychordwatcher.moc"
