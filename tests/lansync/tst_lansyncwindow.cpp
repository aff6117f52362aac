/*
 * Runs the LAN sync window and the copy back against an office folder and a laptop folder that are
 * built for the test. A typical test puts rows and files on one or both sides, closes the office,
 * queues the answers to the message boxes, presses a button found by its object name, and then
 * checks settings, paths, row counts and files on the disk. The sync replays the laptop's journal,
 * lan_sync, into the office and leaves dbMain on the office file; the copy back carries office
 * rows and photos to the laptop. The tests share the globals dbMain, dbUser and settings(), so the
 * world is built anew before each of them. Answers have to be queued before the click, because the
 * click runs the whole job before it returns.
 */
#include "LanFixture.h"
#include "core/AppState.h"
#include "core/ChangePoller.h"
#include "core/DatabaseSwap.h"
#include "core/LanJournal.h"
#include "core/OfficeMove.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "lansync/CopyBack.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/ReadableColours.h"
#include "lansync/LanSync.h"
#include "lansync/LanSyncWaitDialog.h"
#include "lansync/LanSyncWindow.h"
#include "parties/Client.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/Themes.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

class tst_LanSyncWindow : public QObject
{
    Q_OBJECT

    std::optional<LanWorld> world;
    // The process-wide hooks as they stood before the test. They are put back in cleanup, so that
    // no lambda holding this object is left in them after the run.
    StartupHooks savedHooks;
    // One entry for each start-up hook called, in the order of the calls. An empty list shows that
    // nothing was reloaded, which is what a failed sync must leave.
    QStringList reloads;

    // Saves through Client rather than by plain SQL, so the change also lands in the journal: one
    // call leaves one row in lan_sync for the sync to replay. The row goes to whatever file dbMain
    // is on, so after a successful sync the same call writes to the office. A failed save gives 0.
    static qint32 addLocalClient(const QString& name)
    {
        Client c;
        c.LName = name;
        return c.Save() ? c.ID : 0;
    }
    static int count(Database& db, const QString& table)
    {
        // A table name cannot be bound as a parameter, so it is put into the text; callers pass
        // fixed names.
        return db.Scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table)).toInt();
    }
    // Both local files as they are on the disk.
    int localCount(const QString& table)
    {
        // A connection of its own on the laptop's path, because dbMain points at the office file
        // while the computer is online and would count the wrong rows.
        auto db = Database::Open(world->local.folder.file(u"Orvalis.MDB"_s));
        return count(*db, table);
    }

