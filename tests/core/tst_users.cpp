/*
 * Tests the login of office users end to end: password hashes, the choice of a user by name and
 * password, the rights read from his row, logout blocking and his removal. Before each test or
 * data row, init() makes a fresh folder, clears the process-wide CurrentUser and adds four users,
 * so a test can rely on their ids and passwords. Login calls block on modal dialogs and message
 * boxes, so a test queues its answers with DialogDriver and ScriptedMessages first and calls
 * CurrentUser afterwards. Results are then read from CurrentUser, from the recorded messages or
 * straight from the two databases.
 */
#include "support/DialogDriver.h"
#include "support/FixturePasswords.h"
#include "core/AppState.h"
#include "core/User.h"
#include "core/UserStore.h"
#include "core/LoginDialog.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "platform/desktop/WindowRegistry.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"

#include <QLineEdit>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

// The same text is expected for an unknown name and for a wrong password, and the tests compare it
// whole, so a change of wording in the program must be made here too.
const QString notFound = QStringLiteral("Ο χρήστης δεν βρέθηκε ή ο κωδικός πρόσβασης δεν είναι σωστός.");

// Writes the row by SQL, so tests can also store names and rights strings as they please. A null
// pass stores NULL, which means a user without a password. The fixed values make him no
// administrator, let him publish and see clients, and keep history from him;
// defaultUserLogsInWithoutDialog() relies on these.
void addUser(qint32 id, const QString& name, const QVariant& pass, const QVariant& view = QStringLiteral("1111"),
             const QVariant& alter = QStringLiteral("1111"), bool isDefault = false)
{
    dbMain->Execute(QStringLiteral("INSERT INTO users (user_id, user_name, user_pass, user_isadmin, user_viewobjects, "
                                   "user_alterobjects, user_canpublish, clients_view, history_view, user_default) "
                                   "VALUES (?, ?, ?, 0, ?, ?, 1, 1, 0, ?)"),
                    {id, name, pass, view, alter, isDefault ? 1 : 0});
}

// Types a name and a password into the next login dialog and confirms.
void typeLogin(DialogDriver& driver, const QString& name, const QString& pass)
{
    // Set, not typed: the test's key events carry Latin characters only.
    driver.then<LoginDialog>([name, pass](LoginDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("txtName"))->setText(name);
        d->findChild<QLineEdit*>(QStringLiteral("txtPass"))->setText(pass);
        // The button is enabled only once the name holds something other than blanks, so the name
        // has to be set before this click.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    });
}

// Ends the loop of a login that was refused: Login() opens the dialog again after the message, and
// without a queued cancel nothing would answer it.
void cancelLogin(DialogDriver& driver)
{
    driver.then<LoginDialog>([](LoginDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    });
}

} // namespace

// Qt Test calls the private slots by their place in the class: initTestCase() once, then init()
// and cleanup() around every test and every row of its _data() slot. The fields keep their values
// between tests, so what a test changes outside the folder has to be set back.
class tst_Users : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    // The users log in with few rounds of the hash; the tests of the hash itself and of its renewal
    // set the program's own work factor back (production()).
    std::optional<FixtureHashing> fixtureHashing;
    // Stored for both Maria and Προϊστάμενος, so the two rows hold the same salt and key; tests
    // needing another hash make their own.
    QString secretHash;   // made once
    // The work factor holds as long as the returned object lives, so a caller has to keep it in a
    // named local; a discarded result would end at once.
    static FixtureHashing production() { return FixtureHashing(PasswordIterations); }

