/*
 * Stores, publishes and receives the pictures of estates, keeping a row of est_images and a file
 * in the photo folder in step. Update copies a new file before its transactions and removes that
 * copy if the row fails, while Delete drops the file only after the commit. GetChunk and
 * GetAddChunk turn a stored picture into the text for the web site. SyncUpdate takes a partner's
 * record, downloads and checks the file in the work folder, and then saves through the same Update
 * with SyncMode set, leaving its verdict in the Sync members.
 */
#include "images/Image.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/FileHelpers.h"
#include "core/LanJournal.h"
#include "core/ReceivedRecords.h"
#include "core/RecordStore.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "images/ImageConverter.h"
#include "images/UuCodec.h"
#include "platform/files/PictureCheck.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString SelectById = QStringLiteral("SELECT * FROM est_images WHERE img_id=?");

// Picture kinds a partner may send; anything else is not stored.
const QStringList ReceivedExtensions = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
                                        QStringLiteral(".png"), QStringLiteral(".bmp")};
// Ties the removal to dbMain's commit, so that a file is not lost while its row may still come
// back by a rollback. The path is captured by value, as the object it came from may be gone by
// then.
void deleteAfterCommit(const QString& path)
{
    dbMain->AfterCommit([path] { QFile::remove(path); });
}

// True when the file lies directly in the folder (no link or ".." leads elsewhere).
bool liesIn(const QString& folder, const QString& file)
{
    // A folder that does not exist has an empty canonical path, which the check below refuses.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(file);
    // The parent is resolved instead of the file itself, because the file need not exist yet:
    // SyncUpdate asks before it decodes. A link already standing under that name is refused by
    // isSymLink.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !canonicalFolder.isEmpty() && parent == canonicalFolder && !info.isSymLink();
}

QString failureText(const QString& name, const QString& desc, const QString& reason)
{
    return QStringLiteral("Η εικόνα \"") + name + QStringLiteral("\" με περιγραφή \"") + desc +
           QStringLiteral("\" δεν αποθηκεύτηκε.\r\n") + reason;
}

} // namespace

// Looks before it inserts, so calling it again for the same picture adds no second row. Update
// withdraws the entry when a picture on the site is saved as a web picture.
void QueueWebRemoval(qint32 imgID)
{
    bool found = false;
    dbUser->Scalar(QStringLiteral("SELECT item_id FROM removed_items WHERE item_id=? AND item_type=?"),
                   {imgID, StoredTable(WebTable::Images)}, &found);
    if (!found)
        dbUser->Execute(QStringLiteral("INSERT INTO removed_items (item_id, item_type) VALUES (?, ?)"),
                        {imgID, StoredTable(WebTable::Images)});
}

Image::Image() : UID(NewUID()) {}

// Without withIdentity the UID and LastUpdate the object already has are left alone. The folder is
// no column of the row: it is the photo folder of the current settings.
void Image::readRow(const Recordset& rs, bool withIdentity)
{
    if (withIdentity) {
        UID = rs[QStringLiteral("img_uid")].toString();
        LastUpdate = NullToZero(rs[QStringLiteral("last_update")]);
    }
    imgID = qint32(NullToZero(rs[QStringLiteral("img_id")]));
    estID = qint32(NullToZero(rs[QStringLiteral("est_id")]));
    ImgName = NullToEmpty(rs[QStringLiteral("img_name")]).toString();
    imgPath = settings().PhotosFolder;
    imgDesc = NullToEmpty(rs[QStringLiteral("img_descr")]).toString();
    imgBasic = ToBool(rs[QStringLiteral("img_basic")]);
    imgWeb = ToBool(rs[QStringLiteral("img_webimage")]);
    imgPostAction = PostStateOf(NullToZero(rs[QStringLiteral("img_postaction")]));
}

