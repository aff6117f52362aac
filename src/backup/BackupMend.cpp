#include "backup/BackupMend.h"
#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimeZone>

#include <algorithm>
#include <set>

#include <unistd.h>

namespace backup {

namespace {

// Every stored piece the manifests name, by what may stand in for it.
std::map<QString, QStringList> piecesByKey(const std::vector<BackupEntry>& entries)
{
    std::map<QString, QStringList> all;
    for (const BackupEntry& e : entries)
        for (const BackupFile& f : e.manifest.files) {
            const size_t pieces = isPacked(f) ? f.chunks.size() : 1;
            for (size_t i = 0; i < pieces; ++i) {
                const StoredPiece p = pieceOf(e.path, f, i);
                all[p.key()] << p.place.path;
            }
        }
    return all;
}

bool sameFile(const QString& a, const struct stat& b)
{
    struct stat st;
    return kindAt(a, &st) == Kind::File && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

} // namespace

QSet<QString> mendPieces(const std::vector<StoredPiece>& decayed, const std::map<QString, QString>& sound,
                         const std::vector<BackupEntry>& entries, StoredSeen* seen)
{
    // One stored file, by what it is on the disk; a missing one by its place.
    std::map<QString, std::pair<const StoredPiece*, std::vector<StoredPlace>>> files;
    for (const StoredPiece& p : decayed) {
        struct stat st;
        const QString key = kindAt(p.place.path, &st) == Kind::File
                                ? QStringLiteral("%1:%2:%3").arg(st.st_dev).arg(st.st_ino).arg(p.key())
                                : QStringLiteral("path:") + p.place.path;
        auto& file = files[key];
        file.first = &p;
        if (std::none_of(file.second.begin(), file.second.end(), [&](const StoredPlace& o) { return o.path == p.place.path; }))
            file.second.push_back(p.place);
    }
    std::optional<std::map<QString, QStringList>> named;
    QSet<QString> mended;
    for (const auto& [key, file] : files) {
        const StoredPiece& piece = *file.first;
        QStringList sources;
        if (const auto known = sound.find(piece.key()); known != sound.end())
            sources << known->second;
        // Any other stored copy of these bytes, a backup of another week's own; the decayed file
        // itself, under whatever name, is none.
        if (!named)
            named = piecesByKey(entries);
        struct stat bad {};
        const bool badThere = kindAt(piece.place.path, &bad) == Kind::File;
        if (const auto others = named->find(piece.key()); others != named->end())
            for (const QString& path : others->second)
                if (!sources.contains(path) && !(badThere && sameFile(path, bad))
                    && std::none_of(file.second.begin(), file.second.end(), [&](const StoredPlace& p) { return p.path == path; }))
                    sources << path;
        // Each stored file once, however many names it has, and read before it is copied: copying
        // and syncing every candidate would cost a folder of many backups dearly.
        std::set<std::pair<dev_t, ino_t>> tried;
        for (const QString& source : std::as_const(sources)) {
            struct stat st;
            if (kindAt(source, &st) != Kind::File || !tried.emplace(st.st_dev, st.st_ino).second)
                continue;
            const auto known = seen ? seen->find({st.st_dev, st.st_ino, piece.sha256}) : StoredSeen::iterator();
            const bool holds = seen && known != seen->end() ? known->second : pieceHolds(source, piece);
            if (seen)
                seen->insert({{st.st_dev, st.st_ino, piece.sha256}, holds});
            if (!holds)
                continue;
            const std::vector<StoredPlace> put = mendFrom(source, file.second, [&](const QString& fresh) { return pieceHolds(fresh, piece); });
            for (const StoredPlace& p : put)
                mended.insert(p.path);
            if (!put.empty())
                break;
        }
    }
    return mended;
}

bool unmarkIfWhole(const BackupEntry& e, const std::vector<StoredPiece>& decayed, const QSet<QString>& mended)
{
    const bool allMended = std::all_of(decayed.begin(), decayed.end(), [&](const StoredPiece& p) {
        return p.place.backup != e.path || mended.contains(p.place.path);
    });
    if (!allMended || !linkedFolderFault(e).isEmpty())
        return false;
    // Read again, every piece: a mend proves the copy it wrote, not the rest of the backup.
    StoredSeen seen;
    for (const BackupFile& f : e.manifest.files) {
        bool stopped = false;
        if (!recheckFile(e.path, f, seen, {}, stopped).isEmpty())
            return false;
    }
    if (const QString why = decayedMark(e.path); !why.isEmpty()) {
        mendStep();
        unmarkDecayed(e.path, why);
    }
    return true;
}

void removeMendLeftovers(const std::vector<BackupEntry>& entries)
{
    static const QRegularExpression leftover(QStringLiteral("^Orvalis\\.(mended|mending)(\\.[0-9a-f]{16})?$"));
    for (const BackupEntry& e : entries) {
        const QDir dir(e.path);
        for (const QString& name : dir.entryList({QStringLiteral("Orvalis.mend*")}, QDir::Files | QDir::Hidden | QDir::System))
            if (const QString path = dir.filePath(name); leftover.match(name).hasMatch() && kindAt(path) == Kind::File)
                ::unlink(native(path).constData());
    }
}

namespace {
const QString ProvenName = QStringLiteral("Orvalis.proven");

// Each stored piece of the backup's databases, in order.
std::vector<StoredPiece> piecesOf(const BackupEntry& e)
{
    std::vector<StoredPiece> all;
    for (const BackupFile& f : e.manifest.files)
        for (size_t i = 0; i < (isPacked(f) ? f.chunks.size() : 1); ++i)
            all.push_back(pieceOf(e.path, f, i));
    return all;
}
} // namespace

QDateTime lastProvenWhole(const BackupEntry& e)
{
    for (const BackupFile& f : e.manifest.files)
        if (f.sha256.isEmpty())
            return {};
    QDateTime proven = e.manifest.time;
    QFile note(inFolder(e.path, ProvenName));
    struct stat st;
    if (kindAt(note.fileName(), &st) == Kind::File && st.st_size < 64 && note.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 ms = QString::fromLatin1(note.readAll()).trimmed().toLongLong(&ok);
        // A note dated before the backup says nothing of it: a backup of that name made anew.
        if (ok && ms > proven.toMSecsSinceEpoch())
            proven = QDateTime::fromMSecsSinceEpoch(ms).toTimeZone(proven.timeZone());
    }
    return proven;
}

void noteProvenWhole(const QString& backupPath, const QDateTime& when)
{
    // Written anew under a name of its own and renamed over, but not sent to the disk: a re-check or
    // a pruning notes every backup it read whole, and a note a crash loses or leaves empty only makes
    // the lists tell an earlier proof (lastProvenWhole reads nothing else from it), which was true too.
    const QString path = inFolder(backupPath, ProvenName);
    QTemporaryFile note(path + QStringLiteral(".XXXXXX"));
    const QByteArray text = QByteArray::number(when.toMSecsSinceEpoch()) + '\n';
    if (!note.open() || note.write(text) != text.size() || !note.flush())
        return;
    Modes::Of(inFolder(backupPath, ManifestName)).apply(note.handle(), false);
    note.close();
    if (::rename(native(note.fileName()).constData(), native(path).constData()) == 0)
        note.setAutoRemove(false);
}

QString ProvenText(const BackupEntry& e)
{
    const QDateTime proven = lastProvenWhole(e);
    if (!proven.isValid())
        return QStringLiteral("Ελέγχθηκαν μόνο τα αρχεία και τα μεγέθη τους");
    return QStringLiteral("Ελέγχθηκε ακέραιο στις %1").arg(BackupTimeText(proven));
}

QStringList MarkRefusedBackup(const BackupEntry& refused, const QString& fault, const std::vector<BackupEntry>& entries)
{
    StoredSeen seen;
    std::vector<StoredPiece> decayed;
    for (const BackupFile& f : refused.manifest.files) {
        bool stopped = false;
        recheckFile(refused.path, f, seen, {}, stopped, &decayed);
    }
    // Every stored piece read back whole: the check failed for another cause (no room for the copy,
    // the engine), which is no decay of the backup.
    if (decayed.empty())
        return {};
    std::vector<std::pair<bool, struct stat>> bad;
    for (const StoredPiece& p : decayed) {
        struct stat st {};
        bad.emplace_back(kindAt(p.place.path, &st) == Kind::File, st);
    }
    // Every backup that names one of the decayed files: a frame or a plain copy shared by a link is
    // one file under many names.
    std::vector<const BackupEntry*> holders{&refused};
    for (const BackupEntry& e : entries) {
        if (e.path == refused.path)
            continue;
        const std::vector<StoredPiece> own = piecesOf(e);
        const bool holds = std::any_of(own.begin(), own.end(), [&](const StoredPiece& p) {
            for (size_t i = 0; i < decayed.size(); ++i)
                if (bad[i].first ? sameFile(p.place.path, bad[i].second) : p.place.path == decayed[i].place.path)
                    return true;
            return false;
        });
        if (holds)
            holders.push_back(&e);
    }
    std::vector<StoredPiece> all = decayed;
    for (const BackupEntry* e : holders) {
        QString first = e == &refused ? fault : QString();
        if (e != &refused)
            for (const BackupFile& f : e->manifest.files) {
                bool stopped = false;
                if (const QString why = recheckFile(e->path, f, seen, {}, stopped, &all); first.isEmpty())
                    first = why;
            }
        if (!first.isEmpty())
            markDecayed(e->path, first);
    }
    const QSet<QString> mended = mendPieces(all, {}, entries);
    QStringList still;
    for (const BackupEntry* e : holders)
        if (!decayedMark(e->path).isEmpty() && !unmarkIfWhole(*e, all, mended))
            still << e->name;
    return still;
}

} // namespace backup
