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

class tst_KeyChordWatcher : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeKeys> keys;
    std::unique_ptr<KeyChordWatcher> kbrd;
    std::unique_ptr<QSignalSpy> spy;
    QDateTime clock;

    // Lets the watcher see each new minute before the next.
    void passMinutes(int minutes)
    {
        for (int i = 0; i < minutes; ++i) {
            clock = clock.addSecs(60);
            QTest::qWait(40);
        }
    }
    // Presses and lets go of the chord, and waits for the pause after the toggle to end.
    void pressChord()
    {
        const qsizetype before = spy->count();
        keys->holdChord();
        QTRY_COMPARE_WITH_TIMEOUT(spy->count(), before + 1, 1000);
        keys->down.clear();
        QTest::qWait(600);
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
        QTest::qWait(200);
        QCOMPARE(spy->count(), 0);
    }

    void onePressTogglesOnceHoldingTogglesAgain()
    {
        kbrd->Initialize();
        pressChord();
        QCOMPARE(spy->count(), 1);
        QVERIFY(lastState());

        keys->holdChord();
        QTest::qWait(2000);
        keys->down.clear();
        // A toggle at once, then one after each pause of half a second.
        QVERIFY2(spy->count() >= 1 + 3 && spy->count() <= 1 + 5, qPrintable(QString::number(spy->count())));
    }

    void idleTenMinutesSwitchesOff()
    {
        kbrd->Initialize();
        pressChord();
        passMinutes(9);
        QCOMPARE(spy->count(), 1);
        passMinutes(1);
        QTRY_COMPARE(spy->count(), 2);
        QVERIFY(!lastState());
    }

    void heldKeyKeepsItOn()
    {
        kbrd->Initialize();
        pressChord();
        keys->down = {Qt::Key_A};
        passMinutes(15);
        QCOMPARE(spy->count(), 1);
    }

    void mouseMoveRestartsTheWait()
    {
        kbrd->Initialize();
        pressChord();
        passMinutes(9);
        keys->cursor += QPoint(1, 0);
        QTest::qWait(40);
        passMinutes(9);
        QCOMPARE(spy->count(), 1);
        passMinutes(1);
        QTRY_COMPARE(spy->count(), 2);
    }

    void chordWhileOnSwitchesOffAndStopsTheWatch()
    {
        kbrd->Initialize();
        pressChord();
        pressChord();
        QCOMPARE(spy->count(), 2);
        QVERIFY(!lastState());
        passMinutes(12);
        QCOMPARE(spy->count(), 2);
    }
};

QTEST_MAIN(tst_KeyChordWatcher)
#include "tst_keychordwatcher.moc"