// The id wins when both are given. The key is put in the object before the query and stays there
// when no row is found; SyncUpdate relies on this, as a new received picture is then stored under
// the partner's uid.
bool Image::Load(qint32 rsID, const QString& rsUID)
{
    std::unique_ptr<Recordset> rs;
    if (rsID > 0) {
        imgID = rsID;
        rs = dbMain->OpenRecordset(SelectById, {rsID});
    } else if (!rsUID.isEmpty()) {
        UID = rsUID;
        rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM est_images WHERE img_uid=?"), {rsUID});
    } else {
        return false;
    }
    if (rs->isEOF())
        return false;
    readRow(*rs, true);
    return true;
}

// Does the slow file copy first, then writes the row and the removal queue in a transaction on
// each database. SyncMode decides whether the post state is set here or kept as received.
void Image::Update()
{
    if (!IsDirty)
        return;
    // Taken before anything changes, so that the catch below can put the object back and find out
    // which file was the source.
    const Image before = *this;
    // A new picture's file is copied before the write lock is taken, and taken away again when
    // its row could not be written.
    bool stored = false;
    // The row is looked up even when there is an id: a picture whose row has been deleted
    // meanwhile is treated as new and gets its file copied again.
    if (imgID > 0)
        dbMain->Scalar(QStringLiteral("SELECT img_id FROM est_images WHERE img_id=?"), {imgID}, &stored);
    const QString newName = UID + FileExtension(ImgName);
    const QString copied = stored ? QString() : copyPath();
    // The paths are equal after CopyAhead, or when the file already bears its final name. Removing
    // the target would then destroy the only source.
    if (!stored && QFileInfo(FilePath()).absoluteFilePath() != QFileInfo(copied).absoluteFilePath()) {
        // QFile::copy does not overwrite, so a leftover under this name has to go first.
        QFile::remove(copied);
        if (!QFile::copy(FilePath(), copied))
            throw std::runtime_error("Η εικόνα δεν μπόρεσε να αντιγραφεί στον φάκελο των φωτογραφιών: "
                                     + FilePath().toStdString());
    }
    try {
        Transaction trMain(*dbMain);
        Transaction trUser(*dbUser);
        auto rs = dbMain->OpenRecordset(SelectById, {imgID}, RecordsetType::Dynaset);
        if (rs->isEOF()) {
            // A received picture keeps the state from its record; one saved here starts as not yet
            // published.
            if (!SyncMode)
                imgPostAction = PostState::Add;
            // From here on FilePath() names the copy in the photo folder instead of the chosen
            // file.
            ImgName = newName;
            imgPath = settings().PhotosFolder;
            rs->AddNew();
        } else {
            rs->Edit();
            // Applies only to a picture the site already has. Kept on the web it becomes Update
            // and a removal queued earlier is withdrawn; taken off the web its removal is queued
            // and it returns to Add, so that choosing it again later sends the whole picture.
            if (IsPostOnSite(imgPostAction)) {
                if (imgWeb) {
                    imgPostAction = PostState::Update;
                    dbUser->Execute(QStringLiteral("DELETE FROM removed_items WHERE item_id=? AND item_type=?"),
                                    {imgID, StoredTable(WebTable::Images)});
                } else {
                    QueueWebRemoval(imgID);
                    if (!SyncMode)
                        imgPostAction = PostState::Add;
                }
            }
        }
        // A description of 60 characters is stored as its first 50, and the object is cut too, so
        // it matches its row.
        imgDesc = imgDesc.left(MaxDescription);
        rs->SetField(QStringLiteral("img_uid"), UID);
        rs->SetField(QStringLiteral("est_id"), estID);
        rs->SetField(QStringLiteral("img_name"), ImgName);
        rs->SetField(QStringLiteral("img_descr"), imgDesc);
        rs->SetField(QStringLiteral("img_basic"), imgBasic ? 1 : 0);
        rs->SetField(QStringLiteral("img_webimage"), imgWeb ? 1 : 0);
        rs->SetField(QStringLiteral("img_postaction"), StoredPost(imgPostAction));
        // A new picture gets its id here, which is why the journal entry on the next line has to
        // come after it.
        imgID = UpdateStamped(*rs, SyncMode, LastUpdate);
        LogLanChange(imgID, ObjectKind::Image, ChangeAction::Changed);
        trUser.Commit();
        trMain.Commit();
    } catch (...) {
        // Only a copy made by this call is removed. When the picture already named that file, as
        // after CopyAhead, it stays, because the restored object still points to it.
        if (!copied.isEmpty() && QFileInfo(before.FilePath()).absoluteFilePath() != QFileInfo(copied).absoluteFilePath())
            QFile::remove(copied);
        *this = before;
        throw;
    }
    IsDirty = false;
}

