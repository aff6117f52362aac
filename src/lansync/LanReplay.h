#pragma once
// The replay of the LAN journal into the office databases: every deletion, then every insert and
// change this computer journalled while it worked on its own copies. Records are matched by uid,
// so a replay that stopped part-way can simply run again.

#include "core/ChangeKinds.h"
#include "lansync/LanReplayError.h"
#include "lansync/PhotoStaging.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class Database;
class Recordset;

// The share's and the run's knobs (PhotoShareKnobs) are the replay's own: a test or the window sets
// them on it.
class LanReplay : public PhotoShareKnobs
{
public:
    // The local pair still open as dbMain/dbUser, the office pair opened beside it (each user file
    // attached to its main file's connection); the photo folders end in "/".
    LanReplay(Database& localMain, Database& localUser, Database& officeMain, Database& officeUser,
              QString localPhotos, QString officePhotos);
    ~LanReplay();
    // Its photo staging holds on to it.
    LanReplay(const LanReplay&) = delete;
    LanReplay& operator=(const LanReplay&) = delete;

    // Label, value, maximum of the part progress; an empty label or a negative number leaves it.
    using Progress = std::function<void(const QString& text, int value, int maximum)>;
    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    // Both phases, then the journal emptied but for the images whose photos could not be copied
    // (FailedPhotos); betweenPhases runs after the deletions. Raises LanReplayError at the first
    // row that fails: the rows before it are stored in the office and gone from the journal, that
    // row and the ones after it are still to do. An office photo folder that is not there (a share
    // not mounted) raises it before anything is written: every row stays in the journal.
    void Run(const std::function<void()>& betweenPhases = {});
    void ApplyDeletions();
    void ApplyUpdates();

    // The office id of a local record, 0 when the office lacks it (the GetMain…ID family).
    qint32 GetMainID(ObjectKind kind, qint32 localId);

    // Images whose photo was not found here: their rows were copied without a file.
    const QStringList& MissingPhotos() const { return m_missingPhotos; }
    // Photo names that are no bare file names: their files were neither copied nor removed, and an
    // image so named was not copied.
    const QStringList& RefusedPhotos() const { return m_refusedPhotos; }
    // Photos that could not be copied into the office's folder, each a sentence that names it, the
    // folder and why: their images stay in the journal for the next run, the rest is stored.
    const QStringList& FailedPhotos() const { return m_failedPhotos; }
    // Photos the office holds under the same name with other bytes, each a sentence that names it
    // and where this computer's copy was put aside once its row was stored: the office's file stays
    // as it is. Told for a run that stopped as for one that finished.
    const QStringList& KeptAsidePhotos() const { return m_photos->KeptAside(); }
    // Photos a compare could not read, here or in the office, each a sentence that names it and
    // why: the laptop's copy stays under its name.
    const QStringList& UnreadablePhotos() const { return m_photos->Unreadable(); }
    // Called once a group of rows is committed in the office, before the journal lets go of them.
    // Tests stop the run there.
    std::function<void()> GroupCommitted;

private:
    struct JournalRow
    {
        qint64 rowid;
        qint32 id;
        QString uid;
        ObjectKind kind;
        qint64 stamp;
    };
    void progress(const QString& text, int value, int maximum);
    QList<JournalRow> journal(const QString& where, const QVariantList& params, const QString& order);
    // Applies the rows in groups, one commit a group, each row with its journal row all or nothing.
    void replayRows(const QList<JournalRow>& rows, const std::function<void(const JournalRow&)>& apply,
                    bool withPhotos = false);
    // Copies the photos of the images among the rows from `first` on, outside any transaction; the
    // end of the rows whose photos are ready.
    qsizetype stagePhotos(const QList<JournalRow>& rows, qsizetype first);
    [[noreturn]] void throwReplayError(const JournalRow& row, std::exception_ptr failure);
    // The office photo goes when the row that removed its record is stored.
    void removePhotoAfterCommit(const QString& name);
    void removeOfficePhoto(const QString& name);

    // The office row of an estate or a request: id, code, stamp and when its advertisement went to the web site.
    std::unique_ptr<Recordset> officeRowWithAdvert(ObjectKind kind, const QString& uid);
    void DeleteMainClient(const QString& uid, qint64 stamp);
    void DeleteMainCoworker(const QString& uid, qint64 stamp);
    void DeleteMainRequest(const QString& uid, qint64 stamp);
    void DeleteMainEstate(const QString& uid, qint64 stamp);
    void DeleteMainHistory(const QString& uid, qint64 stamp);
    void DeleteMainImage(const QString& uid, qint64 stamp);

    void CopyRecordToMain(const JournalRow& row);
    void CopyAdvertToMain(const JournalRow& row);
    void CopyEstateParts(qint32 localId, qint32 officeId);

    void LogMainUpdate(ObjectKind kind, qint32 id, ChangeAction action);
    // Partners of the office hear of a deletion that the replay carried out.
    void queueRemoval(const QString& uid, qint32 id, const QVariant& description, ObjectKind kind);
    QStringList sharedColumns(const QString& table, bool userFile);

    // The laptop's files, attached to the office connection; on an office server, a connection of
    // their own, whose journal rows are let go of once the office has committed their changes.
    std::unique_ptr<Database> m_localMain;
    std::unique_ptr<Database> m_localUser;
    bool m_separate = false;
    Database& m_officeMain;
    Database& m_officeUser;
    QString m_localPhotos;
    QString m_officePhotos;
    Progress m_progress;
    int m_officeWorkgroup = -1;   // unknown until the first deletion asks
    QHash<QString, QStringList> m_columns;
    QStringList m_missingPhotos;
    QStringList m_refusedPhotos;
    QStringList m_failedPhotos;
    QStringList* m_rowPhotos = nullptr;    // photos of the row being applied
    std::unique_ptr<PhotoStaging> m_photos;
    bool m_photoStored = false;            // the row being applied stored its staged photo
    QList<qint64> m_keptRows;              // journal rows left for the next run
};

// The office row is newer than the journalled change: a copy leaves it, a deletion too. A deletion
// also waits when the stamps are equal or the office row has none.
bool OfficeWinsCopy(const QVariant& officeStamp, qint64 journalStamp);
bool DeletionAllowed(const QVariant& officeStamp, qint64 journalStamp);

// Copies a photo so that the target is either the old file or the whole new one.
bool CopyPhotoFile(const QString& source, const QString& target);