private slots:
    void initTestCase()
    {
        // Set before the hash below is made, or secretHash would carry the full work factor and
        // every login with it would be slow.
        fixtureHashing.emplace();
        secretHash = HashPassword(QStringLiteral("secret"));
    }

    // Leaves ids 4, 5, 8, 9 and 10 free for the tests that add users of their own; id 1 is the
    // administrator, who is already in the database.
    void init()
    {
        folder = std::make_unique<TestFolder>();
        // CurrentUser outlives the folder. Without this, a user from the test before would still
        // be logged in, and tests expecting ID 0 after a refusal would fail.
        CurrentUser = User();
        // With no default user, LoginDefault() has to ask by dialog; a test that wants a silent
        // login marks its own default.
        dbMain->Execute(QStringLiteral("UPDATE users SET user_default=0"));
        addUser(2, QStringLiteral("Maria"), secretHash);
        addUser(3, QStringLiteral("Kostas"), QVariant());
        addUser(6, QStringLiteral("Ελένη"), QVariant());
        addUser(7, QStringLiteral("Προϊστάμενος"), secretHash);
    }

    void cleanup()
    {
        folder.reset();
        // Set by fallbackOnlyWithoutDatabase(). It is put back here rather than in that test
        // because cleanup() runs after a failed check as well.
        settings().DBUnavailable = false;
    }

    // One hash of today's work factor, as each costs a second or more under the sanitizers; what
    // holds for any work factor (a salt of its own, a wrong password refused) is shown on hashes of
    // few rounds, which take the same path.
    void storedPasswordIsASaltedHash()
    {
        QString today;
        {
            // The braces bound the full work factor to this one hash; h1 and h2 further down are
            // made with few rounds again.
            const FixtureHashing production = tst_Users::production();
            today = HashPassword(QStringLiteral("secret"));
            // The stored text has four fields parted by $: the scheme, the rounds, the salt and
            // the key. As the rounds travel with the hash, one made with another work factor can
            // still be verified.
            QVERIFY(today.startsWith(QStringLiteral("pbkdf2$600000$")));
            QVERIFY(VerifyPassword(today, QStringLiteral("secret")));
        }
        QVERIFY(!today.contains(QStringLiteral("secret")));
        QVERIFY(!VerifyPassword(today, QString()));
        const QString h1 = HashPassword(QStringLiteral("secret"));
        const QString h2 = HashPassword(QStringLiteral("secret"));
        QVERIFY(h1 != h2);
        // Field 2, counted from 0, is the salt: in pbkdf2$1000$0011$ab it is 0011. The whole texts
        // would differ by their rounds alone and prove nothing about the salt, so only this field
        // is compared.
        QVERIFY(h1.section(u'$', 2, 2) != today.section(u'$', 2, 2));
        QVERIFY(VerifyPassword(h1, QStringLiteral("secret")));
        QVERIFY(VerifyPassword(h2, QStringLiteral("secret")));
        QVERIFY(!VerifyPassword(h1, QStringLiteral("Secret")));
        // A salt that is not hexadecimal is refused like a wrong password.
        QVERIFY(!VerifyPassword(QStringLiteral("pbkdf2$1$zz$00"), QStringLiteral("x")));
        // Standard PBKDF2-SHA256: a hash of another reader's making (Qt's, as the stored ones before
        // were made) verifies.
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QString password = QStringLiteral("σύνθημα");
        // The password goes in as UTF-8 and the key is 32 bytes, 64 hexadecimal digits once
        // stored. A change of either in the program would lock out users with existing hashes.
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, 1000, 32);
        const QString made = QStringLiteral("pbkdf2$1000$") + QString::fromLatin1(salt.toHex()) + u'$' + QString::fromLatin1(key.toHex());
        QVERIFY(VerifyPassword(made, password));
        // Accents count in a password, though they are ignored in a user's name.
        QVERIFY(!VerifyPassword(made, QStringLiteral("συνθημα")));
        // A NULL in the column matches the empty password and nothing else: even a single blank is
        // refused, so passwords are not trimmed as names are.
        QVERIFY(VerifyPassword(QVariant(), QString()));
        QVERIFY(!VerifyPassword(QVariant(), QStringLiteral(" ")));
    }

    // A hash of an older, smaller work factor lets the user in and is replaced by one of today's;
    // a station that can not write keeps the old one for a later login.
    void anOldHashIsMadeAnewAtLogin_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("write refused") << false;
    }

    // One Login() call meets two dialogs: the first password is refused with a message, the second
    // is accepted and sets off the renewal. The stored text afterwards tells whether the new hash
    // was written.
    void anOldHashIsMadeAnewAtLogin()
    {
        QFETCH(bool, writable);
        // Checked before the work factor is raised below; after that the few rounds of secretHash
        // would themselves count as old.
        QVERIFY(!PasswordNeedsRehash(secretHash));   // made with the work factor in force
        // A refused write drops the new hash unseen: any work factor above the old hash's serves, where
        // today's would cost seconds under the sanitizers.
        const FixtureHashing today = writable ? production() : FixtureHashing(2 * FixtureHashRounds);
        // The second argument fixes the rounds at 1000, whatever work factor is in force.
        const QString old = HashPassword(QStringLiteral("secret"), 1000);
        QVERIFY(PasswordNeedsRehash(old));
        // A hash of today's work factor (its bytes are not looked at).
        QVERIFY(!PasswordNeedsRehash(QStringLiteral("pbkdf2$%1$00112233445566778899aabbccddeeff$").arg(PasswordIterations)
                                     + QString(64, QLatin1Char('0'))));
        // A user without a password has nothing to renew, so a login must not turn his NULL into a
        // hash.
        QVERIFY(!PasswordNeedsRehash(QVariant()));
        dbMain->Execute(QStringLiteral("UPDATE users SET user_pass=? WHERE user_id=2"), {old});
        // Created after the update above, which the trigger would refuse as well.
        if (!writable)
            CreateRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("BEFORE UPDATE ON users"));
        // Reads the row anew at each call, so it shows what Login() has written and not a copy
        // from before.
        const auto stored = [] { return dbMain->Scalar(QStringLiteral("SELECT user_pass FROM users WHERE user_id=2")).toString(); };

        // A refused password changes nothing.
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        DialogDriver driver;
        typeLogin(driver, QStringLiteral("Maria"), QStringLiteral("wrong"));
        typeLogin(driver, QStringLiteral("MARIA"), QStringLiteral("secret"));
        QVERIFY(CurrentUser.Login());
        QCOMPARE(CurrentUser.ID, 2);
        // The one message belongs to the wrong password. The refused write adds none, and the
        // login still succeeds.
        QCOMPARE(msgs.count(), 1);
        if (writable) {
            // The rounds went from 1000 to 600000; the two checks below show that the new hash was
            // made from the password just typed.
            QVERIFY(stored().startsWith(QStringLiteral("pbkdf2$600000$")));
            QVERIFY(VerifyPassword(stored(), QStringLiteral("secret")));
            QVERIFY(!VerifyPassword(stored(), QStringLiteral("wrong")));
        } else {
            QCOMPARE(stored(), old);
        }
    }

    // Maria has a password, yet as the default user she is let in without being asked for it.
    void defaultUserLogsInWithoutDialog()
    {
        dbMain->Execute(QStringLiteral("UPDATE users SET user_default=1 WHERE user_id=2"));
        QVERIFY(CurrentUser.LoginDefault());   // a dialog would never be answered
        QCOMPARE(CurrentUser.ID, 2);
        QCOMPARE(CurrentUser.UserName, QStringLiteral("Maria"));
        QVERIFY(CurrentUser.IsDefault);
        QVERIFY(CurrentUser.CanPublish);
        QVERIFY(CurrentUser.VIEW_CLIENTS);
        QVERIFY(!CurrentUser.VIEW_HISTORY);
    }

    // Each row is one attempt against the four users of init(). Names are trimmed and compared
    // without regard to case, accents or the form of the final sigma; passwords are compared
    // exactly.
    void loginByDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<int>("expectedId");   // 0: refused
        QTest::newRow("exact") << "Maria" << "secret" << 2;
        QTest::newRow("other letter case") << "mARIA" << "secret" << 2;
        QTest::newRow("wrong password") << "Maria" << "secreT" << 0;
        QTest::newRow("password set, none typed") << "Maria" << "" << 0;
        QTest::newRow("no password, none typed") << "Kostas" << "" << 3;
        QTest::newRow("no password, one typed") << "Kostas" << "x" << 0;
        QTest::newRow("unknown name") << "Nobody" << "" << 0;
        // From here to the column name, the rows show that a name is taken as plain text: quotes,
        // * and % have no meaning in the search and match nobody.
        QTest::newRow("quotes") << "x\" OR \"1\"=\"1\" OR \"" << "" << 0;
        QTest::newRow("quotes with password") << "x\" OR \"1\"=\"1\" OR \"" << "secret" << 0;
        QTest::newRow("wildcard") << "*" << "" << 0;
        QTest::newRow("wildcard with password") << "*" << "secret" << 0;
        QTest::newRow("like pattern") << "Mar%" << "secret" << 0;
        QTest::newRow("column name") << "user_name" << "" << 0;
        QTest::newRow("blanks around the name") << " Maria  " << "secret" << 2;
        QTest::newRow("capitals drop the tonos") << "ΕΛΕΝΗ" << "" << 6;
        QTest::newRow("capitals with dialytika") << "ΠΡΟΪΣΤΑΜΕΝΟΣ" << "secret" << 7;
        QTest::newRow("no accents, plain sigma at the end") << "προισταμενοσ" << "secret" << 7;
        QTest::newRow("accent on another letter") << "Έλενη" << "" << 6;
        QTest::newRow("one letter more") << "Ελένης" << "" << 0;
        // The name is found as Προϊστάμενος, but the capital S makes the password another one, so
        // loose matching of names does not loosen the password.
        QTest::newRow("accents ignored, password still checked") << "ΠΡΟΙΣΤΑΜΕΝΟΣ" << "Secret" << 0;
        QTest::newRow("very long") << QString(200, QLatin1Char('a')) << "" << 0;
    }

    // A refused row needs two answers more than an accepted one: OK for the message and a cancel
    // for the dialog that returns. Login() then gives false and the ID stays at the 0 set by
    // init().
    void loginByDialog()
    {
        QFETCH(QString, name);
        QFETCH(QString, pass);
        QFETCH(int, expectedId);
        ScriptedMessages msgs;
        DialogDriver driver;
        typeLogin(driver, name, pass);
        if (expectedId == 0) {
            msgs.expect(MsgResult::Ok);
            cancelLogin(driver);   // the dialog comes back after the refusal
        }
        QCOMPARE(CurrentUser.Login(), expectedId != 0);
        // Nothing left in the queue proves that the dialog really came back after the refusal.
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(CurrentUser.ID, expectedId);
        if (expectedId == 0) {
            QCOMPARE(msgs.texts(), QStringList{notFound});
            QCOMPARE(msgs.shown().at(0).icon, MsgIcon::Warning);
        } else {
            QCOMPARE(msgs.count(), 0);
        }
    }

    // An earlier version let an office have users whose names differ only by accents or case (its
    // rows, as it wrote them): each logs in by his name as it is written, whatever the other's
    // password; a name written neither way takes the first whose password it is.
    void likeNamesOfAnEarlierVersionEachLogIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<int>("expectedId");   // 0: refused
        QTest::newRow("accented, both without password") << "Ελένη" << "" << 6;
        QTest::newRow("unaccented, both without password") << "Ελενη" << "" << 8;
        // Both Ελένη (6) and Ελενη (8) match and both have an empty password, so the first of them
        // is taken.
        QTest::newRow("written neither way") << "ΕΛΕΝΗ" << "" << 6;
        QTest::newRow("capital, its own password") << "Νίκος" << "secret" << 9;
        QTest::newRow("small, without password") << "νίκος" << "" << 10;
        // The name is spelled exactly as user 9's, so only his password is tried; user 10, alike
        // and without a password, is not considered.
        QTest::newRow("capital, the other's empty password") << "Νίκος" << "" << 0;
        QTest::newRow("small, the other's password") << "νίκος" << "secret" << 0;
        // No exact spelling here, so the like names are tried in turn: user 9 has a password and
        // does not fit, user 10 has none and does.
        QTest::newRow("neither, the empty password") << "ΝΙΚΟΣ" << "" << 10;
        QTest::newRow("neither, the password") << "νικος" << "secret" << 9;
    }

    void likeNamesOfAnEarlierVersionEachLogIn()
    {
        QFETCH(QString, name);
        QFETCH(QString, pass);
        QFETCH(int, expectedId);
        // User 8 differs from user 6 of init() by an accent, and users 9 and 10 differ from each
        // other by the case of one letter.
        addUser(8, QStringLiteral("Ελενη"), QVariant());
        addUser(9, QStringLiteral("Νίκος"), secretHash);
        addUser(10, QStringLiteral("νίκος"), QVariant());
        ScriptedMessages msgs;
        DialogDriver driver;
        typeLogin(driver, name, pass);
        if (expectedId == 0) {
            msgs.expect(MsgResult::Ok);
            cancelLogin(driver);
        }
        QCOMPARE(CurrentUser.Login(), expectedId != 0);
        QCOMPARE(CurrentUser.ID, expectedId);
        // None of them is an administrator: nothing is said to them.
        QCOMPARE(msgs.texts(), expectedId == 0 ? QStringList{notFound} : QStringList());
    }

    // The administrator is told of them at his login, with the way to rename one, until he has;
    // meanwhile he can edit such a user without renaming him.
    void theAdministratorIsToldOfLikeNames()
    {
        addUser(8, QStringLiteral("Ελενη"), QVariant());
        QCOMPARE(LikeUserNames(), (QList<QStringList>{{QStringLiteral("Ελένη"), QStringLiteral("Ελενη")}}));
        // The second argument is the user being edited. He may keep his own spelling although user
        // 6 has a like name, but neither the other's spelling nor a third one, as the next two
        // checks show.
        QVERIFY(!UserStore::NameTaken(QStringLiteral("Ελενη"), 8));
        QVERIFY(UserStore::NameTaken(QStringLiteral("Ελένη"), 8));
        QVERIFY(UserStore::NameTaken(QStringLiteral("ελενη"), 8));
        {
            // User 1 is made the default so that the notice appears without a dialog. The block
            // also ends the first message script before the second one starts, whose count must be
            // 0.
            dbMain->Execute(QStringLiteral("UPDATE users SET user_default=1 WHERE user_id=1"));
            ScriptedMessages msgs;
            msgs.expect(MsgResult::Ok);
            QVERIFY(CurrentUser.LoginDefault());
            QCOMPARE(CurrentUser.ID, 1);
            QCOMPARE(msgs.count(), 1);
            const QString told = msgs.lastText();
            QVERIFY2(told.contains(QStringLiteral("«Ελένη», «Ελενη»")), qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("«Ασφάλεια»")) && told.contains(QStringLiteral("«Διόρθωση»")), qPrintable(told));
            QCOMPARE(msgs.shown().at(0).icon, MsgIcon::Information);
        }
        std::optional<UserRow> renamed = UserStore::Load(8);
        QVERIFY(renamed);
        // An added letter is enough: the names now differ by more than accents and case, so the
        // list of like names becomes empty.
        renamed->UserName = QStringLiteral("Ελένη Β");
        UserStore::Save(8, *renamed, std::nullopt);
        QVERIFY(LikeUserNames().isEmpty());
        ScriptedMessages msgs;
        DialogDriver driver;
        // Logs in by dialog this time, with the administrator's empty password.
        typeLogin(driver, QStringLiteral("Διαχειριστής"), QString());
        QVERIFY(CurrentUser.Login());
        QCOMPARE(msgs.count(), 0);
    }

    // LoginDefault() finds no default user, as init() cleared the mark, and falls back on the
    // dialog. One call covers both attempts, and the second may name a different user.
    void loginRetriesUntilAMatch()
    {
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        DialogDriver driver;
        typeLogin(driver, QStringLiteral("Maria"), QStringLiteral("wrong"));
        typeLogin(driver, QStringLiteral("Kostas"), QString());
        QVERIFY(CurrentUser.LoginDefault());
        QCOMPARE(CurrentUser.ID, 3);
    }

    void enterWalksTheFieldsAndPressesOK()
    {
        DialogDriver driver;
        driver.then<LoginDialog>([](LoginDialog* d) {
            // Keyboard focus is settled only in an active window; before that focusWidget() could
            // be null.
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* txtName = d->findChild<QLineEdit*>(QStringLiteral("txtName"));
            txtName->setFocus();
            QTest::keyClicks(txtName, QStringLiteral("Maria"));
            // The keys from here on go to whichever widget has the focus, so the test follows the
            // moves of Return itself: from the name to the password, then to the button. If a step
            // did not move on, the next text would land in the wrong field.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), d->findChild<QPushButton*>(QStringLiteral("cmdOK")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        });
        QVERIFY(CurrentUser.Login());
        QCOMPARE(CurrentUser.ID, 2);
    }

    // A cancelled dialog must leave the whole CurrentUser as it was, rights included, not only the
    // ID.
    void cancelKeepsThePreviousUser()
    {
        dbMain->Execute(QStringLiteral("UPDATE users SET user_default=1 WHERE user_id=2"));
        QVERIFY(CurrentUser.LoginDefault());
        DialogDriver driver;
        cancelLogin(driver);
        QVERIFY(!CurrentUser.Login());
        QCOMPARE(CurrentUser.ID, 2);
        QCOMPARE(CurrentUser.UserName, QStringLiteral("Maria"));
        QVERIFY(CurrentUser.ViewEstates());
    }

    // With the database marked unavailable, LoginDefault() makes up a user without asking. He is
    // an administrator by flag but has no right to see or change data.
    void fallbackOnlyWithoutDatabase()
    {
        settings().DBUnavailable = true;
        QVERIFY(CurrentUser.LoginDefault());
        QCOMPARE(CurrentUser.ID, 1);
        QCOMPARE(CurrentUser.UserName, QStringLiteral("Άγνωστος"));
        QVERIFY(CurrentUser.IsAdmin);
        QVERIFY(!CurrentUser.CanPublish);
        QVERIFY(!CurrentUser.ViewEstates());
        QVERIFY(!CurrentUser.ModifyEstates());
        QVERIFY(!CurrentUser.VIEW_CLIENTS);
        QVERIFY(!CurrentUser.VIEW_HISTORY);
    }

    // A failing read is not the same as DBUnavailable: the user is asked instead of being given
    // the made-up administrator.
    void unreadableUsersAreNoFallback()
    {
        dbMain->Execute(QStringLiteral("ALTER TABLE users RENAME TO users_gone"));
        ScriptedMessages msgs;
        // Retry reads the users again, which fails again and brings the second message; Cancel
        // there ends the login with false.
        msgs.expect(MsgResult::Retry);
        msgs.expect(MsgResult::Cancel);
        QVERIFY(!CurrentUser.LoginDefault());
        QCOMPARE(msgs.count(), 2);
        QCOMPARE(msgs.shown().at(0).buttons, MsgButtons::RetryCancel);
        QCOMPARE(CurrentUser.ID, 0);
        QVERIFY(!CurrentUser.IsAdmin);
    }

    // The row names neither rights nor flags and has a NULL name. Such a user can still log in,
    // with an empty name and without the right to see estates.
    void nullColumnsReadAsNothing()
    {
        dbMain->Execute(QStringLiteral("INSERT INTO users (user_id, user_name, user_default) VALUES (4, NULL, 1)"));
        QVERIFY(CurrentUser.LoginDefault());
        QCOMPARE(CurrentUser.ID, 4);
        QVERIFY(CurrentUser.UserName.isEmpty());
        QVERIFY(!CurrentUser.IsAdmin);
        QVERIFY(!CurrentUser.ViewEstates());
    }

    // A rights string holds one character for each kind of object: the first stands for estates,
    // the second for requests. Only the character 1 grants; a missing position, NULL or another
    // character denies.
    void rights_data()
    {
        QTest::addColumn<QVariant>("view");
        QTest::addColumn<QVariant>("alter");
        QTest::addColumn<bool>("viewEstates");
        QTest::addColumn<bool>("viewRequests");
        QTest::addColumn<bool>("modifyEstates");
        QTest::newRow("one character") << QVariant(QStringLiteral("1")) << QVariant(QStringLiteral("1")) << true << false << true;
        QTest::newRow("null") << QVariant() << QVariant() << false << false << false;
        // Viewing "1011" gives estates 1 and requests 0; altering "0111" starts with 0, so estates
        // cannot be modified.
        QTest::newRow("0 at position 2") << QVariant(QStringLiteral("1011")) << QVariant(QStringLiteral("0111")) << true
                                         << false << false;
        QTest::newRow("requests only") << QVariant(QStringLiteral("0101")) << QVariant(QStringLiteral("0001")) << false
                                       << true << false;
        QTest::newRow("other characters") << QVariant(QStringLiteral("2 ")) << QVariant(QStringLiteral("Y")) << false
                                          << false << false;
    }

    void rights()
    {
        QFETCH(QVariant, view);
        QFETCH(QVariant, alter);
        addUser(5, QStringLiteral("Eleni"), QVariant(), view, alter, true);
        // addUser() writes 0 for the administrator's flag, so it is raised afterwards.
        dbMain->Execute(QStringLiteral("UPDATE users SET user_isadmin=1 WHERE user_id=5"));
        QVERIFY(CurrentUser.LoginDefault());
        QCOMPARE(CurrentUser.ID, 5);
        QVERIFY(CurrentUser.IsAdmin);   // widens nothing
        QTEST(CurrentUser.ViewEstates(), "viewEstates");
        QTEST(CurrentUser.ViewRequests(), "viewRequests");
        QTEST(CurrentUser.ModifyEstates(), "modifyEstates");
    }

    void canLogout_data()
    {
        QTest::addColumn<bool>("holds");
        QTest::addColumn<bool>("canLogout");
        QTest::newRow("another window") << false << true;
        QTest::newRow("a window that holds it") << true << false;
    }

    // Being registered does not block a logout; a window does so once it has asked to by
    // HoldLogoutWhileOpen(). The window is never shown, so registration is what counts here, not
    // visibility.
    void canLogout()
    {
        QFETCH(bool, holds);
        QVERIFY(CurrentUser.CanLogout());   // nothing is open
        {
            QWidget window;
            window.setWindowTitle(QStringLiteral("Κατάλογος"));
            WindowRegistry::Register(&window);
            if (holds)
                HoldLogoutWhileOpen(&window);
            QTEST(CurrentUser.CanLogout(), "canLogout");
            // Blockers are named by window title, so that the user can be told what to close.
            QCOMPARE(CurrentUser.LogoutBlockers(), holds ? QStringList{QStringLiteral("Κατάλογος")} : QStringList());
        }
        QVERIFY(CurrentUser.CanLogout());   // a closed window holds nothing back
    }

    // Gives user 2 one row in each database, then lets the deletion of the user fail and looks
    // whether both rows are still his.
    void aRefusedRemovalHandsNothingOver()
    {
        // The user's partner agents live in the other file: the hand-over and the removal are one commit.
        dbUser->Execute(QStringLiteral("INSERT INTO coworkers (user_id) VALUES (2)"));
        dbMain->Execute(QStringLiteral("INSERT INTO estates (user_id) VALUES (2)"));
        CreateRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("BEFORE DELETE ON users"));
        // The count spans both databases: one coworker in dbUser and one estate in dbMain.
        QCOMPARE(UserStore::CountOwned(2), 2);
        // User 3 would take over the rows. Had either database committed on its own, one of the
        // counts below would be 0.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, UserStore::Remove(2, 3));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM coworkers WHERE user_id=2")).toInt(), 1);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM estates WHERE user_id=2")).toInt(), 1);
        QVERIFY(UserStore::Load(2));
    }

    void dialogKeys()
    {
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* txtName = dialog.findChild<QLineEdit*>(QStringLiteral("txtName"));
        auto* txtPass = dialog.findChild<QLineEdit*>(QStringLiteral("txtPass"));
        auto* cmdOK = dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QVERIFY(!cmdOK->isEnabled());
        // Blanks alone do not count as a name, in line with the trimming at login.
        QTest::keyClicks(txtName, QStringLiteral("   "));
        QVERIFY(!cmdOK->isEnabled());
        QTest::keyClicks(txtName, QStringLiteral("a"));
        QVERIFY(cmdOK->isEnabled());
        QCOMPARE(txtPass->echoMode(), QLineEdit::Password);
        txtName->setFocus();
        // Return in the name field must move on to the password and not accept the dialog, though
        // OK is enabled by now.
        QTest::keyClick(txtName, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), txtPass);
        QTest::keyClick(txtPass, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

// Supplies main() with the QApplication that widgets need. The .moc file is included below because
// the Q_OBJECT class is declared in a .cpp file; without it the slots would not link.
QTEST_MAIN(tst_Users)
#include "tst_users.moc"