// The parts are joined without a separator, so the PhotosFolder setting must end in one. A new
// "house.jpg" gives the uid followed by ".jpg".
QString Image::copyPath() const
{
    return settings().PhotosFolder + UID + FileExtension(ImgName);
}

// Changes ImgName and imgPath only once the copy has succeeded; after a failure the object still
// names the chosen file and Update can try again. A stored picture has nothing to copy and counts
// as done.
bool Image::CopyAhead()
{
    if (imgID > 0)
        return true;
    const QString copy = copyPath();
    if (QFileInfo(FilePath()).absoluteFilePath() == QFileInfo(copy).absoluteFilePath())
        return true;
    QFile::remove(copy);
    if (!QFile::copy(FilePath(), copy))
        return false;
    // The extension is unchanged, so copyPath() still gives the same path, and Update's comparison
    // finds source and target equal and copies nothing.
    ImgName = UID + FileExtension(ImgName);
    imgPath = settings().PhotosFolder;
    return true;
}

// Tells the caller that the file in the photo folder belongs to no row, so that nothing in the
// database would lead to it if the picture were given up.
bool Image::OwnsUnsavedCopy() const
{
    return imgID == 0 && QFileInfo(FilePath()).absoluteFilePath() == QFileInfo(copyPath()).absoluteFilePath();
}

// The journal entry and the row's deletion share one transaction, and the file's removal is
// registered inside it, to run when it commits.
void Image::Delete()
{
    Transaction tr(*dbMain);
    LogLanChange(imgID, ObjectKind::Image, ChangeAction::Deleted);
    dbMain->Execute(QStringLiteral("DELETE FROM est_images WHERE img_id=?"), {imgID});
    deleteAfterCommit(FilePath());
    tr.Commit();
}

QString Image::GetChunk()
{
    // The site already has the file, so only the id and the basic flag travel.
    if (imgPostAction == PostState::Update)
        return MakeChunk(WebTable::Images, PostState::Update,
                         MakeXMLElement(QStringLiteral("id"), imgID) + MakeXMLElement(QStringLiteral("basic"), basicFlag()));
    const AddChunk add = GetAddChunk();
    if (add.text.isEmpty())
        return QString();
    // The UU text, the bulk of the chunk, is escaped straight into the chunk, which is sized once.
    static const QString tag = QStringLiteral("filedata");
    const QLatin1StringView uu(add.text);
    QString chunk;
    // The 5 counts the brackets and slash of both tags: for "filedata" 2 × 8 + 5 = 21, the 10
    // characters of the opening tag and the 11 of the closing one.
    chunk.reserve(add.before.size() + 2 * tag.size() + 5 + EscapedLength(uu) + add.after.size());
    chunk += add.before;
    AppendXMLElementEscaped(chunk, tag, uu);
    chunk += add.after;
    return chunk;
}

