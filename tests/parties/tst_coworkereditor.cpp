/*
 * Works the coworker editor as a user would and checks what reaches the coworkers table. Edit
 * returns when its dialog has closed, so each test first hands OnDialog a function that finds the
 * widgets by object name, types and clicks while the dialog is open. ScriptedMessages answers the
 * message boxes from a queue, so an answer has to be queued before the click that raises its
 * question.
 */
#include "PartyFixture.h"
#include "parties/Coworker.h"
#include "parties/CoworkerEditor.h"
#include "platform/desktop/AppServices.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QDateTime>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

class tst_CoworkerEditor : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

private slots:
    void init()
    {
        world.emplace();
    }
    void cleanup()
    {
        world.reset();
    }

    void anotherStationsChangeIsNeverOverwrittenUnasked_data()
    {
        QTest::addColumn<MsgResult>("answer");
        // The same conflict is answered in three ways: No drops what was typed and reloads, Yes
        // stores the editor's record, and Cancel goes back to the window as it was.
        QTest::newRow("reload") << MsgResult::No;
        QTest::newRow("overwrite") << MsgResult::Yes;
        QTest::newRow("keep typing") << MsgResult::Cancel;
    }
    void anotherStationsChangeIsNeverOverwrittenUnasked()
    {
        QFETCH(MsgResult, answer);
        const bool overwrite = answer == MsgResult::Yes;
        QDateTime clock(QDate(2025, 3, 5), QTime(10, 20));
        // The variable is captured by reference, so changing it moves the program's time without
        // waiting. The earlier source is put back at the end, because this function must not
        // outlive the local clock.
        const ClockSource system = SetClock([&clock] { return clock; });
        Coworker stored;
        stored.LName = QStringLiteral("Παππάς");
        stored.FName = QStringLiteral("Νίκος");
        stored.Save();
        ScriptedMessages msgs;
        msgs.expect(answer);
        CoworkerEditor form;
        OnDialog([&](QDialog* d) {
            // Station B stores a phone number while this editor is open.
            Coworker other;
            other.Load(stored.ID);
            other.SetPhone(0, QStringLiteral("2101234567"));
            // Moves the time from 10:20 to 10:21 before station B saves, so that its save falls
            // later than the one the editor loaded.
            clock = clock.addSecs(60);
            other.Save();
            auto* address = d->findChild<QLineEdit*>(QStringLiteral("txtAddress"));
            // This gives the editor a change of its own. The two stations touch different fields,
            // which lets the final checks tell whose values were kept.
            address->setText(QStringLiteral("Ερμού 1"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            QCOMPARE(msgs.shown().first().buttons, MsgButtons::YesNoCancel);
            if (answer == MsgResult::No) {
                // The stored record is shown again, station B's phone in it, and the editor stays open.
                QVERIFY(d->isVisible());
                QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("txtPhone0"))->text(), QStringLiteral("2101234567"));
                QCOMPARE(address->text(), QString());
                d->reject();
            } else if (answer == MsgResult::Cancel) {
                // The window stays as typed, nothing stored; closing it drops what was typed only when asked.
                QVERIFY(d->isVisible());
                QCOMPARE(address->text(), QStringLiteral("Ερμού 1"));
                QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("txtPhone0"))->text(), QString());
                // Closing with typed text asks a second question, answered No to drop it. The
                // reload case queues nothing here, as the reload has already discarded the
                // address.
                msgs.expect(MsgResult::No);
                d->reject();
            }
        });
        form.Edit(stored.ID);
        const auto column = [&](const char* name) {
            return dbUser->Scalar(QStringLiteral("SELECT %1 FROM coworkers WHERE co_id=?").arg(QLatin1String(name)), {stored.ID})
                .toString();
        };
        // Overwriting stores the editor's whole record: station B's phone is lost and the address
        // is written. In the other two cases the phone stays and the address remains empty.
        QCOMPARE(column("co_phone1"), overwrite ? QString() : QStringLiteral("2101234567"));
        QCOMPARE(column("co_address"), overwrite ? QStringLiteral("Ερμού 1") : QString());
        // Nothing left in the queue means that each expected question was really asked.
        QCOMPARE(msgs.pending(), 0);
        SetClock(system);
    }

    void newPartnerNeedsBothNames()
    {
        ScriptedMessages msgs;
        // The first Ok closes the message about missing details, the second the one that confirms
        // the new entry.
        msgs.expect(MsgResult::Ok);
        msgs.expect(MsgResult::Ok);
        CoworkerEditor form;
        OnDialog([&](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Προσθήκη νέου συνεργάτη"));
            auto* lname = d->findChild<QLineEdit*>(QStringLiteral("txtLName"));
            lname->setFocus();
            // The outer blanks, the quotes and the star must all reach the column unchanged, as
            // the query after Edit checks.
            QTest::keyClicks(lname, QStringLiteral(" O'Reilly \"*\" "));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            QCOMPARE(msgs.lastText(), QStringLiteral("Δεν έχετε συμπληρώσει όλα τα απαραίτητα στοιχεία για να γίνει "
                                                     "η καταχώρηση\nτου συνεργάτη."));
            QVERIFY(d->isVisible());
            lname->setFocus();
            // Return in the surname moves on to the first name and does not press OK, which would
            // raise another message.
            QTest::keyClick(lname, Qt::Key_Return);
            auto* first = d->findChild<QComboBox*>(QStringLiteral("cmbFName"));
            QCOMPARE(d->focusWidget(), first);
            QTest::keyClicks(first, QStringLiteral("Giannis"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        });
        const qint32 id = form.Edit(0);
        QVERIFY(id > 0);
        QCOMPARE(msgs.lastText(), QStringLiteral("Ο νέος συνεργάτης καταχωρήθηκε επιτυχώς."));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT co_lname FROM coworkers WHERE co_id=?"), {id}).toString(),
                 QStringLiteral(" O'Reilly \"*\" "));

        // Unchanged and OK: no message, nothing written.
        CoworkerEditor again;
        OnDialog([](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Επεξεργασία στοιχείων συνεργάτη"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        });
        // Counted before Edit runs, so an equal count afterwards shows that OK on an unchanged
        // record gave no message. Edit still returns the id.
        const int shown = msgs.count();
        QCOMPARE(again.Edit(id), id);
        QCOMPARE(msgs.count(), shown);
    }

    void missingPartnerIsNotShownAndCancelGivesZero()
    {
        CoworkerEditor form;
        // The table is empty, so no row 77 exists. No dialog function is prepared because Edit is
        // to return 0 without opening one.
        QCOMPARE(form.Edit(77), 0);
        // What was typed goes only when the user says so.
        ScriptedMessages msgs;
        // Cancel answers the click on cmdCancel and keeps the dialog open; No answers close() and
        // lets it go. Both ways out ask the same question, hence two messages.
        msgs.expect(MsgResult::Cancel);
        msgs.expect(MsgResult::No);
        CoworkerEditor fresh;
        OnDialog([](QDialog* d) {
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtLName")), QStringLiteral("X"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
            QVERIFY(d->isVisible());
            d->close();
        });
        QCOMPARE(fresh.Edit(0), 0);
        QCOMPARE(msgs.count(), 2);
        QCOMPARE(msgs.lastText(), QStringLiteral("Έχετε κάνει αλλαγές που δεν έχουν αποθηκευτεί.\nΘέλετε να τις αποθηκεύσετε;"));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers")).toInt(), 0);
    }

    void webAndMailButtons()
    {
        QList<QUrl> opened;
        // Addresses are collected here and nothing is really opened. The handler refers to the
        // local list, so the previous one is put back before the test ends.
        const auto previous = SetShellOpenHandler([&](const QUrl& u) { opened << u; return true; });
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        CoworkerEditor form;
        OnDialog([&](QDialog* d) {
            auto* url = d->findChild<QLineEdit*>(QStringLiteral("txtURL"));
            auto* cmdURL = d->findChild<QPushButton*>(QStringLiteral("cmdURL"));
            auto* mail = d->findChild<QLineEdit*>(QStringLiteral("txtEmail"));
            auto* cmdEmail = d->findChild<QPushButton*>(QStringLiteral("cmdEmail"));
            QTest::keyClicks(url, QStringLiteral("   "));
            QVERIFY(!cmdURL->isEnabled());
            url->setText(QStringLiteral("www.example.gr"));
            QTest::mouseClick(cmdURL, Qt::LeftButton);
            // A file address is not handed to the handler. The queued Ok closes the message that
            // names it, and the list of opened addresses stays one shorter than the clicks.
            url->setText(QStringLiteral("file:///etc/passwd"));
            QTest::mouseClick(cmdURL, Qt::LeftButton);
            QTest::keyClicks(mail, QStringLiteral("a.example.gr"));
            QVERIFY(!cmdEmail->isEnabled());
            QTest::keyClick(mail, Qt::Key_Home);
            QTest::keyClicks(mail, QStringLiteral("x@"));
            QVERIFY(cmdEmail->isEnabled());
            QTest::mouseClick(cmdEmail, Qt::LeftButton);
            auto* notes = d->findChild<QPlainTextEdit*>(QStringLiteral("txtNotes"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdNotes")), Qt::LeftButton);
            notes->setFocus();
            QTest::keyClicks(notes, QStringLiteral("a"));
            // In the notes Return makes a line break, unlike in the surname field, where it moves
            // the focus.
            QTest::keyClick(notes, Qt::Key_Return);
            QTest::keyClicks(notes, QStringLiteral("b"));
            QCOMPARE(notes->toPlainText(), QStringLiteral("a\nb"));
            msgs.expect(MsgResult::No);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        });
        form.Edit(0);
        SetShellOpenHandler(previous);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].toString(), QStringLiteral("http://www.example.gr"));
        QCOMPARE(opened[1].toString(), QStringLiteral("mailto:x@a.example.gr"));
        QVERIFY(msgs.texts().join(u'|').contains(QStringLiteral("file:///etc/passwd")));
    }
};

QTEST_MAIN(tst_CoworkerEditor)
#include "tst_coworkereditor.moc"
