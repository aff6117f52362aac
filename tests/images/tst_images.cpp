/*
 * Takes pictures through their whole life: saved from a picked file, changed, posted, received
 * from another office, removed and swept. Each test starts with an ImageFixture, which points the
 * global settings at a fresh folder and fixes the clock, and then compares three places that must
 * agree: the est_images row, the file in the photo folder and the queue of web removals. Single
 * pictures are driven through Image, an estate's set through ImageList. The post state decides
 * much of the outcome: 1 is still to be added, 2 to be updated, 4 published.
 */
#include "ImageFixture.h"
#include "core/ElementStrings.h"
#include "core/FileHelpers.h"
#include "core/LanJournal.h"
#include "core/OfficeIdentity.h"
#include "core/PhotosFolder.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "images/ImageConverter.h"
#include "images/ImageList.h"
#include "images/UuCodec.h"
#include "platform/files/OwnFiles.h"
#include "support/FileBytes.h"
#include "support/LoopbackHttpServer.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The settings and the clock are global and outlive a slot. The fixture sets the photo folder and
// the clock anew each time, but a slot that changes another setting has to put it back itself.
class TestImages : public QObject
{
    Q_OBJECT

private slots:
    // The first save gives the picture a UID, copies its file into the photo folder under that UID
    // with the extension's case kept, and writes the row. The object then points at the copy and
    // no longer at the picked file.
    void newPictureIsCopiedAndJournalled()
    {
        ImageFixture f;
        // Both values are set so that the save also writes a lan_sync row, and they are put back
        // right after it because they are global.
        settings().LanSync = 1;
        settings().LanDBFolder = QStringLiteral("/mnt/office");
        auto image = f.newImage(QStringLiteral("house.JPG"), true);
        image->estID = 12;
        image->imgPostAction = PostState::Published;
        image->Update();
        settings().LanSync = 0;
        settings().LanDBFolder.clear();

        QVERIFY(image->imgID > 0);
        QCOMPARE(image->ImgName, image->UID + QStringLiteral(".JPG"));
        QCOMPARE(image->imgPath, settings().PhotosFolder);
        QVERIFY(QFile::exists(settings().PhotosFolder + image->UID + QStringLiteral(".JPG")));
        QVERIFY(!image->IsDirty);
        // The caller asked for Published, but a picture stored for the first time here can't be on
        // the web yet, so it starts at 1.
        QCOMPARE(f.column(image->imgID, "img_postaction").toInt(), 1);
        QCOMPARE(f.column(image->imgID, "update_mode").toInt(), 0);
        // The stamp is the fixed clock written as yyMMddHHmm: 4 March 2026, 10:30 gives
        // 2603041030.
        QCOMPARE(f.column(image->imgID, "last_update").toLongLong(), ImageFixture::Stamp);
        QCOMPARE(f.column(image->imgID, "img_name").toString(), image->ImgName);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT obj_action FROM lan_sync WHERE obj_type=17 AND obj_id=?"), {image->imgID}).toInt(), 2);

        Image loaded;
        // Load looks by id when one is given and by UID when the id is 0; an unknown UID gives
        // false.
        QVERIFY(loaded.Load(image->imgID, QString()));
        QCOMPARE(loaded.UID, image->UID);
        QVERIFY(loaded.imgWeb);
        Image byUid;
        QVERIFY(byUid.Load(0, image->UID));
        QCOMPARE(byUid.imgID, image->imgID);
        QVERIFY(!Image().Load(0, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
    }

    // The limit of 50 counts characters and not bytes, as α takes two bytes in UTF-8. The object
    // is cut along with the row, so the two stay equal after the save.
    void descriptionIsCut()
    {
        ImageFixture f;
        auto image = f.newImage(QStringLiteral("a.jpg"), false);
        image->imgDesc = QString(60, u'α');
        image->Update();
        QCOMPARE(image->imgDesc, QString(50, u'α'));
        QCOMPARE(f.column(image->imgID, "img_descr").toString(), QString(50, u'α'));
    }

    // A failed copy must leave the object as it was: no id, the picked name still in place and
    // IsDirty set, so the same object can be saved again.
    void unreadableFileStoresNothing()
    {
        ImageFixture f;
        auto image = f.newImage(QStringLiteral("a.jpg"), true);
        // The fixture wrote a.jpg; naming a file that was never written makes the copy fail.
        image->ImgName = QStringLiteral("gone.jpg");
        QVERIFY_THROWS_EXCEPTION(std::exception, image->Update());
        QCOMPARE(image->imgID, 0);
        QCOMPARE(image->ImgName, QStringLiteral("gone.jpg"));
        QVERIFY(image->IsDirty);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
    }

    // What a save does to the post state and to the queue of web removals. A picture leaving the
    // web needs a removal only if the site may already have it, which is so for states 2 and 4 but
    // not for 1.
    void postStates_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("queued");   // a removal row was pending before the save
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("removals");
        QTest::newRow("new saved again") << 1 << true << false << false << 1 << 0;
        QTest::newRow("file picture in state 1") << 1 << false << false << false << 1 << 0;
        // The picture stays on the web, so the pending removal is withdrawn and the change goes
        // out as an update.
        QTest::newRow("published web picture") << 4 << true << false << true << 2 << 0;
        QTest::newRow("web picture to update") << 2 << true << false << false << 2 << 0;
        // Off the web the state goes back to 1, as for a picture never posted, while the queued
        // row takes the published copy down.
        QTest::newRow("published moved to the file tab") << 4 << false << false << false << 1 << 1;
        QTest::newRow("moved, already queued: one row") << 4 << false << false << true << 1 << 1;
        // With SyncMode on the state is kept as it came and not worked out anew, but the removal
        // is still queued.
        QTest::newRow("moved, received: state stays") << 2 << false << true << false << 2 << 1;
    }
    void postStates()
    {
        QFETCH(int, from);
        QFETCH(bool, web);
        QFETCH(bool, sync);
        QFETCH(bool, queued);
        QFETCH(int, to);
        QFETCH(int, removals);
        ImageFixture f;
        // The fixture stores a web picture and then writes the starting state by SQL, because a
        // save would choose the state itself.
        const qint32 id = f.storedImage(3, true, from);
        if (queued)
            QueueWebRemoval(id);
        Image image;
        QVERIFY(image.Load(id, QString()));
        image.imgWeb = web;
        image.imgDesc = QStringLiteral("changed");
        image.SyncMode = sync;
        image.IsDirty = true;
        image.Update();
        // The object and the row are both compared, since a later save or post works from the
        // object.
        QCOMPARE(StoredPost(image.imgPostAction), to);
        QCOMPARE(f.column(id, "img_postaction").toInt(), to);
        // update_mode tells a received change, 2, from one made here, 0.
        QCOMPARE(f.column(id, "update_mode").toInt(), sync ? 2 : 0);
        QCOMPARE(f.removedRows(id), removals);
        // Saved once more: still no second removal row.
        image.IsDirty = true;
        image.Update();
        QCOMPARE(f.removedRows(id), removals);
    }

    // Image::Delete queues nothing, even for a published picture; the removal row for the web
    // comes from the list's save, as saveRemoveAndReload shows.
    void deleteRemovesRowAndFileOnly()
    {
        ImageFixture f;
        const qint32 id = f.storedImage(3, true, 4);
        Image image;
        QVERIFY(image.Load(id, QString()));
        // The path is taken while the picture still exists, for the check after the delete.
        const QString file = image.FilePath();
        QVERIFY(QFile::exists(file));
        image.SyncMode = true;
        image.Delete();
        QVERIFY(!QFile::exists(file));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
        QCOMPARE(f.removedRows(id), 0);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT COUNT(*) FROM sync_removed")).toInt(), 0);
    }

    // Files copied for a save that a crash interrupted, or a laptop's copy that a share's loss cut
    // off: named like a picture (the copy, as its picture followed by the copy's suffix), named by no
    // picture row, untouched for a day. What a row names, a younger copy (a save may be under way at
    // another station) and a file of another name stay.
    void orphanPictureFilesAreSwept()
    {
        ImageFixture f;
        Image stored;
        // A stored picture is the control: its file is named like the orphan, but a row points at
        // it.
        QVERIFY(stored.Load(f.storedImage(3, true, 4), QString()));
        const QString orphan = settings().PhotosFolder + NewUID() + QStringLiteral(".jpg");
        const QString cutCopy = stored.FilePath() + PhotoCopySuffix();
        const QString foreign = settings().PhotosFolder + QStringLiteral("σημειώσεις.txt");
        for (const QString& path : {orphan, cutCopy, foreign}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // File times come from the system clock, so the fixture's fixed date is replaced by the
        // real time; otherwise the age of the files would mean nothing.
        const QDateTime now = QDateTime::currentDateTime();
        SetClock([now] { return now; });
        SweepOrphanPictures();
        QVERIFY(QFile::exists(orphan));
        QVERIFY(QFile::exists(cutCopy));
        // Two days on, the files are past the one-day wait. Moving the clock ages them without
        // touching their times.
        SetClock([now] { return now.addDays(2); });
        SweepOrphanPictures();
        QVERIFY(!QFile::exists(orphan));
        QVERIFY(!QFile::exists(cutCopy));
        QVERIFY(QFile::exists(stored.FilePath()));
        QVERIFY(QFile::exists(foreign));
    }

    // A new picture's copy into a photo folder that is not there: a folder on a share (its mount
    // point an empty folder here) is never made and the save says so, naming it; an office's own
    // photo folder, missing beside its main file, is made, and takes the office's mark. A folder
    // that is there but not the office's takes nothing: the share's mount point the options name,
    // empty on this computer's disk, or a folder with another office's mark.
    void aNewPictureGoesOnlyIntoAPhotoFolderThatIsThere_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("a share not mounted") << u"missing"_s;
        QTest::newRow("the office's own") << u"own"_s;
        QTest::newRow("the share's mount point, empty") << u"mount point"_s;
        QTest::newRow("another office's folder") << u"another"_s;
    }
    // One path for all rows: set up the place, try CopyNewFiles on a list with one new picture,
    // then see what was created. Only the office's own folder may succeed; the other three must
    // throw and leave the disk as it was.
    void aNewPictureGoesOnlyIntoAPhotoFolderThatIsThere()
    {
        QFETCH(QString, place);
        ImageFixture f;
        const QString mount = f.folder.file(QStringLiteral("mnt"));
        QVERIFY(QDir().mkpath(mount));
        // A failed check returns from the slot at once, and the guard clears the global setting on
        // that way out too.
        const auto forget = qScopeGuard([] { settings().ServerPhotosFolder.clear(); });
        // Not created at this point, so without further setup this is the unmounted share.
        settings().PhotosFolder = mount + QStringLiteral("/PHOTOS/");
        if (place == u"own"_s) {
            // The file is empty, so its name beside the photo folder is all that can show this
            // place to be the office's own.
            QFile main(mount + u'/' + OwnFileName(OwnName::MainDatabase));
            QVERIFY(main.open(QIODevice::WriteOnly));
        } else if (place == u"mount point"_s) {
            settings().ServerPhotosFolder = mount;
            // Here the photo folder is the mount point itself: it exists and can be written to, so
            // a test for existence alone would let the picture onto the local disk.
            settings().PhotosFolder = mount + u'/';
        } else if (place == u"another"_s) {
            QVERIFY(QDir().mkpath(settings().PhotosFolder));
            QVERIFY(WritePhotosMark(settings().PhotosFolder, u"{another office}"_s));
        }
        // Hidden entries are listed as well, so a mark or a half-made copy would show in the
        // comparison. The picked picture lies in another folder and does not disturb it.
        const QStringList before = QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        ImageList list;
        list.Add(f.newImage(QStringLiteral("a.jpg"), false));
        if (place == u"own"_s) {
            list.CopyNewFiles();
            QVERIFY(QFile::exists(settings().PhotosFolder + list.List(1).ImgName));
            // The mark is the office's identity in UTF-8 followed by a newline, written when the
            // folder is made.
            QCOMPARE(FileBytes(settings().PhotosFolder + PhotosMarkName()), OfficeIdentity(*dbMain).toUtf8() + '\n');
            return;
        }
        try {
            list.CopyNewFiles();
            // Reached only if nothing was thrown; it ends the slot as failed.
            QFAIL("the picture was copied");
        } catch (const std::runtime_error& e) {
            const QString told = QString::fromStdString(e.what());
            // The path is expected in quotes, so the user learns which folder was refused.
            QVERIFY2(told.contains(u'"' + settings().PhotosFolder + u'"'), qPrintable(told));
        }
        QCOMPARE(QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        // The listing above names only the entries directly in the mount folder, so a file put
        // inside PHOTOS needs this second look.
        if (place == u"another"_s)
            QCOMPARE(QDir(settings().PhotosFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{PhotosMarkName()});
    }

    // Positions in the list count from 1, and Add returns the position of the new picture.
    void listBasicImage()
    {
        ImageFixture f;
        ImageList list;
        list.Add(f.newImage(QStringLiteral("a.jpg"), false));
        list.Add(f.newImage(QStringLiteral("b.jpg"), true));
        QCOMPARE(list.Add(f.newImage(QStringLiteral("c.jpg"), true)), 3);
        QCOMPARE(list.WebCount(), 2);
        QVERIFY(!list.BasicImage());
        list.AutoSetBasic();
        // The first picture is not for the web, so the choice falls on the second, the first web
        // picture.
        QCOMPARE(list.BasicImage(), &list.List(2));
        // The flags are cleared so that only what SetBasicImage marks can show below.
        for (int i = 1; i <= 3; ++i)
            list.List(i).IsDirty = false;
        list.SetBasicImage(2);
        QVERIFY(!list.List(2).IsDirty);   // already basic: nothing changes
        // Two rows change, as the old basic picture loses the mark and the new one gains it, so
        // both must be saved.
        list.SetBasicImage(3);
        QVERIFY(!list.List(2).imgBasic);
        QVERIFY(list.List(2).IsDirty && list.List(3).IsDirty && list.List(3).imgBasic);
        // List throws for a position that does not exist, whereas Remove ignores one.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.List(4));
    }

    // Follows one estate's list through load, add, remove and save. Removing a stored picture ends
    // with its file and row gone, plus a web removal if it was published; one that was never
    // stored leaves no trace.
    void saveRemoveAndReload()
    {
        ImageFixture f;
        const qint32 est = f.addEstate(QStringLiteral("E"));
        const qint32 published = f.storedImage(est, true, 4, QStringLiteral("pub.jpg"));
        const qint32 fresh = f.storedImage(est, true, 1, QStringLiteral("fresh.jpg"));
        ImageList list;
        QSignalSpy changed(&list, &ImageList::Changed);
        list.LoadImages(est);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.ListCount(), 2);
        // The paths are kept now, because a removed picture can't be asked for its path through
        // the list later.
        const QString pubFile = list.List(list.GetIndex(published)).FilePath();
        const QString freshFile = list.List(list.GetIndex(fresh)).FilePath();
        list.Add(f.newImage(QStringLiteral("never.jpg"), false));
        list.Remove(3);                       // never stored: simply dropped
        list.Remove(list.GetIndex(published));
        list.Remove(9);                       // out of range: nothing
        list.Add(f.newImage(QStringLiteral("new.jpg"), true));
        list.SaveImages(est);

        QVERIFY(!QFile::exists(pubFile));
        QVERIFY(QFile::exists(freshFile));
        QCOMPARE(f.removedRows(published), 1);
        QCOMPARE(f.removedRows(fresh), 0);
        // Two rows remain: the untouched picture and the new one.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images WHERE est_id=?"), {est}).toInt(), 2);
        QCOMPARE(list.ListCount(), 2);
        // The new picture was added without an estate; SaveImages gave it the one being saved.
        QCOMPARE(list.List(2).estID, est);

        // The estate goes: every row and file, nothing queued.
        list.Remove(1);
        // One picture has been taken out of the list without a save and the other is still in it;
        // the rows and files of both must go.
        list.RemoveAll();
        QCOMPARE(list.ListCount(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
        QCOMPARE(QDir(settings().PhotosFolder).entryList(QDir::Files).size(), 0);
        QCOMPARE(f.removedRows(fresh), 0);
    }

    // A save inside a transaction changes the objects as well as the rows. When the transaction is
    // undone the objects must follow, or a picture would keep an id that no row has and the next
    // save would miss it.
    void rollbackRestoresTheList()
    {
        ImageFixture f;
        ImageList list;
        list.Add(f.newImage(QStringLiteral("a.jpg"), true));
        {
            // Never committed, so leaving the block rolls it back.
            Transaction tr(*dbMain);
            list.SaveImages(5);
            QVERIFY(list.List(1).imgID > 0);
        }
        // With id 0 and IsDirty set again, the next save will insert the picture as new.
        QCOMPARE(list.List(1).imgID, 0);
        QVERIFY(list.List(1).IsDirty);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);

        // A list gone before its transaction rolls back (a received estate's, whose group of
        // records is taken back after a lost connection) is left alone: it was written to after
        // it was freed, and the receive crashed.
        {
            Transaction tr(*dbMain);
            // Declared after the transaction and therefore destroyed before it: C++ destroys
            // locals in reverse order, so the rollback runs when the list no longer exists.
            // Swapping the two declarations would test nothing.
            auto gone = std::make_unique<ImageList>();
            gone->Add(f.newImage(QStringLiteral("b.jpg"), true));
            gone->SaveImages(6);
        }
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
    }

    // GetChunk builds the XML a post sends, and the object's state decides its shape: an update
    // carries the id and the basic mark, while an add also carries the name, the estate and the
    // whole file as UU text.
    void chunks()
    {
        ImageFixture f;
        const qint32 est = f.addEstate(QStringLiteral("E"));
        Image image;
        QVERIFY(image.Load(f.storedImage(est, true, 2), QString()));
        image.imgBasic = true;
        // The work folder must exist before the file below can be opened in it.
        EnsureTempFolder();
        QFile other(ImageConverter::WorkFolder() + QStringLiteral("batch.xml"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QCOMPARE(image.GetChunk(), QStringLiteral("<chunk><table>images</table><action>update</action><data><id>%1</id>"
                                                  "<basic>1</basic></data></chunk>").arg(image.imgID));

        // Set on the object without a save; GetChunk works from the fields in memory.
        image.imgPostAction = PostState::Add;
        image.imgBasic = false;
        const QString chunk = image.GetChunk();
        QVERIFY(chunk.startsWith(QStringLiteral("<chunk><table>images</table><action>add</action><data><id>%1</id><name>%2.jpg</name>"
                                                "<basic>0</basic><parent>%3</parent><filedata>begin 644 %2.jpg\n")
                                     .arg(image.imgID).arg(image.UID).arg(est)));
        // A UU text closes with an empty data line, written as a single backquote, and then "end".
        QVERIFY(chunk.endsWith(QStringLiteral("`\nend\n</filedata></data></chunk>")));
        // The other work files stay; this picture's are gone.
        QCOMPARE(QDir(ImageConverter::WorkFolder()).entryList(QDir::Files), QStringList{QStringLiteral("batch.xml")});
        // The text kept in memory is the one the exchange writes as a file for the same picture.
        const QString uue = ImageConverter::WorkFolder() + QStringLiteral("same.uue");
        QVERIFY(UUEncodeFile(image.FilePath(), uue));
        QFile written(uue);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // UU text can contain <, > and &, so it has to be escaped inside the XML element. The
        // file's text is escaped in the same way before the comparison.
        QVERIFY(chunk.contains(MakeXMLElementEscaped(QStringLiteral("filedata"), QString::fromLatin1(written.readAll()))));
        written.remove();
        // A picture whose file is gone: "" after the conversion's message.
        f.messages.expect(MsgResult::Ok);
        QFile::remove(image.FilePath());
        QCOMPARE(image.GetChunk(), QString());
        QCOMPARE(f.messages.count(), 1);
    }

    // The server's answer to an add; %1 becomes the stored picture's id. A result with no error
    // element or with error 0 makes the picture published. Another error, an answer without the
    // xml element or an id the list does not hold leaves it at 1, still to be posted.
    void postActions_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("state");
        QTest::newRow("no error element") << "<xml><result><table>images</table><id>%1</id></result></xml>" << 4;
        QTest::newRow("error 0") << "<xml><result><error>0</error><id>%1</id></result>tail</xml>" << 4;
        QTest::newRow("error 3") << "<xml><result><error>3</error><id>%1</id></result></xml>" << 1;
        QTest::newRow("no xml") << "<result><id>%1</id></result>" << 1;
        QTest::newRow("unknown id") << "<xml><result><id>999</id></result></xml>" << 1;
    }
    void postActions()
    {
        QFETCH(QString, reply);
        QFETCH(int, state);
        ImageFixture f;
        const qint32 est = f.addEstate(QStringLiteral("E"));
        const qint32 id = f.storedImage(est, true, 1);
        f.storedImage(est, false, 1);            // file pictures are never posted
        f.storedImage(est, true, 2);
        ImageList list;
        QSignalSpy changed(&list, &ImageList::Changed);
        // Of the three stored pictures only the first is both for the web and in the state asked
        // for.
        list.LoadImagesToPost(est, PostState::Add);
        QCOMPARE(list.ListCount(), 1);
        // Unlike LoadImages, loading for a post does not emit Changed.
        QCOMPARE(changed.count(), 0);
        list.UpdatePostActions(QString(reply).replace(QStringLiteral("%1"), QString::number(id)));
        QCOMPARE(StoredPost(list.List(1).imgPostAction), state);
        QCOMPARE(f.column(id, "img_postaction").toInt(), state);
    }

    // Each refused row differs from the stored one in a single input, and the expected reason
    // tells which check stopped it.
    void received_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("estate");
        QTest::addColumn<QString>("url");     // a path on the loopback server, or a whole address
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");  // "" when stored
        const QString uid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        const QString notFound = QStringLiteral("Το ακίνητο στο οποίο ανήκει η εικόνα δεν βρέθηκε στη βάση.");
        const QString noAddress = QStringLiteral("Δεν υπάρχει η διεύθυνση του server για την παραλαβή της εικόνας.");
        const QString failed = QStringLiteral("Το πρόγραμμα δεν κατάφερε να \"κατεβάσει\" την εικόνα από τον server.");
        const QString invalid = QStringLiteral("Το αρχείο της εικόνας δεν είναι έγκυρο.");
        QTest::newRow("stored") << uid << "E" << "/photo.uue" << "photo.jpg" << "";
        QTest::newRow("estate unknown") << uid << "X" << "/photo.uue" << "photo.jpg" << notFound;
        QTest::newRow("no address") << uid << "E" << "" << "photo.jpg" << noAddress;
        // An address its server says holds nothing is told so, not as a download that failed.
        QTest::newRow("not on the server") << uid << "E" << "/missing" << "photo.jpg"
                                           << QStringLiteral("Η εικόνα δεν βρέθηκε στον server του συνεργάτη: η διεύθυνσή της απάντησε ότι δεν υπάρχει.");
        QTest::newRow("local file address") << uid << "E" << "file:///etc/passwd" << "photo.jpg" << failed;
        // An answer that is not the whole text is a download that failed, never a bad picture.
        QTest::newRow("not a UU text") << uid << "E" << "/junk" << "photo.jpg" << failed;
        QTest::newRow("empty answer") << uid << "E" << "/empty" << "photo.jpg" << failed;
        QTest::newRow("server's page") << uid << "E" << "/page" << "photo.jpg" << failed;
        QTest::newRow("UU text cut halfway") << uid << "E" << "/cut.uue" << "photo.jpg" << failed;
        QTest::newRow("UU text without its end") << uid << "E" << "/open.uue" << "photo.jpg" << failed;
        // The text is complete and decodes, but what comes out is no picture; this is the sender's
        // bad file and not a failed download.
        QTest::newRow("UU text of no picture") << uid << "E" << "/text.uue" << "photo.jpg" << invalid;
        QTest::newRow("name with folders is reduced") << uid << "E" << "/photo.uue" << "../../x.jpg" << "";
        QTest::newRow("extension not allowed") << uid << "E" << "/photo.uue" << "photo.sh" << invalid;
        // As long as a proper UID, 32 characters, so a test of length alone would pass it. The UID
        // becomes the file's name, and separators in it would lead out of the photo folder.
        QTest::newRow("uid with separators") << "../../0123456789ABCDEF0123456789" << "E" << "/photo.uue" << "photo.jpg" << invalid;
    }
    // Serves one real picture as UU text, along with damaged versions of it, then hands SyncUpdate
    // the record another office would send. A stored picture gives an empty result; a refused one
    // gives a text with the reason.
    void received()
    {
        QFETCH(QString, uid);
        QFETCH(QString, estate);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        ImageFixture f;
        const qint32 est = f.addEstate(QStringLiteral("E"));
        LoopbackHttpServer server;
        // Kept apart from the converter's work folder, which is checked to be empty at the end.
        const QString work = f.folder.file(QStringLiteral("w/"));
        QDir().mkpath(work);
        QVERIFY(ImageFiles::Write(work + QStringLiteral("p.jpg"), 40, 30, "jpeg"));
        QVERIFY(UUEncodeFile(work + QStringLiteral("p.jpg"), work + QStringLiteral("p.uue")));
        QFile uue(work + QStringLiteral("p.uue"));
        QVERIFY(uue.open(QIODevice::ReadOnly));
        const QByteArray text = uue.readAll();
        server.route(QStringLiteral("/photo.uue"), 200, text);
        server.route(QStringLiteral("/cut.uue"), 200, text.left(text.size() / 2));
        // Everything up to the closing "end" line, so all the data is there and only the end mark
        // is missing.
        server.route(QStringLiteral("/open.uue"), 200, text.left(text.lastIndexOf("end")));
        server.route(QStringLiteral("/junk"), 200, "no begin line here");
        server.route(QStringLiteral("/empty"), 200, QByteArray());
        // Sent with status 200, so the status can't show that this is an error page; the contents
        // have to.
        server.route(QStringLiteral("/page"), 200, "<html><body><h1>503 Service Unavailable</h1></body></html>", "text/html");
        server.route(QStringLiteral("/text.uue"), 200, "begin 644 a.jpg\n#86)C\n`\nend\n");
        // The pending entry for this picture, which SyncUpdate must clear both when it stores the
        // picture and when it refuses it.
        dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type) VALUES (?, 17)"), {uid});

        // Only a path is completed with the server's address; the empty and the file: addresses go
        // in as they are.
        const QString address = url.startsWith(u'/') ? server.url(url).toString() : url;
        const QString data = MakeXMLElement(QStringLiteral("estate"), estate) + MakeXMLElement(QStringLiteral("name"), name) +
                             MakeXMLElement(QStringLiteral("desc"), QStringLiteral("Σαλόνι")) +
                             MakeXMLElement(QStringLiteral("isbasic"), 1) + MakeXMLElement(QStringLiteral("webimage"), 1) +
                             MakeXMLElement(QStringLiteral("postaction"), 4) + MakeXMLElement(QStringLiteral("update"), 2601011200LL) +
                             MakeXMLElement(QStringLiteral("imgurl"), address);
        Image image;
        const QString result = image.SyncUpdate(uid, ChangeAction::Added, data);
        // A refusal is returned as text and not shown in a message box.
        QCOMPARE(f.messages.count(), 0);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT COUNT(*) FROM sync_get")).toInt(), 0);
        QCOMPARE(QDir(ImageConverter::WorkFolder()).entryList(QDir::Files), QStringList());
        if (!reason.isEmpty()) {
            QCOMPARE(result, QStringLiteral("Η εικόνα \"%1\" με περιγραφή \"Σαλόνι\" δεν αποθηκεύτηκε.\r\n").arg(LastPathPart(name)) + reason);
            QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM est_images")).toInt(), 0);
            // A refused picture must leave no file behind, not even one that was already
            // downloaded.
            QCOMPARE(QDir(settings().PhotosFolder).entryList(QDir::Files), QStringList());
            return;
        }
        QCOMPARE(result, QString());
        // The name sent gives only the extension; the file is called after the UID.
        const QString stored = uid + QStringLiteral(".jpg");
        QCOMPARE(QDir(settings().PhotosFolder).entryList(QDir::Files), QStringList{stored});
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT img_name FROM est_images WHERE img_uid=?"), {uid}).toString(), stored);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT est_id FROM est_images WHERE img_uid=?"), {uid}).toInt(), est);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT update_mode FROM est_images WHERE img_uid=?"), {uid}).toInt(), 2);
        // The sender's stamp is stored and not the local clock, so later changes from either side
        // can be compared by age.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT last_update FROM est_images WHERE img_uid=?"), {uid}).toLongLong(), 2601011200LL);
        // A received picture keeps the state it was sent with, unlike one picked here, which
        // starts at 1.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT img_postaction FROM est_images WHERE img_uid=?"), {uid}).toInt(), 4);
    }

    // Stamps are compared as numbers, which works because they run from year to minute: 2001011200
    // < 2603041030 < 2612311200. Only a strictly newer one rewrites the row, so receiving the same
    // change again does nothing.
    void receivedKnownPicture_data()
    {
        QTest::addColumn<qint64>("stamp");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("older") << qint64(2001011200) << false;
        QTest::newRow("equal") << ImageFixture::Stamp << false;
        QTest::newRow("newer") << qint64(2612311200) << true;
    }
    void receivedKnownPicture()
    {
        QFETCH(qint64, stamp);
        QFETCH(bool, rewritten);
        ImageFixture f;
        const qint32 id = f.storedImage(f.addEstate(QStringLiteral("E")), true, 1);
        Image stored;
        QVERIFY(stored.Load(id, QString()));
        // The bytes before the update, read in a lambda so that the file is closed again before
        // SyncUpdate runs.
        const QByteArray bytes = [&] { QFile file(stored.FilePath()); file.open(QIODevice::ReadOnly); return file.readAll(); }();
        // The record has another file name but no picture address: the description may change,
        // while the stored file and its name must not.
        const QString data = MakeXMLElement(QStringLiteral("estate"), QStringLiteral("E")) +
                             MakeXMLElement(QStringLiteral("name"), QStringLiteral("other.png")) +
                             MakeXMLElement(QStringLiteral("desc"), QStringLiteral("νέα")) + MakeXMLElement(QStringLiteral("update"), stamp);
        Image image;
        // An older record is skipped without a reason text, since being out of date is no error.
        QCOMPARE(image.SyncUpdate(stored.UID, ChangeAction::Changed, data), QString());
        QCOMPARE(f.column(id, "img_descr").toString(), rewritten ? QStringLiteral("νέα") : QStringLiteral("p.jpg"));
        QCOMPARE(f.column(id, "update_mode").toInt(), rewritten ? 2 : 0);
        QCOMPARE(f.column(id, "last_update").toLongLong(), rewritten ? stamp : ImageFixture::Stamp);
        QCOMPARE(f.column(id, "img_name").toString(), stored.ImgName);   // the file still answers to it
        QFile file(stored.FilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // A number that can't be read is a fault in the record and not a decision about the picture,
    // so unlike a refusal it keeps the sync_get entry.
    void receivedMalformedNumberKeepsRow()
    {
        ImageFixture f;
        const QString uid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type) VALUES (?, 17)"), {uid});
        f.messages.expect(MsgResult::Ok);
        Image image;
        // The result is empty although nothing was stored; this failure is told through the
        // message box instead.
        QCOMPARE(image.SyncUpdate(uid, ChangeAction::Added, QStringLiteral("<update>soon</update>")), QString());
        QCOMPARE(f.messages.count(), 1);
        QVERIFY(f.messages.lastText().startsWith(
            QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων εικόνας από την παραλαβή.\nΚωδικός αντικειμένου: ") + uid));
        // The entry is still pending, so the picture has not been lost from the list of things to
        // receive.
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT COUNT(*) FROM sync_get")).toInt(), 1);
    }
};

QTEST_MAIN(TestImages)
#include "tst_images.moc"
