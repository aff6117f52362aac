/*
 * Answers for an office kept as plain files in a folder, building each path from the folder as
 * given. A move's state lies in the folder too, as note files. A new database is made under a
 * temporary name, renamed when whole, or deleted together with the note if the move was cut.
 * Closing the place takes the folder's restore lock.
 */
#include "platform/engines/Database.h"
#include "platform/files/OwnFiles.h"
#include "platform/engines/OfficePlaceKinds.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Beside the office's files, read by whoever opens the folder.
QString noteFile(OfficePlace::Note note)
{
    return OwnFileName(note == OfficePlace::Note::MovedTo ? OwnName::MovedNote : OwnName::MovingMark);
}

class FolderGate final : public PlaceGate
{
public:
    // The lock is tried once, here; held() must be asked before relying on the gate, as a failed
    // try does not throw.
    FolderGate(const QString& folder, const QString& who) : m_folder(folder), m_lock(folder, who) {}
    bool held() const override { return m_lock.held(); }
    QString refusal(const QString& shown) const override
    {
        // An error means the lock file itself could not be opened or locked. Without one, somebody
        // else holds the lock, and the text they left in it is described.
        return m_lock.error().isEmpty() ? QStringLiteral("Στον κατάλογο \"%1\" γίνεται αυτή τη στιγμή %2.").arg(shown, DescribeGateHolder(m_lock.holder()))
                                        : m_lock.error();
    }
    QList<RunningProgram> running() override
    {
        // Nobody can announce himself while the lock is held: what a killed program left goes.
        RemoveEndedPresences(m_folder);
        return RunningPrograms(m_folder, {QStringLiteral("Orvalis")});
    }

private:
    QString m_folder;
    RestoreLock m_lock;
};

} // namespace

QString FolderOffice::Shown() const
{
    return QDir::toNativeSeparators(Given());
}

QString FolderOffice::Normal() const
{
    return QDir::cleanPath(QFileInfo(Given()).absoluteFilePath());
}

QString FolderOffice::Named() const
{
    return QDir(Given()).absolutePath();
}

QString FolderOffice::DatabasePath(const QString& fileName) const
{
    return Given().endsWith(QLatin1Char('/')) ? Given() + fileName : Given() + QLatin1Char('/') + fileName;
}

std::unique_ptr<Database> FolderOffice::OpenToRead(const QString& fileName) const
{
    return Database::OpenReadOnly(DatabasePath(fileName));
}

QString FolderOffice::DefaultBackupFolder(const QString&) const
{
    return DatabasePath(OwnFileName(OwnName::OfficeBackups));
}

QString FolderOffice::PhotosFolder(const QString&, const QString&) const
{
    const QString& folder = Given();
    // An empty folder or "/" is returned as it is, with no photos subfolder added.
    if (folder.size() <= 1)
        return folder;
    return (folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder) + u'/' + OwnFileName(OwnName::OfficePhotos) + u'/';
}

QString FolderOffice::ConfirmationLog(const QString&) const
{
    return Given() + u'/' + OwnFileName(OwnName::ConfirmationLog);
}

std::optional<QString> FolderOffice::ReadNote(Note note, Database*) const
{
    QFile file(DatabasePath(noteFile(note)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A missing or unreadable file gives nullopt, an empty one an empty text. Trimming takes off
    // the newline WriteNote adds; at most 4096 bytes are read.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

void FolderOffice::WriteNote(Note note, const QString& text, Database*) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // before that leaves an earlier note as it was.
    QSaveFile file(DatabasePath(noteFile(note)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8() + '\n') < 0 || !CommitWhole(file))
        throw DatabaseError(14, QStringLiteral("can not write ") + file.fileName());
}

void FolderOffice::ClearNote(Note note, Database*) const
{
    const QString file = DatabasePath(noteFile(note));
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw DatabaseError(14, QStringLiteral("can not remove ") + file);
}

QString FolderOffice::MadePath(const QString& fileName) const
{
    return DatabasePath(fileName + QStringLiteral(".moving"));
}

bool FolderOffice::NameMade(const QString& fileName) const
{
    // QFile::rename does not overwrite: with a file already under the final name it returns false.
    return QFile::rename(MadePath(fileName), DatabasePath(fileName));
}

void FolderOffice::EmptyMade(Database*, Database*) const {}

void FolderOffice::RemoveMade(const QStringList& fileNames) const
{
    // Both names are removed because a move can be cut after NameMade renamed some of the files.
    // The journals go too, as SQLite could otherwise apply a leftover one to a later database of
    // that name.
    for (const QString& name : fileNames)
        for (const QString& path : {MadePath(name), DatabasePath(name)}) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
    // The note goes last, so a removal cut halfway still leaves the folder marked as unfinished.
    QFile::remove(DatabasePath(noteFile(Note::MovingFrom)));
}

std::unique_ptr<PlaceGate> FolderOffice::Close(const QString& who) const
{
    return std::make_unique<FolderGate>(Given(), who);
}
