/*
 * Drives the program's first start from end to end: a test runs Main(), or clicks through the
 * dialog directly, and then checks the settings, the messages and the exact files left on disk.
 * Before each test init() rebuilds a scratch tree and points the configuration and data folders
 * into it, so listing the home folder shows what a run wrote. Main() waits inside the dialog's own
 * event loop, so an answer has to be queued with WhenAsked before Main() is called. Settings and
 * open databases belong to the process, which is why tests that start twice close the databases in
 * between.
 */
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/FirstStartDialog.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/engines/Database.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "platform/engines/ServerAddress.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Missing parent folders are made first, so a test can name a deep path at once. A failed QVERIFY
// leaves only this helper: the failure is recorded, but the calling test runs on.
void Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing or unreadable file gives an empty array and no failure, while an empty file still
// gives a 32-byte digest.
QByteArray Digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every file under a folder, as a sorted list of relative paths; but for the lock and presence files
// by which a running program is seen by a restore, which are no data of the office.
QStringList FilesUnder(const QString& folder)
{
    // A folder that does not exist gives an empty list. The Hidden flag matters because .config
    // and .local start with a dot; without it the iterator would not go down into them and a home
    // full of files would look empty.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(folder).relativeFilePath(it.next());
        const QString name = QFileInfo(path).fileName();
        // Only the file's own name is tested, so a folder with ".station." in its name does not
        // hide the files below it.
        if (name != u"Orvalis.restore-lock" && !name.contains(u".station."))
            files << path;
    }
    // The iterator's order depends on the file system, so the list is sorted to be comparable. The
    // sort goes by character code: "Office/User.MDB" comes before "Orvalis.offices" because f
    // precedes r, and the expected lists have to be written in that order.
    files.sort();
    return files;
}

// Answers the first-start dialog once it shows.
void WhenAsked(std::function<void(FirstStartDialog&)> answer)
{
    // The zero timer fires on the first turn of whichever event loop runs next, which in Main() is
    // meant to be the dialog's. The answer is copied into the timer, but whatever it captures by
    // reference has to live until Main() returns. It must also close the dialog, or Main() keeps
    // waiting.
    QTimer::singleShot(0, [answer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<FirstStartDialog*>(w); dialog && dialog->isVisible())
                return answer(*dialog);
        QFAIL("the first-start question was not shown");
    });
}

// The superuser writes where permission bits forbid it: for the length of a check the process
// works on files as an ordinary user (its effective, and so its file system, user). Nothing changes
// for a run that is not the superuser's, whom the bits stop already.
class AsOrdinaryUser
{
public:
    // The effective user decides, since that is the one whose rights apply to file access.
    AsOrdinaryUser() : m_root(geteuid() == 0)
    {
        // The three arguments are the real, effective and saved user: -1 leaves the real one
        // alone, and the saved one stays 0 so that the destructor may return to it. If the switch
        // fails, the flag is dropped and there is nothing to undo. The group does not change, so a
        // mode meant to stop this user must deny the group as well as others.
        if (m_root && setresuid(-1, 65534, 0) != 0)
            m_root = false;
    }
    ~AsOrdinaryUser()
    {
        if (m_root)
            (void)setresuid(-1, 0, 0);
    }
    // A copy would give the superuser's rights back when it died, while the first object's check
    // was still running.
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    // True only while the destructor has an identity to give back.
    bool m_root;
};

} // namespace

// An installed program laid out as the package lays it out, in a scratch root, and a user's home whose
// configuration and data folders start empty.
class tst_FirstStart : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    // Set anew by init(), all of them below scratch. The program folder ends in a slash, as the
    // folders handed to SetAppFolder do throughout.
    QString root, program, home, configHome, dataHome;

    QString officeFile(const QString& name) const { return FirstStartDialog::ProposedFolder() + name; }