private slots:
    void init()
    {
        world.emplace();
        // The hooks must be saved before the four assignments below, or cleanup would put the
        // test's own lambdas back.
        savedHooks = StartupHooks::Get();
        reloads.clear();
        // This hook records the path dbMain has when it is called, not a fixed word. The first
        // entry of the list thus proves that the switch to the office file came before the
        // languages were loaded.
        StartupHooks::Get().initLanguages = [this] { reloads << dbMain->Path(); };
        StartupHooks::Get().loadLocations = [this] { reloads << u"locations"_s; };
        StartupHooks::Get().loadTypes = [this] { reloads << u"types"_s; };
        StartupHooks::Get().loadScopes = [this] { reloads << u"scopes"_s; };
    }
    void cleanup()
    {
        StartupHooks::Get() = savedHooks;
        world.reset();
    }

    void theOfficeIsReachableOnlyWithBothFiles()
    {
        QVERIFY(CanReachMainDatabase());
        // The main file is left in place, so the second check can fail on the user file alone.
        QFile::remove(world->office(u"User.MDB"_s));
        QVERIFY(!CanReachMainDatabase());
    }

    void theWaitNoticeAndTheWindowLookRight()
    {
        LanSyncWaitDialog* wait = new LanSyncWaitDialog;
        wait->StartMessage();
        QCOMPARE(wait->findChild<QLabel*>(u"Label1"_s)->text(), u"Γίνεται έλεγχος για σύνδεση με την κύρια Γ.Δ."_s);
        const QColor red = wait->palette().color(QPalette::Window);
        // The notice has to be a pure red, with no green or blue in it, and above 150 so that it
        // is not nearly black. The next check makes sure that the text can still be read on it.
        QVERIFY(red.red() > 150 && red.green() == 0 && red.blue() == 0);
        QVERIFY(ContrastRatio(red, wait->palette().color(QPalette::WindowText)) >= kReadableContrast);
        SCREEN_LOOK(wait, u"lan-wait"_s);
        wait->StopMessage();

        LanSyncWindow window;
        QCOMPARE(window.windowTitle(), u"Συγχρονισμός βάσης δεδομένων"_s);
        QCOMPARE(window.findChild<QLineEdit*>(u"txtRemDB"_s)->text(), settings().LanDBFolder + u"/Orvalis.MDB"_s);
        // A child of a window that was never shown reports that it is not visible, so the button
        // checks further down need this call.
        window.show();
        // The window starts its work from this timer. Stopped here, it cannot begin a sync that
        // would overwrite the progress values set below.
        window.findChild<QTimer*>(u"Timer1"_s)->stop();
        window.SetPartProgress(u"Ενημέρωση αντικειμένων..."_s, 2, 5);
        window.SetTotalProgress(u"Γίνεται συγρονισμός με την κύρια βάση δεδομένων ..."_s, 1, 3);
        // An empty text and a negative number leave what they stand for.
        window.SetPartProgress(QString(), -1, -1);
        QCOMPARE(window.findChild<QLabel*>(u"lblPart"_s)->text(), u"Ενημέρωση αντικειμένων..."_s);
        QCOMPARE(window.findChild<QProgressBar*>(u"prgPart"_s)->value(), 2);
        QCOMPARE(window.findChild<QProgressBar*>(u"prgPart"_s)->maximum(), 5);
        // Opened in this way the window offers the sync; the button for the copy back stays
        // hidden.
        QVERIFY(window.findChild<QPushButton*>(u"cmdSync"_s)->isVisible());
        QVERIFY(!window.findChild<QPushButton*>(u"cmdReplicate"_s)->isVisible());
        SCREEN_LOOK(&window, u"lan-window"_s);
        window.close();
    }

    // The heading keeps its red as far as the theme lets it read.
    void theHeadingReadsUnderTheTheme_data()
    {
        AddThemeRows();
    }
    void theHeadingReadsUnderTheTheme()
    {
        QFETCH(QPalette, theme);
        // The theme has to be in force before the window is built, and the returned object is held
        // to the end of the test.
        const auto restore = UseTheme(theme);
        LanSyncWindow window;
        QLabel* heading = nullptr;
        // The heading is looked up by its text instead of an object name, so a change of the
        // wording makes the search come back empty and the test fail at the check for null.
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->text() == u"Παρακαλώ περιμένετε ...."_s)
                heading = label;
        QVERIFY(heading);
        QVERIFY(ReadsInItsOwnColour(heading));
        const QColor colour = heading->palette().color(QPalette::WindowText);
        // Red must be more than twice the stronger of the other two. With red 200, a green of 90
        // passes (200 > 180) and a green of 100 does not (200 > 200 is false).
        QVERIFY(colour.red() > 2 * std::max(colour.green(), colour.blue()));
    }

    void startUpReplaysConnectsAndExitCopiesBack()
    {
        ScriptedMessages messages;
        const qint32 id = addLocalClient(u"Ταξιδιώτης"_s);
        QVERIFY(id > 0);
        WriteFileBytes(world->officePhotos() + u"office.jpg"_s, "office photo");
        // The record names the photo written just above. Both are needed for the end of the test,
        // where the copy back has to bring office.jpg into the laptop's photo folder.
        world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('I', 1, 'office.jpg')"_s);
        world->closeOffice();
        messages.expect(MsgResult::Ok);

        // The window is modal, so this returns once the run is over and its message has been
        // answered.
        ShowLanSync();

        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.lastText(), u"Ο συγχρονισμός με την κύρια βάση δεδομένων ολοκληρώθηκε.\nΤο πρόγραμα έχει συνδεθεί με την κύρια Β.Δ."_s);
        QVERIFY(settings().LanOnline);
        QVERIFY(!IsLanClient());
        QCOMPARE(dbMain->Path(), world->office(u"Orvalis.MDB"_s));
        QCOMPARE(settings().PhotosFolder, settings().LanDBFolder + u"/PHOTOS/"_s);
        QCOMPARE(count(*dbMain, u"clients"_s), 1);
        // The order counts as well as the content: languages first, with dbMain already on the
        // office path, then locations, types and scopes, each once.
        QCOMPARE(reloads, (QStringList{dbMain->Path(), u"locations"_s, u"types"_s, u"scopes"_s}));
        // The replayed changes have left the journal in the laptop's own file; had they stayed,
        // the next sync would replay them again.
        QCOMPARE(localCount(u"lan_sync"_s), 0);

        // Online work lands in the office only, until the copy back at exit.
        QVERIFY(addLocalClient(u"Στο γραφείο"_s) > 0);
        QCOMPARE(localCount(u"clients"_s), 1);
        // No second answer was queued, and the count of messages stays at 1: the copy back at exit
        // works without a word when it succeeds.
        DisconnectFromMainDatabase();
        QCOMPARE(messages.count(), 1);
        QVERIFY(!settings().LanOnline);
        QCOMPARE(dbMain->Path(), world->local.folder.file(u"Orvalis.MDB"_s));
        QCOMPARE(settings().PhotosFolder, PhotosFolderOf(settings().DBFolder));
        // Both clients are in the laptop's file now: the one replayed into the office at the start
        // and the one added there while online. Before the copy back this file held 1.
        QCOMPARE(count(*dbMain, u"clients"_s), 2);
        QCOMPARE(FileBytes(settings().PhotosFolder + u"office.jpg"_s), QByteArray("office photo"));
        // Nothing of the copy is left beside the databases.
        QCOMPARE(QDir(world->local.folder.path()).entryList({u"*.new"_s}, QDir::Files), QStringList());
        QVERIFY(IsLanClient());
    }

    void theOfficeFolderMayNotBeThisComputersOwn_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << QString();
        QTest::newRow("database folder") << u"db"_s;
        QTest::newRow("program folder with a slash") << u"app/"_s;
    }
    void theOfficeFolderMayNotBeThisComputersOwn()
    {
        QFETCH(QString, folder);
        ScriptedMessages messages;
        addLocalClient(u"Μένει"_s);
        // The rows carry short marks instead of paths, because Qt Test calls the data function
        // before init has built the world and its folders. The mark is turned into the real folder
        // here; anything but the two known marks gives an empty folder.
        settings().LanDBFolder = folder == u"db"_s ? settings().DBFolder : folder == u"app/"_s ? AppFolder() : QString();
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.lastText(), u"Δεν έχετε ορίσει τον φάκελο δικτύου που βρίσκεται η βάση δεδομένων\n"
                                      "με την οποία θα γίνει ο συγχρονισμός.\n"
                                      "Ο συγχρονισμός θα διακοπεί."_s);
        QVERIFY(!settings().LanOnline);
        QCOMPARE(dbMain->Path(), world->local.folder.file(u"Orvalis.MDB"_s));
        // The journal still holds the client, so the refusal lost no change and a later sync can
        // replay it.
        QVERIFY(count(*dbMain, u"lan_sync"_s) > 0);
    }

    // The office moved to another place since this computer last saw it: asked once, the laptop
    // follows it as a station does; declined, nothing goes to the place it left.
    void aMovedOfficeIsFollowedOrLeftAlone_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::newRow("followed") << true;
        QTest::newRow("declined") << false;
    }
    void aMovedOfficeIsFollowedOrLeftAlone()
    {
        QFETCH(bool, follow);
        ScriptedMessages messages;
        QVERIFY(addLocalClient(u"Ταξιδιώτης"_s) > 0);
        world->closeOffice();
        const QString left = settings().LanDBFolder;
        QTemporaryDir newPlace;
        const QString moved = newPlace.filePath(u"office"_s);
        const MoveResult move = MoveOffice(left, moved);
        QVERIFY2(move.ok, qPrintable(move.text));
        // The bytes of the file at the place the office left, taken after the move. They are
        // compared after the run, since neither answer may lead to a write there.
        const QByteArray before = FileBytes(world->office(u"Orvalis.MDB"_s));

        // Two answers are queued in the order of the boxes: first the question whether to follow
        // the move, then the closing message.
        messages.expect(follow ? MsgResult::Yes : MsgResult::No);
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.count(), 2);
        QVERIFY2(messages.shown().at(0).text.contains(moved), qPrintable(messages.shown().at(0).text));
        QCOMPARE(FileBytes(world->office(u"Orvalis.MDB"_s)), before);
        if (follow) {
            QVERIFY(settings().LanOnline);
            QCOMPARE(settings().LanDBFolder, moved);
            QCOMPARE(dbMain->Path(), moved + u"/Orvalis.MDB"_s);
            QCOMPARE(count(*dbMain, u"clients"_s), 1);
            QCOMPARE(window.findChild<QLineEdit*>(u"txtRemDB"_s)->text(), moved + u"/Orvalis.MDB"_s);
            // The folder is emptied in memory and read again from the stored settings. That shows
            // the new place was saved, and not just set for this run.
            settings().LanDBFolder.clear();
            QVERIFY(ReadSettings());
            QCOMPARE(settings().LanDBFolder, moved);
        } else {
            QCOMPARE(messages.lastText(), u"Ο συγχρονισμός με την κύρια βάση δεδομένων δεν έγινε, γιατί το γραφείο μεταφέρθηκε από "
                                          "το \"%1\" στο \"%2\".\nΟι αλλαγές του υπολογιστή έμειναν σε αυτόν και το πρόγραμμα θα "
                                          "συνεχίσει με την τοπική βάση δεδομένων."_s.arg(left, moved));
            QVERIFY(!settings().LanOnline);
            QCOMPARE(settings().LanDBFolder, left);
            QCOMPARE(dbMain->Path(), world->local.folder.file(u"Orvalis.MDB"_s));
            QVERIFY(count(*dbMain, u"lan_sync"_s) > 0);
        }
    }

    void aFailedReplayStaysOnTheLocalDatabases()
    {
        ScriptedMessages messages;
        addLocalClient(u"Κακός"_s);
        // The trigger makes the office refuse any new client, so the replay opens the office
        // normally and fails on its first write.
        world->officeMain->Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON clients BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        world->closeOffice();
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.lastText().startsWith(u"Ο συγχρονισμός με την κύρια βάση δεδομένων διακόπηκε.\n"_s));
        QCOMPARE(messages.shown().last().icon, MsgIcon::Warning);
        QVERIFY(!settings().LanOnline);
        QCOMPARE(dbMain->Path(), world->local.folder.file(u"Orvalis.MDB"_s));
        // The one change is still to be replayed, and the empty reload list below shows that the
        // run never reached the point where the program's lists are loaded from the office.
        QCOMPARE(count(*dbMain, u"lan_sync"_s), 1);
        QVERIFY(reloads.isEmpty());
    }

    // The office's photo folder is no folder, or a folder that is not the office's (it holds none of
    // the photos the office's records name, as a share's mount point with nothing mounted or a folder
    // an earlier release left): the window says so before anything is written, naming the folder,
    // and that the changes stayed here (not an editor's sentence); the computer stays on its own
    // files with every change still to replay.
    void anOfficePhotoFolderThatIsNoFolderStopsTheSyncBeforeItStarts_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("told");
        // The second column is the piece of the message that tells the two causes apart: the path
        // is not a folder, or the folder is not connected.
        QTest::newRow("a file in its place") << false << u"δεν είναι φάκελος"_s;
        QTest::newRow("none of the office's photos") << true << u"δεν είναι συνδεδεμένος"_s;
    }
    void anOfficePhotoFolderThatIsNoFolderStopsTheSyncBeforeItStarts()
    {
        QFETCH(bool, folder);
        QFETCH(QString, told);
        ScriptedMessages messages;
        addLocalClient(u"Φωτογράφος"_s);
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('E', 'Φ1')"_s);
        // The id is taken before the change is logged, because the journal row is an insert too
        // and would replace the last id. These rows are written by plain SQL, which journals
        // nothing, so each is logged by hand.
        const qint32 estate = qint32(dbMain->LastInsertId());
        LogLanChange(estate, ObjectKind::Estate, ChangeAction::Added);
        dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('I', ?, 'p.jpg')"_s, {estate});
        LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, ChangeAction::Added);
        WriteFileBytes(settings().PhotosFolder + u"p.jpg"_s, "jpeg");
        const QString photos = world->officePhotos();
        QVERIFY(QDir(photos).removeRecursively());
        // With a folder, the office gets a record naming o.jpg while its photo folder is empty, so
        // none of its photos can be found. Without one, a plain file takes the folder's name.
        if (folder) {
            QVERIFY(QDir().mkpath(photos));
            world->officeMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('O', 'Π1')"_s);
            world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('OI', ?, 'o.jpg')"_s,
                                       {world->officeMain->LastInsertId()});
        } else {
            // The photo path ends in a slash, and a file cannot be created under such a name;
            // cleanPath takes the slash off.
            WriteFileBytes(QDir::cleanPath(photos), "no folder");
        }
        // Counted before the run and compared after it, so the test does not depend on how many
        // rows the saves above have journalled.
        const int journalled = count(*dbMain, u"lan_sync"_s);
        world->closeOffice();
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.count(), 1);
        const QString shown = messages.lastText();
        // The message must name the folder in quotes, give the cause and say that the changes
        // stayed on the computer. The last word must be absent, as it belongs to the sentence
        // meant for an editor window.
        QVERIFY2(shown.contains(u"\"%1\""_s.arg(photos)) && shown.contains(told)
                     && shown.contains(u"έμειναν στον υπολογιστή"_s) && !shown.contains(u"παράθυρο"_s),
                 qPrintable(shown));
        QCOMPARE(messages.shown().last().icon, MsgIcon::Warning);
        QVERIFY(!settings().LanOnline);
        QCOMPARE(dbMain->Path(), world->local.folder.file(u"Orvalis.MDB"_s));
        QCOMPARE(count(*dbMain, u"lan_sync"_s), journalled);
        world->openOffice();
        // The client was journalled before the estate and the photo, so a run that wrote first and
        // looked at the folder later would have left it here. The counts of 1 below are the rows
        // this test put into the office itself.
        QCOMPARE(count(*world->officeMain, u"clients"_s), 0);
        QCOMPARE(count(*world->officeMain, u"estates"_s), folder ? 1 : 0);
        QCOMPARE(count(*world->officeMain, u"est_images"_s), folder ? 1 : 0);
        if (folder)
            QCOMPARE(QDir(photos).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A run that stops after a stored row put the laptop's other bytes of a photo aside still says
    // where they are, in the one message that tells of the stop.
    void aStoppedRunSaysWhereTheLaptopsPhotoWentAside()
    {
        ScriptedMessages messages;
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('E', 'Φ1')"_s);
        const qint32 estate = qint32(dbMain->LastInsertId());
        // The same est_uid as on the laptop, so both sides hold the same estate although their
        // numeric ids may differ.
        world->officeMain->Execute(u"INSERT INTO estates (est_uid, est_code) VALUES ('E', 'Φ1')"_s);
        world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, img_descr, last_update) "
                                   "VALUES ('IMG', ?, 'pic.jpg', 'Πρόσοψη', 1)"_s,
                                   {world->officeMain->LastInsertId()});
        // The refusal is limited to the photo with uid BAD. The other photo can be stored, so the
        // run stops after part of its work is done.
        world->officeMain->Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON est_images WHEN NEW.img_uid = 'BAD' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        WriteFileBytes(world->officePhotos() + u"pic.jpg"_s, "the office's photo");
        world->later();
        // The order matters: IMG is journalled first and stored, then BAD is refused. Turned
        // round, the run would stop before any photo had been put aside.
        for (const auto& [uid, name] : {std::pair{"IMG", "pic.jpg"}, std::pair{"BAD", "bad.jpg"}}) {
            dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, img_descr) VALUES (?, ?, ?, 'Σαλόνι')"_s,
                            {QString::fromLatin1(uid), estate, QString::fromLatin1(name)});
            // The first letter picks the action: IMG is already in the office, so it is logged as
            // changed, and BAD is new there, so it is logged as added.
            LogLanChange(qint32(dbMain->LastInsertId()), ObjectKind::Image, uid[0] == 'I' ? ChangeAction::Changed : ChangeAction::Added);
            WriteFileBytes(settings().PhotosFolder + QString::fromLatin1(name), "the laptop's photo");
        }
        world->closeOffice();
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.count(), 1);
        // The office's pic.jpg has other bytes under the same name, so the laptop's file is kept
        // as pic-laptop.jpg. The checks below look for its bytes there and for no pic.jpg left on
        // the laptop.
        const QString aside = settings().PhotosFolder + u"pic-laptop.jpg"_s;
        const QString shown = messages.lastText();
        QVERIFY2(shown.startsWith(u"Ο συγχρονισμός με την κύρια βάση δεδομένων διακόπηκε.\n"_s) && shown.contains(u"\"%1\""_s.arg(aside))
                     && shown.contains(u"έμειναν στον υπολογιστή"_s),
                 qPrintable(shown));
        QCOMPARE(FileBytes(aside), QByteArray("the laptop's photo"));
        QVERIFY(!QFile::exists(settings().PhotosFolder + u"pic.jpg"_s));
        QCOMPARE(window.findChild<QPushButton*>(u"cmdCancel"_s)->text(), u"Έξοδος"_s);
    }

    void withoutLocalDatabasesTheComputerStillConnects()
    {
        ScriptedMessages messages;
        world->closeOffice();
        world->local.folder.closeDatabases();
        // The state of a start where the local files could not be opened. There is no journal to
        // replay, yet the run must connect to the office and clear this flag.
        settings().DBUnavailable = true;
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.count(), 1);
        QVERIFY(settings().LanOnline);
        QVERIFY(!settings().DBUnavailable);
        QCOMPARE(dbMain->Path(), world->office(u"Orvalis.MDB"_s));
    }

    void anUnreadableOfficeFileEndsTheRun()
    {
        ScriptedMessages messages;
        world->closeOffice();
        // The file is there, so the office counts as reachable, but 4096 times the same letter is
        // no database header and opening it fails.
        WriteFileBytes(world->office(u"User.MDB"_s), QByteArray(4096, 'x'));
        messages.expect(MsgResult::Ok);
        LanSyncWindow window;
        window.findChild<QPushButton*>(u"cmdSync"_s)->click();
        QCOMPARE(messages.shown().last().title, u"Άνοιγμα απομακρισμένης βάσης δεδομένων"_s);
        // The engine's own description stands between these two fixed parts, so just the parts
        // around it are compared.
        QVERIFY(messages.lastText().contains(u".\nΠεριγrαφή:\n"_s));
        QVERIFY(messages.lastText().endsWith(u"\n\nΗ διαδικασία συγχρονισμού θα τερματιστεί."_s));
        QVERIFY(!settings().LanOnline);
    }

    void exitBeforeTheTimerDoesNothing()
    {
        addLocalClient(u"Μένει"_s);
        world->closeOffice();
        // Queued before the modal window opens, this runs from the window's own event loop and
        // presses the exit button ahead of the timer. The cast gives null when another window, or
        // none, is active, and then nothing is pressed.
        QTimer::singleShot(0, [] {
            if (auto* w = qobject_cast<LanSyncWindow*>(QApplication::activeModalWidget()))
                w->findChild<QPushButton*>(u"cmdCancel"_s)->click();
        });
        ShowLanSync();
        QVERIFY(!settings().LanOnline);
        QCOMPARE(count(*dbMain, u"lan_sync"_s), 1);
        world->openOffice();
        QCOMPARE(world->atOffice(u"SELECT COUNT(*) FROM clients"_s).toInt(), 0);
    }

    void theCopyBackReplacesBothFilesOrNeither()
    {
        addLocalClient(u"Τοπικός"_s);
        world->officeMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('O', 'Του γραφείου')"_s);
        world->closeOffice();
        world->local.folder.closeDatabases();
        // The main file stays good and the user file is spoilt, so the copy has to give up on the
        // pair although its first half could be read.
        WriteFileBytes(world->office(u"User.MDB"_s), QByteArray(4096, 'x'));
        CopyBack copy(settings().LanDBFolder, settings().DBFolder);
        QVERIFY(!copy.CopyMainDatabase());
        QVERIFY(!copy.Error().isEmpty());
        QCOMPARE(localCount(u"clients"_s), 1);
        QCOMPARE(QDir(world->local.folder.path()).entryList({u"*.new"_s}, QDir::Files), QStringList());
        // The databases were closed for the copy; they are opened again so that the world is taken
        // down in its usual state.
        world->local.folder.openDatabases();
    }

    void withoutRoomForNewFilesTheRowsAreCopiedTableByTable()
    {
        addLocalClient(u"Τοπικός"_s);
        // Values that a row copy can easily spoil: a name with double quotes, a null that must not
        // turn into an empty text, and a number.
        world->officeMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_notes, isseller) VALUES ('O', 'Ο \"Γραφείου\"', NULL, 1)"_s);
        world->officeUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('W', 'Συνεργάτης')"_s);
        world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES ('I', 1, 'a.jpg'), ('J', 1, 'b.jpg')"_s);
        WriteFileBytes(world->officePhotos() + u"a.jpg"_s, "office a");
        WriteFileBytes(world->officePhotos() + u"b.jpg"_s, "office b");
        WriteFileBytes(settings().PhotosFolder + u"a.jpg"_s, "local a");
        world->closeOffice();
        world->local.folder.closeDatabases();
        CopyBack copy(settings().LanDBFolder, settings().DBFolder);
        // Stands for a disk with no room beside the databases: no new file can be made, so the
        // copy has to write the rows into the existing files.
        copy.CreateNewFile = [](QFile&) { return false; };
        QStringList parts;
        copy.SetPartProgress([&](const QString& text, int, int maximum) {
            // An empty text means that the former one stays, so it is not recorded. The others are
            // kept with their maximum, as in "Αντιγραφή Β.Δ. Orvalis.MDB 12" if the file had 12
            // tables.
            if (!text.isEmpty())
                parts << text + u' ' + QString::number(maximum);
        });
        QVERIFY(copy.CopyMainDatabase());
        world->local.folder.openDatabases();
        auto rs = dbMain->OpenRecordset(u"SELECT cl_lastname, cl_notes, isseller FROM clients"_s);
        // One row, and it is the office's: the laptop's own client was replaced, not kept beside
        // it.
        QCOMPARE(rs->RecordCount(), 1);
        QCOMPARE(rs->Fields(0).toString(), u"Ο \"Γραφείου\""_s);
        QVERIFY(IsNull(rs->Fields(1)));
        QCOMPARE(rs->Fields(2).toInt(), 1);
        QCOMPARE(dbUser->Scalar(u"SELECT co_lname FROM coworkers"_s).toString(), u"Συνεργάτης"_s);
        QVERIFY(parts.contains(u"Αντιγραφή Β.Δ. Orvalis.MDB %1"_s.arg(dbMain->TableNames().size())));
        // A photo already here stays as it is; a missing one is fetched.
        QCOMPARE(FileBytes(settings().PhotosFolder + u"a.jpg"_s), QByteArray("local a"));
        QCOMPARE(FileBytes(settings().PhotosFolder + u"b.jpg"_s), QByteArray("office b"));
    }

    // Office and laptop each hold one client and one partner agent of their own.
    void officeAndLaptopDiffer()
    {
        // The uids tell the sides apart later: O and W are the office's rows, and any other uid
        // counts as the laptop's.
        addLocalClient(u"Τοπικός"_s);
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('L', 'Τοπικός συνεργάτης')"_s);
        world->officeMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('O', 'Του γραφείου')"_s);
        world->officeUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('W', 'Συνεργάτης γραφείου')"_s);
    }
    // "main/user": whose rows each local file holds, as the disk has them.
    QString localPair()
    {
        auto db = Database::Open(world->local.folder.file(u"Orvalis.MDB"_s));
        auto user = db->Attach(world->local.folder.file(u"User.MDB"_s), u"user"_s);
        // A missing row would also read as the laptop's, since its uid is neither O nor W. Scalar
        // gives one value, so the answer is clear as long as each table holds the single row that
        // officeAndLaptopDiffer put there.
        const auto owner = [](const QVariant& uid) { return uid.toString() == u"O"_s || uid.toString() == u"W"_s ? u"office"_s : u"laptop"_s; };
        return owner(db->Scalar(u"SELECT cl_uid FROM clients"_s)) + u'/'
               + owner(user->Scalar(u"SELECT co_uid FROM %1"_s.arg(user->Qualified(u"coworkers"_s))));
    }
    // The window's copy, started at once rather than by its timer.
    static void copyBackInWindow()
    {
        LanSyncWindow window;
        auto* replicate = window.findChild<QPushButton*>(u"cmdReplicate"_s);
        // A click on a disabled button does nothing, so the button is enabled first.
        replicate->setEnabled(true);
        replicate->click();
    }
    QStringList leftBeside()
    {
        // The new copies, their journals and the swap marker: whatever an unfinished copy can
        // leave beside the databases. A finished or refused one must leave none of them under
        // these names.
        return QDir(world->local.folder.path()).entryList({u"*.new"_s, u"*.new-journal"_s, u"*.swap"_s}, QDir::Files);
    }

    void aCopyBackCutOffBetweenItsRenamesIsFinishedBeforeTheNextOpen_data()
    {
        QTest::addColumn<int>("renamed");
        QTest::newRow("marker written, nothing renamed") << 0;
        QTest::newRow("main file renamed, user file not") << 1;
        QTest::newRow("both renamed, marker left") << 2;
    }
    void aCopyBackCutOffBetweenItsRenamesIsFinishedBeforeTheNextOpen()
    {
        QFETCH(int, renamed);
        officeAndLaptopDiffer();
        world->closeOffice();
        world->local.folder.closeDatabases();
        const QString local = world->local.folder.path();
        // A copy of a run cut off before its marker, and the swap of a run cut off after it.
        WriteFileBytes(SwapCopyPath(local, u"Orvalis.MDB"_s, NewSwapToken()), QByteArray(1 << 16, 'z'));
        const QString token = NewSwapToken();
        const QStringList files{u"Orvalis.MDB"_s, u"User.MDB"_s};
        for (const QString& file : files)
            QVERIFY(QFile::copy(world->office(file), SwapCopyPath(local, file, token)));
        // The marker is written after both copies are complete. Its presence therefore means that
        // the swap can be carried through, whatever number of renames was done.
        BeginDatabaseSwap(local, token);
        for (int i = 0; i < renamed; ++i) {
            // QFile::rename does not replace an existing file, so the old one is removed first.
            QFile::remove(local + files.at(i));
            QVERIFY(QFile::rename(SwapCopyPath(local, files.at(i), token), local + files.at(i)));
        }
        // The state at the cut: with 0 renames both files are the laptop's, with 1 the main file
        // is the office's and the user file still the laptop's, with 2 both are the office's.
        // Opening the databases must bring all three to office/office.
        QCOMPARE(localPair(), renamed == 1 ? u"office/laptop"_s : renamed == 2 ? u"office/office"_s : u"laptop/laptop"_s);

        ScriptedMessages messages;
        QVERIFY(OpenDatabases());
        QCOMPARE(messages.count(), 0);
        QCOMPARE(localPair(), u"office/office"_s);
        QCOMPARE(leftBeside(), QStringList());
    }

    // A swap an earlier run left whose copies are no databases: kept aside, and said so; the next
    // copy-back finds the folder clean.
    void aSwapLeftWithCopiesThatAreNoDatabasesStopsTheCopyBack()
    {
        officeAndLaptopDiffer();
        world->closeOffice();
        world->local.folder.closeDatabases();
        const QString local = world->local.folder.path();
        const QString token = NewSwapToken();
        // Empty files under the right names: the marker below says that the swap is ready, yet its
        // copies hold no tables.
        for (const QString& file : {u"Orvalis.MDB"_s, u"User.MDB"_s})
            WriteFileBytes(SwapCopyPath(local, file, token), QByteArray());
        WriteFileBytes(local + u"Orvalis.swap"_s, token.toLatin1() + '\n');

        CopyBack copy(settings().LanDBFolder, settings().DBFolder);
        QVERIFY(!copy.CopyMainDatabase());
        QVERIFY2(copy.Error().contains(u"\"Orvalis.MDB.%1.new.refused\""_s.arg(token)), qPrintable(copy.Error()));
        QCOMPARE(localPair(), u"laptop/laptop"_s);
        QCOMPARE(leftBeside(), QStringList());
        // The same object is used again. The first call moved the refused copies out of the way,
        // so this one makes fresh copies and succeeds.
        QVERIFY(copy.CopyMainDatabase());
        QCOMPARE(localPair(), u"office/office"_s);
        world->local.folder.openDatabases();
    }

    void theCopyBackTakesOnlyTheProgramsDatabases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("make");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("empty main file") << "Orvalis.MDB" << "empty" << false;
        QTest::newRow("another program's main file") << "Orvalis.MDB" << "foreign" << false;
        QTest::newRow("main file without its tables") << "Orvalis.MDB" << "dropped" << false;
        QTest::newRow("damaged user file") << "User.MDB" << "damaged" << false;
        QTest::newRow("empty user file") << "User.MDB" << "empty" << false;
        QTest::newRow("empty main file, copied in place") << "Orvalis.MDB" << "empty" << true;
        QTest::newRow("another program's user file, copied in place") << "User.MDB" << "foreign" << true;
        QTest::newRow("main file with a table rebuilt with other columns") << "Orvalis.MDB" << "rebuilt" << false;
        QTest::newRow("user file with a table rebuilt with other columns, copied in place") << "User.MDB" << "rebuilt" << true;
    }
    void theCopyBackTakesOnlyTheProgramsDatabases()
    {
        QFETCH(QString, name);
        QFETCH(QString, make);
        QFETCH(bool, inPlace);
        officeAndLaptopDiffer();
        world->closeOffice();
        world->local.folder.closeDatabases();
        const QString office = world->office(name);
        // SQLite opens a file of no bytes as a valid database without tables. A copy that only
        // tried to open the office file would accept it and empty the laptop's.
        if (make == u"empty"_s || make == u"foreign"_s) {
            QFile::remove(office);
            QFile(office).open(QIODevice::WriteOnly);
        }
        if (make == u"foreign"_s)
            Database::Open(office)->Execute(u"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"_s);
        if (make == u"dropped"_s)
            Database::Open(office)->Execute(u"DROP TABLE estates"_s);
        // The table has its right name but lacks a column the program uses: cl_name instead of
        // cl_lastname, or co_name instead of co_lname. A look at the table names alone would let
        // it through.
        if (make == u"rebuilt"_s) {
            auto db = Database::Open(office);
            if (name == u"Orvalis.MDB"_s) {
                db->Execute(u"DROP TABLE clients"_s);
                db->Execute(u"CREATE TABLE clients (cl_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_uid TEXT, cl_name TEXT)"_s);
            } else {
                db->Execute(u"DROP TABLE coworkers"_s);
                db->Execute(u"CREATE TABLE coworkers (co_id INTEGER PRIMARY KEY AUTOINCREMENT, co_uid TEXT, co_name TEXT)"_s);
            }
        }
        if (make == u"damaged"_s) {
            // A page in the middle overwritten: the header still reads, the pages do not.
            const qint64 size = QFileInfo(office).size();
            QFile f(office);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(size / 2);
            f.write(QByteArray(8192, '\xff'));
        }
        CopyBack copy(settings().LanDBFolder, settings().DBFolder);
        if (inPlace)
            copy.CreateNewFile = [](QFile&) { return false; };
        QVERIFY(!copy.CopyMainDatabase());
        QVERIFY2(copy.Error().contains(office), qPrintable(copy.Error()));
        // The engine's sentence for a file that is not the program's, what it lacks named where known.
        QVERIFY2(copy.Error().contains(DatabaseErrorText(26).section(u'.', 0, 0)), qPrintable(copy.Error()));
        QCOMPARE(localPair(), u"laptop/laptop"_s);
        QCOMPARE(leftBeside(), QStringList());

        // The window says so, and that the laptop's files stayed as they were.
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        // The same office file is tried once more through the window. The window makes its own
        // CopyBack, without the replaced CreateNewFile, so the rows marked as in place go through
        // the ordinary way here.
        copyBackInWindow();
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.lastText().contains(office));
        QVERIFY(messages.lastText().endsWith(u"Η βάση δεδομένων του υπολογιστή έμεινε όπως ήταν."_s));
        QCOMPARE(localPair(), u"laptop/laptop"_s);
        world->local.folder.openDatabases();
    }

    void photoNamesFromTheOfficeStayInsideThePhotoFolder()
    {
        // Were the names followed, the copy would read beside the office folder and write beside the laptop's.
        WriteFileBytes(world->officeDir.path() + u"/evil.sh"_s, "#!/bin/sh");
        WriteFileBytes(world->officePhotos() + u"good.jpg"_s, "good");
        // Three names lead out of the folder: up with a slash, up with a backslash (the doubled
        // one is a single character in the SQL) and by a full path. The fourth is an ordinary name
        // and shows that the bad ones do not stop the rest of the copy.
        world->officeMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name) VALUES "
                                   "('A', 1, '../evil.sh'), ('B', 1, '..\\evil.sh'), ('C', 1, ?), ('D', 1, 'good.jpg')"_s,
                                   {world->officeDir.path() + u"/evil.sh"_s});
        world->closeOffice();
        world->local.folder.closeDatabases();
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        copyBackInWindow();
        QCOMPARE(FileBytes(settings().PhotosFolder + u"good.jpg"_s), QByteArray("good"));
        QVERIFY(!QFile::exists(world->local.folder.path() + u"evil.sh"_s));
        QCOMPARE(QDir(settings().PhotosFolder).entryList(QDir::Files), QStringList{u"good.jpg"_s});
        // One message for the whole run, and it names the photo that was left out.
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.lastText().contains(u"../evil.sh"_s));
        world->local.folder.openDatabases();
    }

    void pollersStopWhileTheDatabasesAreSwapped()
    {
        auto* poller = new ChangePoller;
        QVERIFY(poller->IsPolling());
        // While suspended, a poller must not query databases that are closed or being replaced.
        // The same poller has to start again by itself on the resume, without being made anew.
        SuspendChangePollers();
        QVERIFY(!poller->IsPolling());
        ResumeChangePollers();
        QVERIFY(poller->IsPolling());
        delete poller;
    }
};

// Provides the main function and the application object that the windows need. The moc file below
// is included because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_LanSyncWindow)
#include "tst_lansyncwindow.moc"
