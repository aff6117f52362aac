#pragma once
// One picture of an estate: its row in est_images, its file in the photo folder, its web chunk
// for the publishing run and the application of a picture received from a partner office.
//
// Post states (img_postaction): Add, Update, Published. A published picture saved
// again as a web picture turns to Update; one moved off the web tab turns back to Add and its
// removal from the site is queued in removed_items (WebTable::Images), once.

#include "core/ChangeKinds.h"

#include <QString>

class Image
{
public:
    static constexpr int MaxDescription = 50;

    QString UID;                 // a fresh uid for a new picture
    qint32 imgID = 0;            // 0 until stored
    qint32 estID = 0;
    QString ImgName;             // stored: uid + extension; new: the chosen file's name
    QString imgPath;             // the folder of ImgName, ending in "/"
    QString imgDesc;
    bool imgBasic = false;
    bool imgWeb = false;
    PostState imgPostAction = PostState::Add;
    qint64 LastUpdate = 0;
    bool IsDirty = false;
    bool SyncMode = false;
    // After SyncUpdate: a picture with a sound uid that was not stored this time, for any reason,
    // a digest of what its address answered (empty where nothing came), and its estate as the user
    // knows it: the code here, else the partner's uid of it.
    bool SyncRefused = false;
    QByteArray SyncAnswer;
    QString SyncEstate;
    // Refused for a failure of this station's or of the way, none of the partner's answer: no answer
    // came whole, the server failed (5xx), or the work folder took no file. It says nothing of the
    // partner's file.
    bool SyncStationsFault = false;
    // The partner's server answered that it has no such picture (404, 410).
    bool SyncNotFound = false;
    // The picture's server let its time pass without a word, or the user stopped the wait: the
    // receive asks for no more pictures this time.
    bool SyncServerSilent = false;
    bool SyncCancelled = false;

    Image();

    // By id when rsID > 0, else by uid; true when the row was found.
    bool Load(qint32 rsID, const QString& rsUID);
    // Writes the picture when dirty: the row, and for a new picture first its file copied into the
    // photo folder as uid + extension. Database and file errors reach the caller, with the object
    // as it was.
    void Update();
    // A new picture's file copied into the photo folder ahead of its save, so that the save copies
    // nothing while it holds the write lock; the picture then names its copy. False when the copy
    // failed: the save tries again and reports it.
    bool CopyAhead();
    // True for a picture never stored whose file is its own copy in the photo folder.
    bool OwnsUnsavedCopy() const;
    // Deletes the row and, once that is committed, the file. Queues nothing for the web site or partners.
    void Delete();

    // The picture's publishing chunk: an update (id and basic flag) in state 2, else an add with
    // the picture's UU text; "" when the picture could not be prepared (the conversion said why).
    QString GetChunk();
    // An add's chunk in three parts, for a post that writes the UU text straight into its bytes:
    // the chunk before its "filedata" element, the UU text that element holds (Latin-1, before
    // escaping) and the rest; GetChunk is before + the element escaped + after. A null text when the
    // picture could not be prepared (the conversion said why).
    struct AddChunk
    {
        QString before;
        QByteArray text;
        QString after;
    };
    AddChunk GetAddChunk();
    // Applies a picture received from a partner office; "" or the text for the caller to report.
    QString SyncUpdate(const QString& objUID, ChangeAction objAction, const QString& objData);

    // The picture's file: imgPath + ImgName.
    QString FilePath() const { return imgPath + ImgName; }

private:
    friend class ImageList;
    // Where a new picture's file goes in the photo folder: uid + the extension of the file it came from.
    QString copyPath() const;
    // "1" for the estate's basic picture, else "0", as a chunk names it.
    QString basicFlag() const;
    void readRow(const class Recordset& rs, bool withIdentity);
};

// Queues the removal of a published picture from the web site, unless it is queued already.
void QueueWebRemoval(qint32 imgID);
