#include "backup/BackupServer.h"
#include "backup/BackupWriter.h"
#include "backup/LockedCopy.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace backup {

namespace {

QString datedName(const QString& prefix, const QDateTime& t)
{
    return prefix + t.toString(QStringLiteral("dd-MM-yy_HHmmss")) + QStringLiteral(".MDB");
}

// What the copies may keep in memory while the databases are locked; past it, the rest is written
// while the lock is held. An office's database of a few hundred megabytes is read in memory whole,
// and a larger one costs the program no more than this.
constexpr qint64 Memory = qint64(192) << 20;

} // namespace

void writeFailed(const QString& backupFolder, int error)
{
    throw Failure{QStringLiteral("Το αντίγραφο ασφαλείας δεν ολοκληρώθηκε, γιατί η εγγραφή στον κατάλογο \"%1\" απέτυχε (%2). "
                                 "Τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
                      .arg(backupFolder, SystemErrorText(error))};
}

QString LiveDatabaseDamaged(const QString& path)
{
    return QStringLiteral("Το αρχείο \"%1\" της βάσης δεδομένων του γραφείου είναι κατεστραμμένο· επαναφέρετέ το από ένα "
                          "αντίγραφο ασφαλείας (Βοηθήματα → Επαναφορά από αντίγραφο ασφαλείας). Αντίγραφο ασφαλείας δεν "
                          "πάρθηκε, και τα προηγούμενα αντίγραφα έμειναν όπως ήταν.")
        .arg(QDir::toNativeSeparators(path));
}

BackupWriter::BackupWriter(const BackupSources& sources, const BackupOptions& options, const QString& backupFolder,
                           const QString& partial, const Modes& modes)
    : m_sources(sources), m_options(options), m_backupFolder(backupFolder), m_partial(partial), m_modes(modes)
{
}

void BackupWriter::step(BackupStep s) const
{
    if (m_options.onStep)
        m_options.onStep(s);
}

void BackupWriter::checkWrite(const QString& path) const
{
    if (m_options.failWrite && m_options.failWrite(path))
        writeFailed(m_backupFolder, ENOSPC);
}

void BackupWriter::copyDatabases(const BackupEntry* previous)
{
    QString mainPath = inFolder(m_sources.databaseFolder, QStringLiteral("Orvalis.MDB"));
    QString userPath = inFolder(m_sources.databaseFolder, QStringLiteral("User.MDB"));
    // A server's office is first read at one moment into files of its own, copied below as a folder's are.
    const bool server = Database::IsServerAddress(m_sources.databaseFolder);
    if (server) {
        mainPath = inFolder(m_partial, QStringLiteral("server-main.snapshot"));
        userPath = inFolder(m_partial, QStringLiteral("server-user.snapshot"));
        SnapshotServer(m_sources.databaseFolder, mainPath, userPath, m_backupFolder);
    }
    const QDateTime t = m_options.now;
    const struct { QString role, name, source; } names[] = {
        {QStringLiteral("main"), datedName(QStringLiteral("QZ_"), t), mainPath},
        {QStringLiteral("user"), datedName(QStringLiteral("QZUser_"), t), userPath},
        {QStringLiteral("appointments"), datedName(QStringLiteral("QZApprem_"), t), m_sources.appointments}};
    std::vector<std::shared_ptr<LockedCopy>> copies;
    const auto read = [&](LockedCopy& copy, sqlite3* db, const char* schema, int i) {
        const QString to = inFolder(m_partial, names[i].name + QStringLiteral(".part"));
        checkWrite(to);
        if (!copy.read(db, schema, to, m_modes.file))
            writeFailed(m_backupFolder, errno);
        manifest.files.push_back({names[i].role, names[i].name, 0, QString()});
    };
    // Once the lock is let go.
    const auto keepAll = [&] {
        for (const std::shared_ptr<LockedCopy>& c : copies)
            keep(c, m_checks.size(), previous);
        copies.clear();
    };
    QString reading = mainPath;
    // Stations that save one after the other can keep a reader out for the whole busy timeout;
    // the backup waits for a gap, longer than any save does.
    for (int attempt = 1;; ++attempt)
    try {
        manifest.files.clear();
        qint64 memoryLeft = Memory;
        copies.clear();
        copies.push_back(std::make_shared<LockedCopy>(mainPath, memoryLeft));
        copies.push_back(std::make_shared<LockedCopy>(userPath, memoryLeft));
        auto source = Database::Open(mainPath);
        reading = userPath;
        auto user = source->Attach(userPath, QStringLiteral("user"));
        reading = mainPath;
        // One read transaction over both files, so that both copies are of one moment. Every
        // station's transaction takes the main file's lock before the user file's, so taking
        // the main file's first can not deadlock.
        executeSql(source->handle(), "BEGIN");
        auto endRead = qScopeGuard([&] { sqlite3_exec(source->handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
        source->Scalar(QStringLiteral("SELECT count(*) FROM ") + source->Qualified(QStringLiteral("sqlite_master")));
        reading = userPath;
        user->Scalar(QStringLiteral("SELECT count(*) FROM ") + user->Qualified(QStringLiteral("sqlite_master")));
        reading = mainPath;
        read(*copies[0], source->handle(), "main", 0);
        if (m_options.whileHeld)
            m_options.whileHeld();
        reading = userPath;
        read(*copies[1], source->handle(), "user", 1);
        break;
    } catch (const DatabaseError& e) {
        if (!e.isBusy() || attempt >= 6)
            failed(reading, e);
    }
    keepAll();
    if (server) {
        QFile::remove(mainPath);
        QFile::remove(userPath);
    }
    if (m_sources.appointments.isEmpty())
        return;
    try {
        qint64 memoryLeft = Memory;
        copies.push_back(std::make_shared<LockedCopy>(m_sources.appointments, memoryLeft));
        auto source = Database::Open(m_sources.appointments);
        executeSql(source->handle(), "BEGIN");
        auto endRead = qScopeGuard([&] { sqlite3_exec(source->handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
        source->Scalar(QStringLiteral("SELECT count(*) FROM ") + source->Qualified(QStringLiteral("sqlite_master")));
        read(*copies[0], source->handle(), "main", 2);
    } catch (const DatabaseError& e) {
        failed(m_sources.appointments, e);
    }
    keepAll();
}

void BackupWriter::failed(const QString& source, const DatabaseError& e) const
{
    // The engine's words go to the log; the user reads what they mean.
    qWarning("backup: reading %s failed: %d %s", qPrintable(source), e.code(), qPrintable(e.message()));
    // The engine names the file it failed on: a copy that could not be written is the backup
    // folder's fault, not the database's.
    if (e.message().contains(m_partial))
        writeFailed(m_backupFolder, (e.code() & 0xff) == SQLITE_FULL ? ENOSPC : EIO);
    const int code = e.code() & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        throw Failure{LiveDatabaseDamaged(source), true};
    throw Failure{QStringLiteral("Το αντίγραφο ασφαλείας δεν ολοκληρώθηκε, γιατί το αρχείο \"%1\" δεν μπόρεσε να διαβαστεί. %2")
                      .arg(QDir::toNativeSeparators(source), DatabaseErrorText(e.code()))};
}

void BackupWriter::keep(const std::shared_ptr<LockedCopy>& copy, size_t file, const BackupEntry* previous)
{
    const BackupFile& f = manifest.files[file];
    const QString part = inFolder(m_partial, f.name + QStringLiteral(".part"));
    const QString source = file == 0 ? inFolder(m_sources.databaseFolder, QStringLiteral("Orvalis.MDB"))
                           : file == 1 ? inFolder(m_sources.databaseFolder, QStringLiteral("User.MDB"))
                                       : m_sources.appointments;
    const DbFile kind = kindOfRole(f.role);
    const QString imageHash = copy->whole() ? sha256OfBytes(copy->bytes(), copy->size()) : QString();
    // A file that did not change since the previous backup is that backup's copy again: linked, not
    // written a second time, and not checked again, as its check passed when it was taken.
    const BackupFile* same = previous ? previous->manifest.file(f.role) : nullptr;
    struct stat st;
    if (same && !imageHash.isEmpty() && same->sha256 == imageHash && same->size == copy->size()
        && kindAt(inFolder(previous->path, same->name), &st) == Kind::File && st.st_size == same->size
        && ::link(native(inFolder(previous->path, same->name)).constData(), native(part + QStringLiteral(".same")).constData()) == 0) {
        copy->drop();
        if (::rename(native(part + QStringLiteral(".same")).constData(), native(part).constData()) != 0)
            writeFailed(m_backupFolder, errno);
        Checked c;
        c.sha256 = imageHash;
        c.size = same->size;
        c.synced = true;
        const BackupManifest& m = previous->manifest;
        c.counts = {m.estates, m.requests, m.clients, m.appointments, m.schema, m.office};
        std::promise<Checked> done;
        done.set_value(c);
        m_checks.push_back(done.get_future());
        return;
    }
    // The engine's check of the bytes as they were read, beside their write; then the file read back
    // through the program's check and hashed, which must match the bytes checked.
    std::future<QString> image;
    if (copy->whole())
        image = inPool([copy, source] { return imageFault(*copy, QFileInfo(source).fileName()); });
    const bool written = copy->write();
    const int error = errno;
    if (!written) {
        if (image.valid())
            image.wait();
        writeFailed(m_backupFolder, error);
    }
    m_checks.push_back(inPool([part, kind, inMemory = copy->whole(), imageHash, image = image.valid() ? image.share() : std::shared_future<QString>()] {
        Checked c;
        c.synced = syncFile(part);
        c.fault = databaseFault(part, kind, &c.counts, true, !inMemory);
        c.sha256 = sha256Of(part);
        if (inMemory && imageHash != c.sha256)
            c.sha256.clear();   // the disk holds other bytes than were checked
        c.size = QFileInfo(part).size();
        // Joined here, not waited on: the image's check was queued first, so it has started.
        if (image.valid() && c.fault.isEmpty())
            c.fault = image.get();
        return c;
    }));
}

} // namespace backup
