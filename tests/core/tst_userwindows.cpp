/*
 * Drives the user editor and the user picker through their real widgets, then checks the return
 * value, the messages shown and the row left in the users table. A test queues a lambda on a
 * DialogDriver before it calls the static EditUser or SwitchUser, because the lambda has to act
 * while that call is still showing its dialog. The lambda ends by confirming or cancelling, which
 * lets the call return to the checks after it. These tests share the rows that init inserts
 * through dbMain, ids 2 and 3, and rely on a user 1 that init doesn't insert.
 */
#include "support/DialogDriver.h"
#include "support/FixturePasswords.h"
#include "core/User.h"
#include "core/UserEditor.h"
#include "core/SwitchUserDialog.h"
#include "core/Databases.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

QCheckBox* box(QDialog* d, const QString& name)
{
    // findChild gives null for an unknown name. QVERIFY can't report that here, since it expands
    // to a bare return and this function returns a pointer, so qFatal stops the run and names the
    // box.
    auto* c = d->findChild<QCheckBox*>(name);
    if (!c)
        qFatal("no check box %s", qPrintable(name));
    return c;
}

// Object names as findChild needs them, with the index in parentheses being part of the name. The
// tests loop over this list to check that the user type locks or frees all the rights together.
const QStringList rightsBoxes = {QStringLiteral("chkView(0)"),   QStringLiteral("chkView(1)"),
                                 QStringLiteral("chkView(2)"),   QStringLiteral("chkModify(0)"),
                                 QStringLiteral("chkModify(1)"), QStringLiteral("chkModify(2)"),
                                 QStringLiteral("chkPublish"),   QStringLiteral("chkViewClients"),
                                 QStringLiteral("chkViewHistory")};

void click(QDialog* d, const QString& button)
{
    // The click is delivered synchronously, so the button's handler has finished by the next
    // statement. The lambdas rely on this when they check right after a click that the dialog is
    // still visible.
    QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
}

QVariantMap userRow(qint32 id)
{
    // Copies the first matching row into a map keyed by field name. With no match the map stays
    // empty and value() gives an invalid QVariant, so comparisons with an expected text such as
    // "0001" fail instead of crashing.
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM users WHERE user_id=?"), {id});
    QVariantMap m;
    if (!rs->isEOF())
        for (const QString& f : rs->FieldNames())
            m.insert(f, rs->Fields(f));
    return m;
}

} // namespace

// Qt Test runs initTestCase once, and init and cleanup around each test and each data row, so a
// row can't see what the one before it saved. A slot ending in _data supplies the rows for the
// slot of the same name. A failed QVERIFY or QCOMPARE inside a queued lambda returns from that
// lambda only, and the test function goes on.
class tst_UserWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    // The passwords the editor stores are hashed with few rounds: the work factor is the login's
    // matter, and today's costs a second or more a hash under the sanitizers.
    std::optional<FixtureHashing> fixtureHashing;
    // Hash of "old", given to user 2 in init. It is kept so that a test can compare the column
    // with this exact text.
    QString storedHash;