// Writes the small elements as one chunk and cuts it where "filedata" belongs, so the large text
// is never held in a second form here.
Image::AddChunk Image::GetAddChunk()
{
    AddChunk add;
    QString name;
    // The UU text is kept in memory, not written to a work file and read back.
    add.text = ImageConverter::UUEncodeImageText(FilePath(), name, ImageConverter::WebMode);
    // The empty text is the sign of failure that GetChunk tests; before and after are then empty
    // too.
    if (add.text.isEmpty())
        return add;
    const QString id = QString::number(imgID), parent = QString::number(estID), basic = basicFlag();
    ChunkWriter writer(WebTable::Images, PostState::Add, EscapedLength(name) + id.size() + parent.size() + 64);
    QString& data = writer.Data();
    AppendXMLElement(data, u"id", id);
    AppendXMLElementEscaped(data, u"name", name);
    AppendXMLElement(data, u"basic", basic);
    AppendXMLElement(data, u"parent", parent);
    // Marks the end of "parent". What Take adds beyond this point becomes the part after the file
    // data, so an element written later than this line would land behind "filedata".
    const qsizetype at = data.size();
    const QString whole = writer.Take();
    add.before = whole.first(at);
    add.after = whole.sliced(at);
    return add;
}

QString Image::basicFlag() const
{
    return imgBasic ? QStringLiteral("1") : QStringLiteral("0");
}

