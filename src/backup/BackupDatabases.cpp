#include "backup/BackupStore.h"
#include "backup/BackupWriter.h"
#include "core/OfficeIdentity.h"
#include "backup/LockedCopy.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeCopy.h"
#include "core/OfficeSetup.h"
#include "core/MoveNotes.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"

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

// Only a copy that reads rows makes files before the backup copies them, so only a server's read fails here.
QString readFailure(const QString& address, const DatabaseError& e)
{
    qWarning("backup: reading the server %s failed: %d %s", qPrintable(Database::DisplayAddress(address)), e.code(),
             qPrintable(e.message()));
    const QString unfinished = UnfinishedMoveBehind(address, e);
    return QStringLiteral("Το αντίγραφο ασφαλείας δεν ολοκληρώθηκε, γιατί ο διακομιστής του γραφείου \"%1\" δεν μπόρεσε να "
                          "διαβαστεί. %2")
        .arg(Database::DisplayAddress(address), unfinished.isEmpty() ? DatabaseFaultText(e) : unfinished);
}

// The office's files the backup copies under their lock, of one moment (OfficeCopy::ForBackup): for
// a server, its rows first read into new files in `workFolder`, compared table by table with what
// was read. Raises Failure naming the server (or the backup folder, when a file could not be
// written). `leftOut`: in Greek, the tables and columns of others that the files do not hold.
OfficeCopy::Readable readableOffice(const QString& place, const QString& workFolder, const QString& backupFolder, bool asItIs,
                                    QString& leftOut)
{
    const auto copy = OfficeCopy::Of(place);
    OfficeCopy::Readable files;
    QStringList others;
    try {
        files = copy->ForBackup(workFolder, &others, asItIs);
    } catch (const NotProgramDatabase& e) {
        qWarning("backup: the office %s is not whole: %s", qPrintable(copy->Place().Shown()), qPrintable(e.message()));
        throw Failure{QStringLiteral("Δεν πάρθηκε αντίγραφο ασφαλείας του γραφείου \"%1\", για να μη φυλαχτεί ως ακέραιο ένα γραφείο "
                                     "που έχασε στοιχεία. %2 Από σταθμό του γραφείου: Βοηθήματα → Επαναφορά από αντίγραφο "
                                     "ασφαλείας· από τερματικό: «Orvalis --office %1 --restore latest». Τα προηγούμενα αντίγραφα "
                                     "έμειναν όπως ήταν.")
                          .arg(copy->Place().Shown(), DatabaseFaultText(e)),
                      true};
    } catch (const DatabaseError& e) {
        // A file that could not be written is the backup folder's fault, not the server's.
        const int code = e.code() & 0xff;
        const bool server = dynamic_cast<const ServerFault*>(&e);
        // The copy writes nothing else in the work folder than its two files.
        if (!server && (code == 13 || e.message().contains(workFolder)))
            writeFailed(backupFolder, code == 13 ? ENOSPC : EIO);
        throw Failure{readFailure(place, e)};
    }
    if (!files.fault.isEmpty()) {
        qWarning("backup: the copy of the server's office differs: %s", qPrintable(files.fault));
        writeFailed(backupFolder, EIO);
    }
    if (!others.isEmpty())
        leftOut = QStringLiteral("Το αντίγραφο ασφαλείας δεν περιέχει όσα πρόσθεσαν άλλοι στο γραφείο του διακομιστή \"%1\", γιατί δεν "
                                 "τα έφτιαξε το πρόγραμμα: %2. Αν χρειάζονται, φυλάξτε τα χωριστά.")
                      .arg(copy->Place().Shown(), others.join(QStringLiteral(", ")));
    // What holds no rows is no reason to go without a backup: the copy is kept, and what keeps the
    // stations from opening the office is told beside it, with the way on.
    if (!asItIs && OfficePlace::Of(place)->CopiedAsRows()) {
        try {
            if (const QStringList differing = ServerObjectsDiffering(place); !differing.isEmpty())
                leftOut += (leftOut.isEmpty() ? QString() : QStringLiteral("\n")) + ProgramObjectsText(copy->Place().Shown(), differing);
        } catch (const DatabaseError& e) {
            qWarning("backup: the program's objects of %s not read: %s", qPrintable(copy->Place().Shown()), qPrintable(e.message()));
        }
    }
    return files;
}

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
    const OfficeCopy::Readable office = readableOffice(m_sources.databaseFolder, m_partial, m_backupFolder, m_options.asItIs, leftOut);
    manifest.lacks = office.lacks;
    // The photos the records name, which the photos' copy then looks for: a server's office keeps
    // them in a folder only the settings of the station (or of the backup's own user) name.
    try {
        const auto snapshot = Database::OpenReadOnly(office.main);
        const auto rows = snapshot->OpenRecordset(QStringLiteral("SELECT DISTINCT img_name FROM est_images"));
        for (const QVariantList& row : rows->rows())
            if (const QString name = row.at(0).toString(); !name.isEmpty())
                m_namedPhotos << name;
        m_officeIdentity = OfficeIdentity(*snapshot);
    } catch (const DatabaseError& e) {
        qWarning("backup: the photos the records name unread: %s", qPrintable(e.message()));
    }
    const QString& mainPath = office.main;
    const QString& userPath = office.user;
    const QDateTime t = m_options.now;
    const struct { QString role, name, source; } names[] = {
        {QStringLiteral("main"), datedName(QStringLiteral("QZ_"), t), mainPath},
        {QStringLiteral("user"), datedName(QStringLiteral("QZUser_"), t), userPath},
        {QStringLiteral("appointments"), datedName(QStringLiteral("QZApprem_"), t), m_sources.appointments}};
    AheadCopy ahead[3];
    const auto copyAhead = [&](sqlite3* db, const char* schema, int i) {
        const QString to = inFolder(m_partial, names[i].name + QStringLiteral(".part"));
        checkWrite(to);
        ahead[i] = CopyAhead(db, schema, to, m_modes.file);
    };
    const auto read = [&](sqlite3* db, const char* schema, int i) {
        const QString to = inFolder(m_partial, names[i].name + QStringLiteral(".part"));
        checkWrite(to);
        if (!CopyLocked(db, schema, to, m_modes.file, ahead[i]))
            writeFailed(m_backupFolder, errno);
        manifest.files.push_back({names[i].role, names[i].name, 0, QString(), 0, {}});
    };
    QString reading = mainPath;
    // Stations that save one after the other can keep a reader out for the whole busy timeout;
    // the backup waits for a gap, longer than any save does.
    for (int attempt = 1;; ++attempt)
    try {
        manifest.files.clear();
        auto source = Database::Open(mainPath);
        reading = userPath;
        auto user = source->Attach(userPath, QStringLiteral("user"));
        reading = mainPath;
        // The bulk of both copies before the lock, which then holds the stations only while the
        // blocks that changed meanwhile are found and written again.
        if (attempt == 1) {
            copyAhead(source->handle(), "main", 0);
            copyAhead(source->handle(), "user", 1);
            if (m_options.aheadCopied)
                m_options.aheadCopied();
        }
        // One read transaction over both files, so that both copies are of one moment. Every
        // station's transaction takes the main file's lock before the user file's, so taking
        // the main file's first can not deadlock.
        executeSql(source->handle(), "BEGIN");
        auto endRead = qScopeGuard([&] { sqlite3_exec(source->handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
        source->Scalar(QStringLiteral("SELECT count(*) FROM ") + source->Qualified(QStringLiteral("sqlite_master")));
        reading = userPath;
        user->Scalar(QStringLiteral("SELECT count(*) FROM ") + user->Qualified(QStringLiteral("sqlite_master")));
        reading = mainPath;
        read(source->handle(), "main", 0);
        if (m_options.whileHeld)
            m_options.whileHeld();
        reading = userPath;
        read(source->handle(), "user", 1);
        break;
    } catch (const DatabaseError& e) {
        if (!e.isBusy() || attempt >= 6)
            failed(reading, e);
    }
    // The lock is let go: the stations save again while the copies are checked and packed.
    m_previous = previous;
    m_shareFiles = previous && mayShareFiles(previous->manifest.time, m_options.now);
    keep(0, previous);
    keep(1, previous);
    if (office.made) {
        QFile::remove(mainPath);
        QFile::remove(userPath);
    }
    if (m_sources.appointments.isEmpty())
        return;
    try {
        auto source = Database::Open(m_sources.appointments);
        copyAhead(source->handle(), "main", 2);
        executeSql(source->handle(), "BEGIN");
        auto endRead = qScopeGuard([&] { sqlite3_exec(source->handle(), "ROLLBACK", nullptr, nullptr, nullptr); });
        source->Scalar(QStringLiteral("SELECT count(*) FROM ") + source->Qualified(QStringLiteral("sqlite_master")));
        read(source->handle(), "main", 2);
    } catch (const DatabaseError& e) {
        failed(m_sources.appointments, e);
    }
    keep(2, previous);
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

void BackupWriter::keep(size_t file, const BackupEntry* previous)
{
    const QString copy = inFolder(m_partial, manifest.files[file].name + QStringLiteral(".part"));
    m_checks.push_back(inPool([this, copy, f = manifest.files[file], previous] { return settle(copy, f, previous); }));
}

// On a thread of the pool, while the photos are copied. The copy is hashed; a copy with the bytes of
// the previous backup's file is not checked again, as those bytes passed their check when that backup
// was taken. Any other copy is checked (the engine's integrity check, then the program's own). Then
// it is kept: plain when small, else packed, sharing with the previous backup of its week and month
// only what is proven to hold the same bytes now, and read back from where it is kept, which must
// give the bytes checked.
BackupWriter::Checked BackupWriter::settle(const QString& copy, BackupFile file, const BackupEntry* previous) const
{
    Checked c;
    c.file = file;
    auto removeCopy = qScopeGuard([&] { ::unlink(native(copy).constData()); });
    if (m_options.failWrite && m_options.failWrite(inFolder(m_partial, chunkFolder(file)))) {
        c.error = ENOSPC;
        return c;
    }
    const QString sha256 = sha256Of(copy);
    struct stat st;
    if (sha256.isEmpty() || kindAt(copy, &st) != Kind::File) {
        c.error = EIO;
        return c;
    }
    const BackupFile* same = previous ? previous->manifest.file(file.role) : nullptr;
    const bool unchanged = same && same->sha256 == sha256 && same->size == st.st_size;
    if (unchanged) {
        const BackupManifest& m = previous->manifest;
        c.counts = {m.estates, m.requests, m.clients, m.appointments, m.schema, m.office, m.identity};
    } else {
        if (m_options.whileChecking)
            m_options.whileChecking();
        // The engine's check first, on several threads; then the program's, which counts what the copy holds.
        c.fault = integrityFault(copy, file.name);
        if (c.fault.isEmpty())
            c.fault = databaseFault(copy, kindOfRole(file.role), &c.counts, true, false);
        if (!c.fault.isEmpty())
            return c;
    }
    c.file.sha256 = sha256;
    c.file.size = st.st_size;
    const BackupFile* shared = m_shareFiles ? same : nullptr;
    bool kept = false, proven = false;
    const QString to = inFolder(m_partial, file.name);
    // Kept in the form of the file it may share, or plain when small.
    const bool pack = unchanged && shared ? isPacked(*shared) || st.st_size >= m_options.packFrom : st.st_size >= m_options.packFrom;
    if (!pack) {
        // A small file is kept as it is: packing it would save little room. The previous backup's
        // plain file is linked only when, read through the link, it hashes as this copy does.
        if (unchanged && shared && !(m_options.failLink && m_options.failLink(to))
            && ::link(native(inFolder(previous->path, shared->name)).constData(), native(to).constData()) == 0) {
            proven = sha256Of(to) == sha256;
            if (!proven) {
                ::unlink(native(to).constData());
                c.decayed = QStringLiteral("το αρχείο \"%1\" δεν έχει πια τα δεδομένα που γράφτηκαν").arg(shared->name);
                c.decayedPieces.push_back(pieceOf(previous->path, *shared, 0));
            }
        }
        kept = proven || ::rename(native(copy).constData(), native(to).constData()) == 0;
        if (kept && !proven)
            removeCopy.dismiss();
    } else {
        PackedFrames packed;
        kept = packFile(copy, m_partial, c.file, shared, previous ? previous->path : QString(), m_modes, m_options.failLink,
                        &packed);
        // Every frame linked was read back through its link against this copy's bytes.
        proven = kept && packed.written == 0;
        c.decayed = packed.decayed;
        for (const size_t i : packed.decayedFrames)
            c.decayedPieces.push_back(pieceOf(previous->path, *shared, i));
    }
    if (!c.decayed.isEmpty())
        markDecayed(previous->path, c.decayed);
    if (!kept) {
        c.error = errno ? errno : EIO;
        c.file.sha256.clear();
        return c;
    }
    if (proven)
        return c;
    if (const QString fault = readBackupFile(m_partial, c.file, -1); !fault.isEmpty()) {
        qWarning("backup: %s read back differs: %s", qPrintable(file.name), qPrintable(fault));
        c.error = EIO;
        c.file.sha256.clear();
    }
    return c;
}

} // namespace backup
