#pragma once
// The laptop's photos on their way into the office's photos folder, seen to outside the office's
// transactions: copied ahead of their image's group of rows, or found held there already; and the
// laptop's own bytes of a photo the office holds otherwise, put aside under another name once the
// row that keeps the office's file is stored. Every step the journal notes before it acts, so that a
// run stopped anywhere leaves nothing a record names that is not whole, and no laptop photo away
// from its name while its row is still to do.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

class Database;

// The steps of a photo's copy into the office's folder, and of the office photo's read for the
// compare with the laptop's, as the share meets them.
enum class ShareStep { Open, Write, Confirm, Rename, Read };

// What a replay lets a test, or the window, set about the share and the run.
struct PhotoShareKnobs
{
    // Called at each step of a photo's copy, and at each part of the office photo a compare reads,
    // with the file of the office's folder it acts on; a number other than 0 is taken as the
    // system's error of that step. Tests stand in for a slow, full, refusing or failing share here.
    std::function<int(const QString& file, ShareStep step)> OfficeShare;
    // A photo whose copy has taken longer than this, plus its size at the slowest pace a share may
    // keep, is given up: the share is as good as stalled.
    qint64 PhotoPatienceMs = 60000;
    qint64 SlowestShareBytesPerSecond = 64 * 1024;
    // The milliseconds a photo's copy is timed by: a steady clock unless set. Tests give the copy a
    // clock that only moves when their share says it is slow, so a busy machine makes no photo slow.
    std::function<qint64()> PhotoClock;
    // Asked between the parts of a compare: true stops the run there (the window's stop). The
    // photo stays under its name and the journal's note of it, for the next run.
    std::function<bool()> StopAsked;
};

class PhotoStaging
{
public:
    using Progress = std::function<void(const QString& text, int value, int maximum)>;

    // `journal` is the laptop's main database as the replay reaches it (its journal qualified), the
    // photo folders end in "/".
    PhotoStaging(Database& journal, Database& officeMain, QString localPhotos, QString officePhotos, const PhotoShareKnobs& knobs,
                 Progress progress);

    // Journal rows of the staging's own, never replayed as changes: a photo copied into the office's
    // folder ahead of its image's group (its name in obj_uid, obj_action 1 under its own name, 2
    // beside a file the office held, which only older runs wrote), and a laptop photo to put aside
    // once its row is stored (its name in obj_uid), written in that row's transaction.
    static constexpr qint32 StagedPhotoKind = 118;
    static constexpr qint32 AsidePhotoKind = 119;

    // A photo seen to before the transaction of its image's group: copied into the office's folder
    // (its marker the journal's note of the copy), held there already (no marker), or failed.
    struct Staged
    {
        QString name;          // as the image names it
        qint64 marker = 0;     // the journal's note of the copy
        bool ownName = true;   // the copy lies under its own name (a note of an older run may say beside it)
        bool held = false;     // the office held a file under the name: the laptop's may go aside
        QString failure;       // why it could not be copied
    };

    // What a run stopped part-way left behind: the copies no stored record took go, and the laptop
    // photos whose rows were stored are put aside where their bytes differ.
    void SettleEarlierRun();
    // Copies the photo of the laptop's image `imageId`, of journal row `rowid`, into the office's
    // folder, or notes that the office holds it.
    void Stage(qint64 rowid, qint32 imageId);
    const Staged* Find(qint64 rowid) const;
    bool Has(qint64 rowid) const { return m_staged.contains(rowid); }
    QList<qint64> Rows() const { return m_staged.keys(); }
    // The journal's write that goes with the stored row `rowid` whose photo the office held: the
    // note that puts the laptop's aside once the row is stored.
    std::optional<std::pair<QString, QVariantList>> AsideNote(qint64 rowid) const;
    // The rows' staging is over: a copy no stored row took is removed, its note with it; the notes of
    // those in place go.
    void Finish(const QList<qint64>& rowids, const QList<qint64>& stored);
    // The laptop photos of stored rows put aside where the office's bytes differ, each told; an
    // office photo that can not be read is told so and the laptop's stays. `back` is the part
    // progress to show again once a compare showed its own. A stop asked during a compare raises
    // LanReplayError, that photo's note kept.
    void PutAsideStored(const std::function<void()>& back = {});

    // Sentences naming each photo put aside, or that stayed, and where the laptop's copy is.
    const QStringList& KeptAside() const { return m_keptAside; }
    // Sentences naming each photo a compare could not read, and why.
    const QStringList& Unreadable() const { return m_unreadable; }

private:
    enum class Compared { Same, Differ, OfficeUnreadable, LocalUnreadable };

    QString stageFile(const QString& name) const;
    bool officeNames(const QString& name);
    int shareStep(const QString& file, ShareStep step);
    QString copyToOffice(const QString& source, const QString& target);
    void drop(const Staged& photo);
    void removeNote(qint64 rowid);
    void putAside(const QString& name, const std::function<void()>& back);
    Compared compare(const QString& local, const QString& office, const QString& name, int& error);

    Database& m_journal;
    Database& m_officeMain;
    QString m_localPhotos;
    QString m_officePhotos;
    const PhotoShareKnobs& m_knobs;
    Progress m_progress;
    QHash<qint64, Staged> m_staged;   // by the journal row of their image, for the group under way
    QStringList m_keptAside;
    QStringList m_unreadable;
};