private slots:
    void init()
    {
        root = scratch.path() + QStringLiteral("/root");
        program = root + QStringLiteral("/usr/lib/orvalis/");
        home = scratch.path() + QStringLiteral("/home");
        // Tests leave folders such as share and moved behind. Removing the whole tree, scratch
        // folder included, gives each test an empty start; mkpath then makes it again.
        QDir(scratch.path()).removeRecursively();
        QDir().mkpath(program);
        QDir().mkpath(home);
        // The template under usr/share, beside usr/lib/orvalis, completes the package's layout.
        // The folder without such data, further down, is expected not to count as installed.
        Write(root + QStringLiteral("/usr/share/orvalis/Templates/LABELS.TPL"), "shipped");
        configHome = home + QStringLiteral("/.config");
        dataHome = home + QStringLiteral("/.local/share");
        // Both variables have to be set before anything asks for a path, or the run would work on
        // the real configuration and data of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        SetAppFolder(program);
        SetAppExeName(QStringLiteral("Orvalis"));
        // The settings object outlives a test, so an office folder chosen by the previous one
        // would otherwise still be set and no question would be due.
        settings().DBFolder.clear();
    }

    void cleanup()
    {
        // Runs after a failed test as well, so the databases are closed before the next init()
        // deletes the files beneath them.
        CloseDatabases();
        dbAppointments.reset();
        SetAppFolder(QString());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The kind of program folder decides where everything goes. With the package's layout,
    // settings go to the configuration folder and data to the data folder; with a plain writable
    // folder, both stay beside the program.
    void installedProgramKeepsItsFilesInTheUsersFolders()
    {
        QVERIFY(InstalledProgram());
        QCOMPARE(SettingsFilePath(), configHome + QStringLiteral("/Orvalis/Orvalis.SET"));
        QCOMPARE(OptionsFilePath(), configHome + QStringLiteral("/Orvalis/Orvalis.INI"));
        QCOMPARE(DataFolder(), dataHome + QStringLiteral("/Orvalis/"));
        // Only the two XDG variables are redirected, not HOME, so this is the real home folder and
        // not the member called home.
        QCOMPARE(BrowseFolder(), QDir::homePath() + QLatin1Char('/'));
        // The shipped label template serves until the user has one of their own.
        const QString shipped = root + QStringLiteral("/usr/share/orvalis/Templates/LABELS.TPL");
        // The canonical path is compared because the answer may be spelled with links or ".."
        // steps and still mean the same file.
        QCOMPARE(QFileInfo(ShippedFile(QStringLiteral("Templates/LABELS.TPL"))).canonicalFilePath(), shipped);
        Write(DataFolder() + QStringLiteral("Templates/LABELS.TPL"), "own");
        QCOMPARE(ShippedFile(QStringLiteral("Templates/LABELS.TPL")), DataFolder() + QStringLiteral("Templates/LABELS.TPL"));

        // A writable folder without the package's data beside it is a program folder as it always was.
        const QString copied = scratch.path() + QStringLiteral("/copied/");
        QDir().mkpath(copied);
        SetAppFolder(copied);
        QVERIFY(!InstalledProgram());
        QCOMPARE(SettingsFilePath(), copied + QStringLiteral("Orvalis.SET"));
        QCOMPARE(DataFolder(), copied);
        // No template was put in this folder, yet its path is returned: the result names where the
        // file belongs and does not promise that it exists.
        QCOMPARE(ShippedFile(QStringLiteral("Templates/LABELS.TPL")), copied + QStringLiteral("Templates/LABELS.TPL"));
        // One the user can not write is an installed place wherever it lies.
        QFile::setPermissions(copied, QFile::ReadOwner | QFile::ExeOwner);
        // Hides the member of the same name. A folder still writable after its write bits are gone
        // means the bits do not bind this user, so the part below could not hold and is passed
        // over.
        const bool root = QFileInfo(copied).isWritable();
        QFile::setPermissions(copied, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!root) {
            QFile::setPermissions(copied, QFile::ReadOwner | QFile::ExeOwner);
            SetAppFolder(copied);   // as a start from that folder would
            QVERIFY(InstalledProgram());
            QCOMPARE(SettingsFilePath(), configHome + QStringLiteral("/Orvalis/Orvalis.SET"));
            // cleanup() restores the mode of the program folder only, so this folder's mode is
            // given back here.
            QFile::setPermissions(copied, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The first run asks, makes the office in the proposed folder and starts with it; the next run
    // asks nothing. The program's folder is never written.
    void newOfficeIsMadeOnceAndTheNextStartAsksNothing()
    {
        const QStringList before = FilesUnder(root);
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        WhenAsked([](FirstStartDialog& dialog) {
            QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("optNewOffice"))->isChecked());
            QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("txtNewFolder"))->text(), FirstStartDialog::ProposedFolder());
            dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        // Returns once the queued click has closed the dialog and the start has finished.
        Main();
        QVERIFY2(!settings().DBUnavailable, qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(settings().DBFolder, dataHome + QStringLiteral("/Orvalis/Office/"));
        // The list is compared whole, so a stray temporary file fails the test just as a missing
        // database does.
        QCOMPARE(FilesUnder(home), (QStringList{QStringLiteral(".config/Orvalis/Orvalis.SET"),
                                                QStringLiteral(".local/share/Orvalis/Apprem.MDB"),
                                                QStringLiteral(".local/share/Orvalis/Office/Orvalis.MDB"),
                                                QStringLiteral(".local/share/Orvalis/Office/User.MDB"),
                                                QStringLiteral(".local/share/Orvalis/Orvalis.offices")}));
        // In Qt's flags the two low hex digits are the group's and others' rights. A file of mode
        // 0644 would leave 0x0044 here, while 0600 leaves nothing, so the settings must be
        // readable by their owner alone.
        QCOMPARE(QFile::permissions(SettingsFilePath()) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(GetFirstValue(*dbUser, QStringLiteral("SELECT count(*) FROM users")).toInt(), 1);
        const QByteArray settingsDigest = Digest(SettingsFilePath());
        CloseDatabases();

        // Fires only if a dialog's loop runs; gone with the test otherwise.
        QTimer asked;
        // WhenAsked would not do here, since it fails when no dialog shows. This timer turns that
        // round: finding the dialog is the failure, and finding none passes silently.
        asked.setSingleShot(true);
        connect(&asked, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<FirstStartDialog*>(w) && w->isVisible()) {
                    // Rejecting comes first because QFAIL returns from the lambda at once. With
                    // the dialog left open, Main() would wait for good.
                    static_cast<QDialog*>(w)->reject();
                    QFAIL("asked again");
                }
        });
        asked.start(0);
        Main();
        QVERIFY(!settings().DBUnavailable);
        // Equal digests show that the second start left the content of the settings as the first
        // one wrote it.
        QCOMPARE(Digest(SettingsFilePath()), settingsDigest);
        QCOMPARE(FilesUnder(root), before);
    }

    void leavingTheQuestionEndsTheRunAndWritesNothing()
    {
        ScriptedMessages msgs;
        // While this object lives, the end of the program reaches the test as an AppExitCalled
        // exception, so the checks after Main() can still run.
        ScopedAppExit exits;
        WhenAsked([](FirstStartDialog& dialog) { dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); });
        QVERIFY_THROWS_EXCEPTION(AppExitCalled, Main());
        QCOMPARE(msgs.count(), 0);
        // FilesUnder lists files only, so an empty folder made on the way would not show here.
        QCOMPARE(FilesUnder(home), QStringList());
    }

    // A folder that is not a whole office of this program is refused with the reason, and nothing is written.
    void joiningRefusesWhatIsNotAnOffice_data()
    {
        // The layout chooses how the test fills the folder, and the reason is a part of the
        // message that must appear, so each row checks the cause of the refusal and not merely
        // that there was one.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing typed") << u"none"_s << u"Δεν ορίσατε φάκελο."_s;
        QTest::newRow("no such folder") << u"missing"_s << u"δεν υπάρχει"_s;
        QTest::newRow("empty folder") << u"empty"_s << u"δεν περιέχει το αρχείο Orvalis.MDB"_s;
        QTest::newRow("half an office") << u"half"_s << u"δεν περιέχει το αρχείο User.MDB"_s;
        // Both files are sound databases under the expected names but with each other's content,
        // so only a look inside can tell.
        QTest::newRow("files swapped") << u"swapped"_s << u"δεν είναι βάση δεδομένων του προγράμματος"_s;
        QTest::newRow("text files") << u"text"_s << u"δεν είναι βάση δεδομένων του προγράμματος"_s;
        QTest::newRow("cut file") << u"cut"_s << u"κατεστραμμένο"_s;
    }
    void joiningRefusesWhatIsNotAnOffice()
    {
        QFETCH(QString, layout);
        QFETCH(QString, reason);
        const QString office = scratch.path() + QStringLiteral("/share/");
        const QString main = office + QStringLiteral("Orvalis.MDB"), user = office + QStringLiteral("User.MDB");
        // The row with nothing typed gets an empty folder too; what sets it apart is the blank
        // text field further down.
        if (layout != u"missing"_s)
            QDir().mkpath(office);
        if (layout == u"half"_s)
            CreateDatabaseFile(main, DbFile::Main);
        if (layout == u"swapped"_s) {
            CreateDatabaseFile(main, DbFile::User);
            CreateDatabaseFile(user, DbFile::Main);
        }
        if (layout == u"text"_s) {
            Write(main, "not a database\n");
            Write(user, "not a database\n");
        }
        if (layout == u"cut"_s) {
            CreateDatabaseFile(main, DbFile::Main);
            CreateDatabaseFile(user, DbFile::User);
            QFile f(main);
            // The first 1000 bytes keep the database header, so the file still presents itself as
            // a database while its later pages are gone. That is why the reason expected is damage
            // and not, as for the text files, a foreign format.
            QVERIFY(f.resize(1000));
        }
        // For the missing folder this list is empty, and the same comparison at the end then shows
        // that no file was put there.
        const QStringList officeBefore = FilesUnder(office);

        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // The dialog is never shown; its buttons are clicked from code. Its result is Rejected
        // from the outset, so that value alone proves little: the one message counted below shows
        // that OK was handled and refused.
        FirstStartDialog dialog;
        dialog.findChild<QRadioButton*>(QStringLiteral("optJoinOffice"))->setChecked(true);
        QVERIFY(!dialog.findChild<QLineEdit*>(QStringLiteral("txtNewFolder"))->isEnabled());
        dialog.findChild<QLineEdit*>(QStringLiteral("txtJoinFolder"))->setText(layout == u"none"_s ? QString() : office);
        dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(msgs.count(), 1);
        QVERIFY2(msgs.lastText().contains(reason), qPrintable(msgs.lastText()));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(FilesUnder(home), QStringList());
        QCOMPARE(FilesUnder(office), officeBefore);
    }

    // An office made by an older version is joined as it stands; its next start upgrades it, keeping its rows.
    void joiningAnOlderOfficeKeepsItAndTheStartUpgradesIt()
    {
        const QString office = scratch.path() + QStringLiteral("/share/");
        QDir().mkpath(office);
        CreateDatabaseFile(office + QStringLiteral("Orvalis.MDB"), DbFile::Main);
        CreateDatabaseFile(office + QStringLiteral("User.MDB"), DbFile::User);
        {
            // The inner block closes this connection before the digest is taken, so the file is at
            // rest by then.
            const auto db = Database::Open(office + QStringLiteral("Orvalis.MDB"));
            db->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname) VALUES ('0123456789ABCDEF0123456789ABCDEF', 'Παπάς')"));
            // Only the version number goes back by one; the tables stay as CreateDatabaseFile made
            // them. The start judges by this number whether to upgrade.
            db->Execute(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion - 1));
        }
        const QByteArray untouched = Digest(office + QStringLiteral("Orvalis.MDB"));

        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        FirstStartDialog dialog;
        dialog.findChild<QRadioButton*>(QStringLiteral("optJoinOffice"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("txtJoinFolder"))->setText(office);
        dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QVERIFY2(msgs.count() == 0, qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Joining may read the office but not change a byte of it; the upgrade is left to Main().
        QCOMPARE(Digest(office + QStringLiteral("Orvalis.MDB")), untouched);
        // Orvalis.offices is not there yet: it shows up in the lists taken after Main(), not after
        // the dialog alone.
        QCOMPARE(FilesUnder(home), (QStringList{QStringLiteral(".config/Orvalis/Orvalis.SET"),
                                                QStringLiteral(".local/share/Orvalis/Apprem.MDB")}));

        // No answer is queued, because the settings the dialog saved already name the office.
        Main();
        QVERIFY2(!settings().DBUnavailable, qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(settings().DBFolder, office);
        QCOMPARE(GetFirstValue(*dbMain, QStringLiteral("PRAGMA user_version")).toInt(), SchemaVersion);
        QCOMPARE(GetFirstValue(*dbMain, QStringLiteral("SELECT cl_lastname FROM clients")).toString(), QStringLiteral("Παπάς"));
    }

    // An office the user can read but not write is refused before it is taken: the engine could
    // not even write its journal there, and the next start would end.
    void joiningAFolderTheUserCanNotWriteIsRefused_data()
    {
        QTest::addColumn<QFile::Permissions>("folderMode");
        QTest::addColumn<QFile::Permissions>("fileMode");
        QTest::addColumn<QString>("reason");
        const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        const QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        // Each row withholds one right only, so the reason has a single cause: first folder 0555
        // with files 0666, then folder 0777 with files 0444. Owner, group and others get the same
        // bits, so it does not matter as which of them the check runs.
        QTest::newRow("read-only folder") << (read | enter) << (read | write) << u"Δεν επιτρέπεται η εγγραφή στον φάκελο"_s;
        QTest::newRow("read-only database") << (read | enter | write) << read << u"Δεν επιτρέπεται η εγγραφή στο αρχείο"_s;
    }
    void joiningAFolderTheUserCanNotWriteIsRefused()
    {
        QFETCH(QFile::Permissions, folderMode);
        QFETCH(QFile::Permissions, fileMode);
        QFETCH(QString, reason);
        const QString office = scratch.path() + QStringLiteral("/share/");
        QDir().mkpath(office);
        CreateDatabaseFile(office + QStringLiteral("Orvalis.MDB"), DbFile::Main);
        CreateDatabaseFile(office + QStringLiteral("User.MDB"), DbFile::User);
        const QByteArray untouched = Digest(office + QStringLiteral("Orvalis.MDB"));
        const QFile::Permissions scratchMode = QFile::permissions(scratch.path());
        // The ordinary user has to pass through the scratch folder to reach the office. Without
        // this bit the refusal could come from not getting there at all.
        QFile::setPermissions(scratch.path(), scratchMode | QFile::ExeOther);
        // Modes change only now, with both databases made and digested: in a folder of mode 0555
        // an ordinary run could no longer create them.
        QFile::setPermissions(office + QStringLiteral("Orvalis.MDB"), fileMode);
        QFile::setPermissions(office + QStringLiteral("User.MDB"), fileMode);
        QFile::setPermissions(office, folderMode);

        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        FirstStartDialog dialog;
        dialog.findChild<QRadioButton*>(QStringLiteral("optJoinOffice"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("txtJoinFolder"))->setText(office);
        {
            // Only the click runs with lowered rights. The block ends before the modes are
            // restored, since changing them takes the owner of the files or the superuser.
            const AsOrdinaryUser user;
            dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        }
        // Restored ahead of the checks, because a failing QCOMPARE leaves the test at once and the
        // next init() must still be able to empty this folder.
        QFile::setPermissions(office, folderMode | QFile::WriteOwner);
        QFile::setPermissions(scratch.path(), scratchMode);
        QCOMPARE(msgs.count(), 1);
        QVERIFY2(msgs.lastText().contains(reason), qPrintable(msgs.lastText()));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(FilesUnder(home), QStringList());
        // The probe leaves nothing behind, and the files are as they were.
        QCOMPARE(FilesUnder(office), (QStringList{QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB")}));
        QCOMPARE(Digest(office + QStringLiteral("Orvalis.MDB")), untouched);
    }

    // A station whose office folder went away asks the question again, the old folder offered to
    // join; the answer keeps the station's code, and leaving ends the run as the first time.
    void aStationWhoseOfficeIsGoneAsksAgain_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("joined where it moved") << true;
        QTest::newRow("left") << false;
    }
    void aStationWhoseOfficeIsGoneAsksAgain()
    {
        QFETCH(bool, answered);
        const QString office = scratch.path() + QStringLiteral("/share/");
        const QString moved = scratch.path() + QStringLiteral("/moved/");
        QDir().mkpath(office);
        CreateDatabaseFile(office + QStringLiteral("Orvalis.MDB"), DbFile::Main);
        CreateDatabaseFile(office + QStringLiteral("User.MDB"), DbFile::User);
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        {
            // A dialog answered directly saves the settings, and the Main() below then makes this
            // a station that has started once and holds a code.
            FirstStartDialog dialog;
            dialog.findChild<QRadioButton*>(QStringLiteral("optJoinOffice"))->setChecked(true);
            dialog.findChild<QLineEdit*>(QStringLiteral("txtJoinFolder"))->setText(office);
            dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        Main();
        QVERIFY(!settings().DBUnavailable);
        const QString station = settings().StationCode;
        // Nothing may hold the files when the folder is renamed, and the next Main() has to open
        // its databases afresh.
        CloseDatabases();
        dbAppointments.reset();
        QVERIFY(QDir().rename(office, moved));

        QString question, offered;
        QStringList looked;
        // Runs inside the Main() called further down, while the locals it refers to are still
        // alive. What it saw is carried out in them and compared once the dialog has closed.
        WhenAsked([&](FirstStartDialog& dialog) {
            looked = ScreenWalk::Shoot(&dialog, u"frmFirstStart-again"_s);
            question = dialog.findChild<QLabel*>(QStringLiteral("lblQuestion"))->text();
            QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("optJoinOffice"))->isChecked());
            auto* folder = dialog.findChild<QLineEdit*>(QStringLiteral("txtJoinFolder"));
            offered = folder->text();
            if (!answered)
                return dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            folder->setText(moved);
            dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        if (answered) {
            Main();
            QVERIFY2(!settings().DBUnavailable, qPrintable(msgs.texts().join(u'\n')));
            QCOMPARE(settings().DBFolder, moved);
            QCOMPARE(settings().StationCode, station);
            // Reading the settings back from disk shows that folder and code were saved and not
            // just held in memory.
            QVERIFY(ReadSettings());
            QCOMPARE(settings().DBFolder, moved);
            QCOMPARE(settings().StationCode, station);
        } else {
            ScopedAppExit exits;
            QVERIFY_THROWS_EXCEPTION(AppExitCalled, Main());
        }
        // The list holds what the walk found amiss on the screen, so empty is the good result.
        QVERIFY2(looked.isEmpty(), ScreenWalk::Report(u"frmFirstStart-again"_s, looked).constData());
        // cleanPath drops the trailing slash, so the text matches whether the question writes the
        // folder with one or without.
        QVERIFY2(question.contains(u"δεν υπάρχει"_s) && question.contains(QDir::cleanPath(office)), qPrintable(question));
        QCOMPARE(QDir::cleanPath(offered), QDir::cleanPath(office));
    }

    // The third answer: the office's server, checked before it is taken (a refusal says why and
    // writes nothing), then the station works on it from its next start, the password kept apart.
    void joiningTheOfficeServer()
    {
        ServerCluster& cluster = ServerCluster::Shared();
        const QString office = cluster.officeDatabase();
        // The path part of the address is a slash and the database name, for example "/office",
        // and mid(1) leaves "office" for the dialog's field.
        const QString database = QUrl(office).path().mid(1);
        // libpq looks for its password file where this variable points, so the file of whoever
        // runs the tests is neither read nor changed.
        qputenv("PGPASSFILE", QFile::encodeName(scratch.path() + QStringLiteral("/pgpass")));
        cluster.setPasswordRole(u"station"_s, u"μυστικό"_s);
        // Fills the server fields but leaves the click to the caller. The host field is given the
        // folder of the server's socket in place of a host name.
        const auto fill = [&](FirstStartDialog& dialog, const QString& name, const QString& password) {
            dialog.findChild<QRadioButton*>(u"optOfficeServer"_s)->setChecked(true);
            QVERIFY(!dialog.findChild<QLineEdit*>(u"txtJoinFolder"_s)->isEnabled());
            dialog.findChild<QLineEdit*>(u"txtServerHost"_s)->setText(cluster.socketFolder());
            dialog.findChild<QLineEdit*>(u"txtServerDatabase"_s)->setText(name);
            dialog.findChild<QLineEdit*>(u"txtServerUser"_s)->setText(u"station"_s);
            dialog.findChild<QLineEdit*>(u"txtServerPassword"_s)->setText(password);
        };

        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        {
            // Each attempt has one thing wrong: first the password, then the database name. Both
            // use the same dialog, so a refusal must leave it fit for another try.
            FirstStartDialog dialog;
            fill(dialog, database, u"λάθος"_s);
            dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY2(msgs.lastText().contains(u"δεν δέχτηκε τον χρήστη ή τον κωδικό"_s), qPrintable(msgs.lastText()));
            fill(dialog, u"nooffice"_s, u"μυστικό"_s);
            dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY2(msgs.lastText().contains(u"δεν υπάρχει στον διακομιστή"_s), qPrintable(msgs.lastText()));
            QCOMPARE(FilesUnder(home), QStringList());
            QVERIFY(!QFile::exists(PasswordFilePath()));
        }
        QStringList looked;
        WhenAsked([&](FirstStartDialog& dialog) {
            fill(dialog, database, u"μυστικό"_s);
            // The picture is taken before the click, which closes the dialog.
            looked = ScreenWalk::Shoot(&dialog, u"frmFirstStart-server"_s);
            dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        Main();
        QVERIFY2(!settings().DBUnavailable, qPrintable(msgs.texts().join(u'\n')));
        QVERIFY2(looked.isEmpty(), ScreenWalk::Report(u"frmFirstStart-server"_s, looked).constData());
        QVERIFY(dbMain->IsServer());
        QVERIFY(Database::IsServerAddress(settings().DBFolder));
        // The password is looked for as typed and percent-encoded: its first letter is the bytes
        // CE BC in UTF-8, so in an address it would begin with %CE.
        QVERIFY(!settings().DBFolder.contains(u"μυστικό"_s) && !settings().DBFolder.contains(u"%CE"_s));
        // No Office folder appears, as the office's data lie on the server; the appointments file
        // stays local all the same.
        QCOMPARE(FilesUnder(home),
                 (QStringList{u".config/Orvalis/Orvalis.SET"_s, u".local/share/Orvalis/Apprem.MDB"_s, u".local/share/Orvalis/Orvalis.offices"_s}));
        QFile settingsFile(SettingsFilePath());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        // An address carrying a password has the form user:password@host, so the user name
        // followed by a colon would give it away however the password is encoded.
        QVERIFY(!settingsFile.readAll().contains("station:"));
        CloseDatabases();
        dbAppointments.reset();
        // The next start asks nothing: the address from the settings, the password from the file.
        Main();
        QVERIFY2(!settings().DBUnavailable, qPrintable(msgs.texts().join(u'\n')));
        QVERIFY(dbMain->IsServer());
        // The variable belongs to the process, and neither init() nor cleanup() touches it.
        qunsetenv("PGPASSFILE");
    }

    // One of the two files is enough for a refusal. No choice is clicked because a new office is
    // the dialog's default, and the file list shows that neither the missing database nor any
    // settings were added.
    void newOfficeIsNotMadeOverAnExistingOne()
    {
        const QString office = FirstStartDialog::ProposedFolder();
        QDir().mkpath(office);
        CreateDatabaseFile(office + QStringLiteral("User.MDB"), DbFile::User);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        FirstStartDialog dialog;
        dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QVERIFY2(msgs.lastText().contains(QStringLiteral("περιέχει ήδη βάση δεδομένων")), qPrintable(msgs.lastText()));
        QCOMPARE(FilesUnder(home), QStringList{QStringLiteral(".local/share/Orvalis/Office/User.MDB")});
    }
};

// Sets up the QApplication that the dialogs need and runs the private slots. The include after it
// is required because a Q_OBJECT class is defined in a source file here.
QTEST_MAIN(tst_FirstStart)
#include "tst_firststart.moc"
