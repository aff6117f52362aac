#include "PartyFixture.h"
#include "parties/CoworkerEditor.h"
#include "platform/AppServices.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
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

    void newPartnerNeedsBothNames()
    {
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        msgs.expect(MsgResult::Ok);
        CoworkerEditor form;
        OnDialog([&](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Προσθήκη νέου συνεργάτη"));
            auto* lname = d->findChild<QLineEdit*>(QStringLiteral("txtLName"));
            lname->setFocus();
            QTest::keyClicks(lname, QStringLiteral(" O'Reilly \"*\" "));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            QCOMPARE(msgs.lastText(), QStringLiteral("Δεν έχετε συμπληρώσει όλα τα απαραίτητα στοιχεία για να γίνει "
                                                     "η καταχώρηση\nτου συνεργάτη."));
            QVERIFY(d->isVisible());
            lname->setFocus();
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
        const int shown = msgs.count();
        QCOMPARE(again.Edit(id), id);
        QCOMPARE(msgs.count(), shown);
    }

    void missingPartnerIsNotShownAndCancelGivesZero()
    {
        CoworkerEditor form;
        QCOMPARE(form.Edit(77), 0);
        CoworkerEditor fresh;
        OnDialog([](QDialog* d) {
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtLName")), QStringLiteral("X"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        });
        QCOMPARE(fresh.Edit(0), 0);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers")).toInt(), 0);
    }

    void webAndMailButtons()
    {
        QList<QUrl> opened;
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
            QTest::keyClick(notes, Qt::Key_Return);
            QTest::keyClicks(notes, QStringLiteral("b"));
            QCOMPARE(notes->toPlainText(), QStringLiteral("a\nb"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        });
        form.Edit(0);
        SetShellOpenHandler(previous);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].toString(), QStringLiteral("http://www.example.gr"));
        QCOMPARE(opened[1].toString(), QStringLiteral("mailto:x@a.example.gr"));
        QVERIFY(msgs.lastText().contains(QStringLiteral("file:///etc/passwd")));
    }
};

QTEST_MAIN(tst_CoworkerEditor)
#include "tst_coworkereditor.moc"