private slots:
    void initTestCase()
    {
        // Has to come before HashPassword, so that the shared hash is already made with the cheap
        // setting. The optional delays construction until here and holds the object for the rest
        // of the run.
        fixtureHashing.emplace();
        storedHash = HashPassword(QStringLiteral("old"));
    }

    void init()
    {
        folder = std::make_unique<TestFolder>();
        // The two rows differ on purpose. Maria has a password, few rights and the default mark,
        // while Andreas has a NULL password and every right except administrator. In '0101' the
        // first three digits belong to the boxes (0), (1) and (2), so Maria's editor must open
        // with only chkView(1) ticked among the view boxes.
        dbMain->Execute(QStringLiteral("INSERT INTO users (user_id, user_name, user_pass, user_isadmin, user_viewobjects, "
                                       "user_alterobjects, user_canpublish, clients_view, history_view, user_default) "
                                       "VALUES (2, 'Maria', ?, 0, '0101', '0001', 0, 1, 0, 1), "
                                       "(3, 'Andreas', NULL, 0, '1111', '1111', 1, 1, 1, 0)"),
                        {storedHash});
    }

    void cleanup() { folder.reset(); }

    void newEmployeeWithNothingTicked()
    {
        DialogDriver driver;
        driver.then<UserEditor>([](UserEditor* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Προσθήκη νέου χρήστη"));
            // Index 1 is the type whose rights are set box by box; index 0 is the administrator.
            // An id of 0 passed to EditUser asks for a new user.
            QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("cmbUserType"))->currentIndex(), 1);
            for (const QString& name : rightsBoxes) {
                QVERIFY2(box(d, name)->isEnabled() && !box(d, name)->isChecked(), qPrintable(name));
            }
            QVERIFY(d->findChild<QLineEdit*>(QStringLiteral("txtPass"))->text().isEmpty());
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtName")), QStringLiteral("  Nikos "));
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtPass")), QStringLiteral(" pw "));
            click(d, QStringLiteral("cmdOK"));
        });
        QVERIFY(UserEditor::EditUser(0));
        // Finding the row under 'Nikos' also proves that the typed "  Nikos " was trimmed. Had the
        // blanks been saved, the row would not be found and the comparisons below would fail.
        const qint32 id = dbMain->Scalar(QStringLiteral("SELECT user_id FROM users WHERE user_name='Nikos'")).toInt();
        const QVariantMap row = userRow(id);
        // No box is ticked, yet the last digit is 1. The three boxes account for the first three
        // digits only, and the fourth is expected to be set regardless.
        QCOMPARE(row.value(QStringLiteral("user_viewobjects")).toString(), QStringLiteral("0001"));
        QCOMPARE(row.value(QStringLiteral("user_alterobjects")).toString(), QStringLiteral("0001"));
        for (const char* flag : {"user_isadmin", "user_canpublish", "clients_view", "history_view", "user_default"})
            QVERIFY2(!ToBool(row.value(QLatin1String(flag))), flag);
        // Blanks belong to the password; it is stored as a hash only.
        QVERIFY(VerifyPassword(row.value(QStringLiteral("user_pass")), QStringLiteral(" pw ")));
        QVERIFY(!row.value(QStringLiteral("user_pass")).toString().contains(QStringLiteral("pw")));
    }

    void escapeKeepsTheEditorOpen()
    {
        DialogDriver driver;
        driver.then<UserEditor>([](UserEditor* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("txtName"));
            QTest::keyClicks(name, QStringLiteral("Nikos"));
            // A plain QDialog rejects on Escape, so the editor has to swallow the key for the
            // typed name to survive.
            QTest::keyClick(name, Qt::Key_Escape);
            QVERIFY(d->isVisible());
            QCOMPARE(name->text(), QStringLiteral("Nikos"));
            click(d, QStringLiteral("cmdCancel"));
        });
        QVERIFY(!UserEditor::EditUser(0));
        // EditUser would also return false if the dialog had never been shown. An empty queue
        // shows that the lambda was really used.
        QCOMPARE(driver.pending(), 0);
    }

    void administratorTypeTicksEveryRight()
    {
        DialogDriver driver;
        driver.then<UserEditor>([](UserEditor* d) {
            auto* type = d->findChild<QComboBox*>(QStringLiteral("cmbUserType"));
            type->setCurrentIndex(0);
            for (const QString& name : rightsBoxes)
                QVERIFY2(!box(d, name)->isEnabled() && box(d, name)->isChecked(), qPrintable(name));
            // Going back to index 1 unlocks the boxes but doesn't restore their earlier state: the
            // ticks set by the administrator type remain.
            type->setCurrentIndex(1);
            for (const QString& name : rightsBoxes)
                QVERIFY2(box(d, name)->isEnabled() && box(d, name)->isChecked(), qPrintable(name));
            type->setCurrentIndex(0);
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtName")), QStringLiteral("Boss"));
            click(d, QStringLiteral("cmdOK"));
        });
        QVERIFY(UserEditor::EditUser(0));
        const QVariantMap row =
            userRow(dbMain->Scalar(QStringLiteral("SELECT user_id FROM users WHERE user_name='Boss'")).toInt());
        QCOMPARE(row.value(QStringLiteral("user_viewobjects")).toString(), QStringLiteral("1111"));
        QCOMPARE(row.value(QStringLiteral("user_alterobjects")).toString(), QStringLiteral("1111"));
        for (const char* flag : {"user_isadmin", "user_canpublish", "clients_view", "history_view"})
            QVERIFY2(ToBool(row.value(QLatin1String(flag))), flag);
        // No password was typed, so the column must hold NULL and not the hash of an empty text.
        QVERIFY(IsNull(row.value(QStringLiteral("user_pass"))));
    }

    void existingUserAndViewBoxes()
    {
        DialogDriver driver;
        driver.then<UserEditor>([](UserEditor* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Διόρθωση στοιχείων χρήστη"));
            QVERIFY(d->findChild<QComboBox*>(QStringLiteral("cmbUserType"))->isEnabled());
            QVERIFY(d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled());
            QVERIFY(!box(d, QStringLiteral("chkView(0)"))->isChecked());
            QVERIFY(box(d, QStringLiteral("chkView(1)"))->isChecked());
            QVERIFY(box(d, QStringLiteral("chkViewClients"))->isChecked());
            QVERIFY(!box(d, QStringLiteral("chkViewHistory"))->isChecked());
            auto* view1 = box(d, QStringLiteral("chkView(1)"));
            auto* modify1 = box(d, QStringLiteral("chkModify(1)"));
            // Maria starts without this right, so it is ticked first to give the clearing of
            // chkView(1) something to undo. setChecked emits toggled but not clicked, so the link
            // between the boxes must not depend on a mouse click.
            modify1->setChecked(true);
            view1->setChecked(false);
            QVERIFY(!modify1->isChecked());
            QVERIFY(!modify1->isEnabled());
            view1->setChecked(true);
            QVERIFY(modify1->isEnabled());
            // Ticking the view box again only enables the modify box; the tick lost before does
            // not come back.
            QVERIFY(!modify1->isChecked());
            box(d, QStringLiteral("chkModify(0)"))->setChecked(true);   // allowed: the view box is not re-run
            click(d, QStringLiteral("cmdCancel"));
        });
        QVERIFY(!UserEditor::EditUser(2));
        // chkModify(0) was ticked before the cancel, so an unchanged "0001" shows that nothing was
        // written.
        QCOMPARE(userRow(2).value(QStringLiteral("user_alterobjects")).toString(), QStringLiteral("0001"));
    }

    void userOneKeepsItsType()
    {
        DialogDriver driver;
        driver.then<UserEditor>([](UserEditor* d) {
            // User 1 must stay an administrator: the type is fixed at index 0, and the rights are
            // locked with it.
            QVERIFY(!d->findChild<QComboBox*>(QStringLiteral("cmbUserType"))->isEnabled());
            QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("cmbUserType"))->currentIndex(), 0);
            for (const QString& name : rightsBoxes)
                QVERIFY2(!box(d, name)->isEnabled(), qPrintable(name));
            click(d, QStringLiteral("cmdCancel"));
        });
        QVERIFY(!UserEditor::EditUser(1));
    }

    void storedPasswordIsNeverShown_data()
    {
        QTest::addColumn<QString>("typed");   // "keep": left untouched
        QTest::addColumn<QString>("outcome");
        // "keep" and "kept" are markers, not texts to type or find. In the last row the outcome is
        // the password itself, which is verified against the stored hash.
        QTest::newRow("untouched") << "keep" << "kept";
        QTest::newRow("emptied") << "" << "null";
        QTest::newRow("new password") << "fresh" << "fresh";
    }

    void storedPasswordIsNeverShown()
    {
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        DialogDriver driver;
        driver.then<UserEditor>([typed](UserEditor* d) {
            auto* pass = d->findChild<QLineEdit*>(QStringLiteral("txtPass"));
            QCOMPARE(pass->text(), UserEditor::StoredPasswordPlaceholder());
            if (typed != QLatin1String("keep")) {
                // The placeholder is removed first. For the "emptied" row keyClicks then types
                // nothing, so the field is left empty, which must clear the password.
                pass->selectAll();
                QTest::keyClick(pass, Qt::Key_Delete);
                QTest::keyClicks(pass, typed);
            }
            click(d, QStringLiteral("cmdOK"));
        });
        QVERIFY(UserEditor::EditUser(2));
        const QVariant stored = userRow(2).value(QStringLiteral("user_pass"));
        // An untouched field must leave the very same hash, which also rules out hashing the
        // placeholder as if it were a new password.
        if (outcome == QLatin1String("kept"))
            QCOMPARE(stored.toString(), storedHash);
        else if (outcome == QLatin1String("null"))
            QVERIFY(IsNull(stored));
        else
            QVERIFY(VerifyPassword(stored, outcome));
        QVERIFY(ToBool(userRow(2).value(QStringLiteral("user_default"))));   // the editor leaves the mark alone
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");   // empty: saved
        // The test edits user 2, Maria, so "MARIA" clashes only with her own row and must be
        // accepted.
        QTest::newRow("own name, other case") << "MARIA" << "";
        QTest::newRow("another user's name") << "andreas" << "Το όνομα χρήστη που εισάγατε χρησιμοποιείται.\nΘα πρέπει να εισάγετε ένα διαφορετικό όνομα για αυτό τον χρήστη.";
        QTest::newRow("blanks only") << "   " << "Πρέπει να εισάγετε ένα όνομα για τον χρήστη.";
        // As a wildcard pattern this would match Andreas; as plain text it is a free name.
        QTest::newRow("pattern is no clash") << "Andr*" << "";
        const QString taken = QStringLiteral("Το όνομα χρήστη που εισάγατε χρησιμοποιείται.\nΘα πρέπει να εισάγετε ένα διαφορετικό όνομα για αυτό τον χρήστη.");
        // Clashes with the user 4 that names() adds. Case, accents, the diaeresis and the final
        // form of sigma must not make a name different, whereas another ending does.
        QTest::newRow("capitals without accents") << "ΠΡΟΙΣΤΑΜΕΝΟΣ" << taken;
        QTest::newRow("no accents, plain final sigma") << "προισταμενοσ" << taken;
        QTest::newRow("blanks around") << "  Προϊστάμενος " << taken;
        QTest::newRow("another ending") << "Προϊσταμένη" << "";
        QTest::newRow("quotes") << "a\"b'c" << "";
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        dbMain->Execute(QStringLiteral("INSERT INTO users (user_id, user_name) VALUES (4, 'Προϊστάμενος')"));
        ScriptedMessages msgs;
        // A message is scripted only for the refused names; the accepted ones must show none.
        if (!message.isEmpty())
            msgs.expect(MsgResult::Ok);
        DialogDriver driver;
        driver.then<UserEditor>([name, message](UserEditor* d) {
            auto* txtName = d->findChild<QLineEdit*>(QStringLiteral("txtName"));
            // setText replaces the loaded name, where keyClicks would have typed into the existing
            // "Maria".
            txtName->setText(name);
            click(d, QStringLiteral("cmdOK"));
            if (!message.isEmpty()) {
                QVERIFY(d->isVisible());   // the dialog stays open
                // The trimmed text is put back into the field even when the name is refused, so "
                // " leaves it empty.
                QCOMPARE(txtName->text(), name.trimmed());
                click(d, QStringLiteral("cmdCancel"));
            }
        });
        QCOMPARE(UserEditor::EditUser(2), message.isEmpty());
        QCOMPARE(msgs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(userRow(2).value(QStringLiteral("user_name")).toString(),
                 message.isEmpty() ? name : QStringLiteral("Maria"));
    }

    void failedSaveKeepsTheDialogOpen()
    {
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        DialogDriver driver;
        driver.then<UserEditor>([](UserEditor* d) {
            // The table is renamed only once the editor is open, so loading user 2 succeeds and
            // the save is what fails. The next init starts from a new TestFolder, so the name
            // needs no restoring.
            dbMain->Execute(QStringLiteral("ALTER TABLE users RENAME TO users_gone"));
            QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtName")), QStringLiteral("x"));
            click(d, QStringLiteral("cmdOK"));
            QVERIFY(d->isVisible());
            click(d, QStringLiteral("cmdCancel"));
        });
        QVERIFY(!UserEditor::EditUser(2));
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.shown().at(0).icon, MsgIcon::Critical);
    }

    void switchUser_data()
    {
        QTest::addColumn<int>("excluded");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("down");   // rows moved down before the key
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("result");
        // The result is the id of the chosen user, or 0 when cancelled. Andreas (3) is listed
        // before Maria (2), so the list does not follow the ids. With 3 left out, one step down
        // from the first row reaches Maria and gives 2.
        QTest::newRow("everybody") << 0 << QStringList{"Διαχειριστής", "Andreas", "Maria"} << 0 << true << 1;
        QTest::newRow("one left out") << 3 << QStringList{"Διαχειριστής", "Maria"} << 1 << true << 2;
        // Moves to Andreas before Escape, so a 0 shows that the current row is ignored on
        // cancelling.
        QTest::newRow("escape") << 0 << QStringList{"Διαχειριστής", "Andreas", "Maria"} << 1 << false << 0;
    }

    void switchUser()
    {
        QFETCH(int, excluded);
        QFETCH(QStringList, listed);
        QFETCH(int, down);
        QFETCH(bool, confirm);
        DialogDriver driver;
        driver.then<SwitchUserDialog>([listed, down, confirm](SwitchUserDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Μεταφορά αντικειμένων σε χρήστη"));
            auto* list = d->findChild<QListWidget*>(QStringLiteral("List"));
            QStringList names;
            for (int i = 0; i < list->count(); ++i)
                names << list->item(i)->text();
            QCOMPARE(names, listed);
            // The first row is already current, so the number of Down keys equals the index of the
            // row chosen.
            QCOMPARE(list->currentRow(), 0);
            for (int i = 0; i < down; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            if (confirm)
                QTest::keyClick(list, Qt::Key_Return);
            else
                QTest::keyClick(list, Qt::Key_Escape);
        });
        // QTEST compares with the "result" column and needs the same type on both sides, hence the
        // cast to int.
        QTEST(int(SwitchUserDialog::SwitchUser(excluded)), "result");
    }
};

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_UserWindows)
#include "tst_userwindows.moc"
