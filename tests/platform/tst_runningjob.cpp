#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A window that owns what a job uses, as a list window owns its list.
QWidget* ownerWindow()
{
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    CloseAfterJobs(w);
    w->show();
    return w;
}

} // namespace

class tst_RunningJob : public QObject
{
    Q_OBJECT

private slots:
    void aWindowClosedDuringJobsGoesAfterTheLast()
    {
        QPointer<QWidget> w = ownerWindow();
        {
            const RunningJob outer;
            {
                const RunningJob inner;
                QVERIFY(!w->close());
                QVERIFY(w->isVisible());
            }
            QTest::qWait(20);
            QVERIFY(w);
            QVERIFY(RunningJob::Any());
        }
        QVERIFY(!RunningJob::Any());
        // Not inside the job's own frames: right after them.
        QVERIFY(w);
        QTRY_VERIFY(!w);
    }

    void withoutAJobAWindowClosesAtOnce()
    {
        QPointer<QWidget> w = ownerWindow();
        QVERIFY(w->close());
        QTRY_VERIFY(!w);
    }

    // A window in the main window's area goes with its frame.
    void aListWindowGoesWithItsFrame()
    {
        QMdiArea area;
        area.show();
        QPointer<QWidget> w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        CloseAfterJobs(w);
        QPointer<QMdiSubWindow> frame = area.addSubWindow(w);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        {
            const RunningJob job;
            QVERIFY(!frame->close());
        }
        QTRY_VERIFY(!frame);
        QVERIFY(!w);
    }

    // A dialog shown after the job may run its loop on a frame of the window: the window waits for it.
    void aModalDialogUpHoldsTheCloseBack()
    {
        QPointer<QWidget> w = ownerWindow();
        QPointer<QDialog> dialog = new QDialog;
        bool stayedWhileUp = false;
        {
            const RunningJob job;
            QVERIFY(!w->close());
        }
        QTimer::singleShot(0, dialog, [&] {
            QTest::qWait(150);
            stayedWhileUp = !w.isNull();
            dialog->accept();
        });
        dialog->exec();
        QVERIFY(stayedWhileUp);
        QTRY_VERIFY(!w);
        delete dialog;
    }

    // A box belongs to no window: its window may be deleted while it is up (the splash at the end of
    // its time) without taking the box with it.
    void aBoxOutlivesTheWindowBehindIt()
    {
        QPointer<QWidget> behind = new QWidget;
        behind->setAttribute(Qt::WA_DeleteOnClose);
        behind->show();
        behind->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(behind));
        QPointer<QMessageBox> seen;
        QTimer::singleShot(0, behind, [&] {
            seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(seen);
            QCOMPARE(seen->parentWidget(), nullptr);
            behind->close();
            QTest::qWait(50);
            QVERIFY(!behind);
            QVERIFY(seen);
            seen->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(MsgBox(QStringLiteral("Συνέχεια;"), MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
    }
};

QTEST_MAIN(tst_RunningJob)
#include "tst_runningjob.moc"
