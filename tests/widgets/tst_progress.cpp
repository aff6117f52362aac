/*
 * The tests follow the single progress window that ShowProgress opens, UpdateProgress or
 * ProgressStepCancelled advances, and CloseProgress destroys. All of them reach it through
 * ProgressWindow(), so it is state shared by the whole process and each test ends by closing it.
 * Several tests check when pending events may run during a job, since that decides what a user can
 * do in the middle of one.
 */
#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_Progress : public QObject
{
    Q_OBJECT

    static QProgressBar* bar() { return ProgressWindow()->findChild<QProgressBar*>(QStringLiteral("prgBar")); }
    // Looked up afresh on each call, because the window may have been replaced; call these helpers
    // only while a window exists.
    static QLabel* label() { return ProgressWindow()->findChild<QLabel*>(QStringLiteral("lblCaption")); }
    static QPushButton* cancel() { return ProgressWindow()->findChild<QPushButton*>(QStringLiteral("cmdCancel")); }

private slots:
    void cleanup() { CloseProgress(); }

    void showsAsATopMostToolWindow()
    {
        // A variable is needed because ShowProgress takes the maximum by reference and may correct
        // it.
        int max = 10;
        ShowProgress(QStringLiteral("Εκτύπωση"), QStringLiteral("Σελίδα 1"), max, false);
        ProgressDialog* w = ProgressWindow();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->objectName(), QStringLiteral("frmProgress"));
        QVERIFY(w->windowFlags().testFlags(Qt::Tool | Qt::WindowStaysOnTopHint));
        QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(w->windowTitle(), QStringLiteral("Εκτύπωση"));
        QCOMPARE(label()->text(), QStringLiteral("Σελίδα 1"));
        QCOMPARE(bar()->value(), 0);
        QCOMPARE(bar()->maximum(), 10);
        QVERIFY(cancel()->isEnabled());
    }

    void zeroMaximumBecomesOneForTheCaller()
    {
        int max = 0;
        ShowProgress(QStringLiteral("t"), QStringLiteral("l"), max, true);
        // The correction reaches the caller, so later arithmetic with max does not work with 0.
        QCOMPARE(max, 1);
        QCOMPARE(bar()->maximum(), 1);
        // The last argument of ShowProgress switches the cancel button off: true here, false in
        // the test above.
        QVERIFY(!cancel()->isEnabled());
    }

    void updateIgnoresValuesOutOfRangeAndEmptyLabels()
    {
        int max = 3;
        ShowProgress(QStringLiteral("t"), QStringLiteral("first"), max, false);
        UpdateProgress(2, QStringLiteral("second"));
        QCOMPARE(bar()->value(), 2);
        QCOMPARE(label()->text(), QStringLiteral("second"));
        // 4 lies above the maximum of 3 and -1 below zero, so both are ignored, while 3 itself
        // still counts. The label left out keeps its old text.
        UpdateProgress(4);
        UpdateProgress(-1);
        QCOMPARE(bar()->value(), 2);
        QCOMPARE(label()->text(), QStringLiteral("second"));
        UpdateProgress(3);
        QCOMPARE(bar()->value(), 3);
    }

    void closeBoxRefusedCancelHidesCloseUnloads()
    {
        int max = 5;
        ShowProgress(QStringLiteral("t"), QStringLiteral("l"), max, false);
        // QPointer turns null once the dialog is deleted, which tells a hidden window from a
        // destroyed one.
        QPointer<ProgressDialog> w = ProgressWindow();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());

        QTest::mouseClick(cancel(), Qt::LeftButton);
        QVERIFY(w && !w->isVisible());
        // Cancel only hides the window; the job may still be running, so updates must go on
        // working.
        UpdateProgress(4, QStringLiteral("still going"));
        QCOMPARE(bar()->value(), 4);

        CloseProgress();
        // The dialog is gone as soon as CloseProgress returns, and a late update without a window
        // must do nothing.
        QVERIFY(!w);
        QVERIFY(!ProgressWindow());
        UpdateProgress(1);
    }

    // Inside a job's transaction only the window's own cancel may come in: another window's click is
    // dropped and a timer waits, so no command runs in the middle of the job.
    void aStepLetsInTheCancelAlone()
    {
        int max = 10;
        ShowProgress(QStringLiteral("t"), QStringLiteral("l"), max, false);
        QPushButton other(QStringLiteral("Άλλο"));
        other.show();
        int otherClicks = 0, ticks = 0;
        connect(&other, &QPushButton::clicked, this, [&] { ++otherClicks; });
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(0);
        // Both clicks are queued so that they happen while the step handles events, the foreign
        // one before the cancel.
        QMetaObject::invokeMethod(qApp, [&] { QTest::mouseClick(&other, Qt::LeftButton); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(qApp, [] { QTest::mouseClick(cancel(), Qt::LeftButton); }, Qt::QueuedConnection);
        QVERIFY(ProgressStepCancelled(1));
        QCOMPARE(otherClicks, 0);
        QCOMPARE(ticks, 0);
        QVERIFY(!ProgressWindow()->isVisible());
        // Between yields the bar moves without letting anything in.
        QVERIFY(ProgressStepCancelled(2));
        // The cancelled answer persists into later steps, and the hidden window's bar still
        // advances.
        QCOMPARE(bar()->value(), 2);

        // Outside the job, the program runs as before.
        QCoreApplication::processEvents();
        // The timer was held back, not lost: it fires as soon as events are processed normally.
        QVERIFY(ticks > 0);
        QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(otherClicks, 1);
        // A new job starts uncancelled.
        ShowProgress(QStringLiteral("t"), QStringLiteral("l"), max, false);
        QVERIFY(!ProgressStepCancelled(1));
    }

    void secondJobTakesOverTheWindow()
    {
        int first = 100;
        ShowProgress(QStringLiteral("first"), QStringLiteral("a"), first, false);
        UpdateProgress(50);
        ProgressDialog* w = ProgressWindow();
        int second = 7;
        ShowProgress(QStringLiteral("second"), QStringLiteral("b"), second, true);
        // The same dialog is reused, so its title, value and maximum must be reset: the bar falls
        // from 50 to 0.
        QCOMPARE(ProgressWindow(), w);
        QCOMPARE(w->windowTitle(), QStringLiteral("second"));
        QCOMPARE(bar()->value(), 0);
        QCOMPARE(bar()->maximum(), 7);
    }

    void updatesYieldAtMostEvery50ms()
    {
        int max = 1000;
        ShowProgress(QStringLiteral("t"), QStringLiteral("l"), max, false);
        int ran = 0;
        // This call runs only when events are processed, so ran shows whether an update yielded.
        QMetaObject::invokeMethod(qApp, [&] { ++ran; }, Qt::QueuedConnection);
        UpdateProgress(1);
        QCOMPARE(ran, 0);
        // qSleep handles no events itself, so after 60 ms the next update is past the 50 ms limit
        // and is the one that lets the call run.
        QTest::qSleep(60);
        UpdateProgress(2);
        QCOMPARE(ran, 1);
    }
};

QTEST_MAIN(tst_Progress)
#include "tst_progress.moc"