// Works in three stages: judge the record and fetch the file, setting reason and write; word the
// refusal and fill the Sync members; then hand the result to ApplyReceived, which calls back to
// save. A refused picture goes through the last stage as well, with nothing to write.
QString Image::SyncUpdate(const QString& objUID, ChangeAction, const QString& objData)
{
    const QString what = QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων εικόνας από την παραλαβή.");
    const QString source = QStringLiteral("Image::SyncUpdate");
    enum Reason { None, NoEstate, NoAddress, NotDownloaded, NotValid, NotFound, TooLarge, NotWritten };
    QString stationsFault;
    SyncMode = true;
    Reason reason = None;
    bool write = false;
    QString estate;
    QStringList workFiles;
    const ElementIndex record(objData);
    try {
        const auto text = [&record](const char* tag) { return ReceivedText(record, QString::fromLatin1(tag)); };
        // For a known picture this fills the object from its row, and the lines below then lay the
        // partner's values over it.
        const bool known = IsValidUID(objUID) && Load(0, objUID);
        const qint64 stamp = ReceivedNumber(record, QStringLiteral("update"));
        const QString imgurl = text("imgurl").trimmed();
        // Folders in the partner's name are dropped, since the name becomes part of a path in the
        // work folder.
        const QString receivedName = LastPathPart(text("name"));
        if (!known)
            ImgName = receivedName;
        imgDesc = text("desc");
        // A new picture is decoded into the work folder, so FilePath() must point there for Update
        // to copy it into the photo folder.
        imgPath = ImageConverter::WorkFolder();
        imgBasic = ReceivedNumber(record, QStringLiteral("isbasic")) == 1;
        imgWeb = ReceivedNumber(record, QStringLiteral("webimage")) == 1;
        imgPostAction = PostStateOf(ReceivedNumber(record, QStringLiteral("postaction")));
        // Update does nothing on a clean object; whether it is called at all is decided by write.
        IsDirty = true;

        if (!IsValidUID(objUID)) {
            reason = NotValid;
        } else if (known) {
            // Only the row changes: the photo file stays, so the row keeps the name that finds it.
            imgPath = settings().PhotosFolder;
            // Only a newer record changes the row: with 200 stored, 201 is written, while 200 or
            // 150 is accepted without writing and without a refusal.
            if (stamp > LastUpdate) {
                LastUpdate = stamp;
                write = true;
            }
        } else {
            bool found = false;
            const QVariant estateID = dbMain->Scalar(QStringLiteral("SELECT est_id FROM estates WHERE est_uid=?"),
                                                   {text("estate")}, &found);
            estID = found ? qint32(NullToZero(estateID)) : 0;
            estate = text("estate");
            if (estID > 0)
                estate = NullToEmpty(dbMain->Scalar(QStringLiteral("SELECT est_code FROM estates WHERE est_id=?"), {estID})).toString();
            const QString ext = FileExtension(ImgName).toLower();
            const QString decoded = ImageConverter::WorkFolder() + ImgName;
            // The estate and the address are checked before the download, so a picture that could
            // not be stored costs no transfer.
            if (estID <= 0) {
                reason = NoEstate;
            } else if (imgurl.isEmpty()) {
                reason = NoAddress;
            } else if (ImageConverter::DownloadFault why;
                       !ImageConverter::ImageDownload(imgurl, QStringLiteral("temp.uue"), &stationsFault, &why)) {
                using Fault = ImageConverter::DownloadFault;
                // Faults other than NotFound and NotWritten share one reason; the members set
                // below tell the caller about silence and cancelling.
                reason = why == Fault::NotFound ? NotFound : why == Fault::NotWritten ? NotWritten : NotDownloaded;
                SyncNotFound = why == Fault::NotFound;
                SyncServerSilent = why == Fault::Silent;
                SyncCancelled = why == Fault::Cancelled;
            } else {
                // Listed only after a successful download. The list drives the clean-up on both
                // ways out and also tells whether there is an answer to digest.
                workFiles << ImageConverter::WorkFolder() + QStringLiteral("temp.uue");
                if (!ReceivedExtensions.contains(ext) || FileBaseName(ImgName).isEmpty() ||
                    !liesIn(ImageConverter::WorkFolder(), decoded)) {
                    reason = NotValid;
                } else {
                    // Listed before decoding, so that a file left half written is removed too.
                    workFiles << decoded;
                    // An empty answer, a page of the server's, a text cut before its "end", lines
                    // lost or foreign lines in between, or a picture whose data break off: a
                    // download that failed, and the server keeps the picture for the next receive.
                    // Only a whole text that is no picture is refused for good.
                    bool whole = false, written = false;
                    if (!UUDecodeFile(workFiles.first(), decoded, &whole, &written) || !whole) {
                        reason = NotDownloaded;
                        if (!written) {
                            reason = NotWritten;
                            // The size of the text is a sufficient demand, because UU text spends
                            // four characters on three bytes and the picture is therefore smaller.
                            stationsFault = ImageConverter::DiskFull(ImageConverter::WorkFolder(), QFileInfo(workFiles.first()).size())
                                                ? ImageConverter::FullDiskText(ImageConverter::WorkFolder())
                                                : QStringLiteral("το αρχείο \"%1\" δεν γράφτηκε σε αυτόν τον υπολογιστή").arg(decoded);
                        }
                    } else {
                        // A text of no kind of picture is refused for good; a picture of a known kind
                        // that does not decode whole came damaged, also a JPEG whose lost bytes leave
                        // Qt's reader unable to tell its kind. One larger than this computer checks
                        // says nothing of the partner's file.
                        QImageReader check(decoded);
                        const QSize size = check.canRead() ? check.size() : QSize();
                        const bool tooWide = size.width() > CheckedPictureSide || size.height() > CheckedPictureSide;
                        // The order matters: a picture without a size counts as damaged and one
                        // too wide is set aside before CheckWholeness, which is thus called only
                        // for sizes within the limit.
                        const PictureWholeness found = !size.isValid() ? PictureWholeness::Damaged
                                                       : tooWide       ? PictureWholeness::TooLarge
                                                                       : CheckWholeness(decoded);
                        // Asked before the plain canRead test, or a JPEG damaged at its start
                        // would be refused for good as no picture.
                        if (!check.canRead() && IsJpegFile(decoded)) {
                            reason = NotDownloaded;
                        } else if (!check.canRead()) {
                            reason = NotValid;
                        } else if (found == PictureWholeness::TooLarge) {
                            reason = TooLarge;
                            stationsFault = tooWide
                                ? QStringLiteral("η εικόνα έχει %1 × %2 εικονοστοιχεία, ενώ εδώ ελέγχονται εικόνες έως %3 × %3")
                                      .arg(size.width()).arg(size.height()).arg(CheckedPictureSide)
                                : QStringLiteral("η εικόνα έχει %1 × %2 εικονοστοιχεία και ο έλεγχός της χρειάζεται περισσότερη μνήμη "
                                                 "από όση διαθέτει αυτός ο υπολογιστής")
                                      .arg(size.width()).arg(size.height());
                        } else if (found == PictureWholeness::Damaged) {
                            reason = NotDownloaded;
                        } else {
                            // The partner's stamp is kept, so the same record received again is
                            // not newer and writes nothing.
                            LastUpdate = stamp;
                            write = true;
                        }
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // An exception ends the picture here with a report, before SyncRefused is set or
        // ApplyReceived is reached.
        for (const QString& file : std::as_const(workFiles))
            QFile::remove(file);
        ReportReceivedFailure(what, source, objUID, 0, QString::fromLocal8Bit(e.what()));
        return QString();
    }

    QString result;
    if (reason != None) {
        // Indexed by Reason, so the texts must stay in the order of the enum: None is 0 and empty,
        // NotWritten is 7 and last.
        static const QString reasons[] = {
            QString(), QStringLiteral("Το ακίνητο στο οποίο ανήκει η εικόνα δεν βρέθηκε στη βάση."),
            QStringLiteral("Δεν υπάρχει η διεύθυνση του server για την παραλαβή της εικόνας."),
            QStringLiteral("Το πρόγραμμα δεν κατάφερε να \"κατεβάσει\" την εικόνα από τον server."),
            QStringLiteral("Το αρχείο της εικόνας δεν είναι έγκυρο."),
            QStringLiteral("Η εικόνα δεν βρέθηκε στον server του συνεργάτη: η διεύθυνσή της απάντησε ότι δεν υπάρχει."),
            QStringLiteral("Η εικόνα είναι πολύ μεγάλη για να ελεγχθεί σε αυτόν τον υπολογιστή."),
            QStringLiteral("Η εικόνα κατέβηκε, αλλά δεν γράφτηκε σε αυτόν τον υπολογιστή.")};
        result = failureText(ImgName, imgDesc, reasons[reason]);
        if (!stationsFault.isEmpty())
            result += QStringLiteral(" Η αιτία ήταν σε αυτόν τον υπολογιστή ή στη σύνδεσή του, όχι στο αρχείο του συνεργάτη: ")
                      + stationsFault + u'.';
        SyncEstate = estate;
        SyncRefused = IsValidUID(objUID);
        SyncStationsFault = !stationsFault.isEmpty();
        // The test against workFiles keeps a "temp.uue" left over from another picture from being
        // digested as this one's answer.
        if (QFile answer(ImageConverter::WorkFolder() + QStringLiteral("temp.uue"));
            workFiles.contains(answer.fileName()) && answer.open(QIODevice::ReadOnly)) {
            QCryptographicHash digest(QCryptographicHash::Sha256);
            digest.addData(&answer);
            SyncAnswer = digest.result();
        }
    }
    if (IsValidUID(objUID)) {
        // Becomes true only when the callback reaches its end. If Update throws, it stays false
        // and the refusal text is dropped.
        bool applied = false;
        ApplyReceived(what, source, objUID, ObjectKind::Image, [&]() -> QString {
            if (write)
                Update();
            applied = true;
            return {};
        });
        if (!applied)
            result.clear();
    } else {
        // A malformed uid is never stored; its row is consumed like any other refused picture.
        try {
            dbUser->Execute(QStringLiteral("DELETE FROM sync_get WHERE obj_uid=? AND obj_type=?"),
                            {objUID, qint32(ObjectKind::Image)});
        } catch (const DatabaseError& e) {
            ReportReceivedFailure(what, source, objUID, e.code(), e.message());
            result.clear();
        }
    }
    // The clean-up waits until here because Update copies the decoded file out of the work folder.
    for (const QString& file : std::as_const(workFiles))
        QFile::remove(file);
    return result;
}
