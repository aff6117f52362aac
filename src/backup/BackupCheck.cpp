#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"
#include "backup/BackupStore.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeIdentity.h"
#include "platform/engines/Database.h"
#include "platform/engines/SqlFunctions.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace backup {

namespace {

qint64 count(Database& db, const QString& table)
{
    return db.Scalar(QStringLiteral("SELECT count(*) FROM ") + db.Qualified(table)).toLongLong();
}

void countInto(Database& db, DbFile kind, BackupCounts& counts)
{
    if (kind == DbFile::Main) {
        counts.estates = count(db, QStringLiteral("estates"));
        counts.requests = count(db, QStringLiteral("requests"));
        counts.clients = count(db, QStringLiteral("clients"));
        counts.schema = db.Scalar(QStringLiteral("PRAGMA user_version")).toInt();
        counts.office = db.Scalar(QStringLiteral("SELECT comp_name FROM info WHERE info_id = 1")).toString().trimmed();
        counts.identity = OfficeIdentity(db);
    } else if (kind == DbFile::Appointments) {
        counts.appointments = count(db, QStringLiteral("appointments"));
    }
}

// What a check may map of a copy of its own, per connection: the pages a check touches count as the
// program's memory while they are mapped, and a large office's file must not all be.
constexpr qint64 MappedLimit = qint64(32) << 20;

// A read-only connection of its own to a copy; null when it is no database.
sqlite3* openCopy(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(native(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        registerSqlFunctions(db);
        sqlite3_exec(db, QByteArray("PRAGMA mmap_size=" + QByteArray::number(MappedLimit)).constData(), nullptr, nullptr, nullptr);
        return db;
    }
    sqlite3_close(db);
    return nullptr;
}

// Whether the check answers "ok" and nothing else.
bool checkPasses(sqlite3* db, const QByteArray& check)
{
    sqlite3_stmt* statement = nullptr;
    const bool ok = sqlite3_prepare_v2(db, check.constData(), int(check.size()), &statement, nullptr) == SQLITE_OK
                    && sqlite3_step(statement) == SQLITE_ROW
                    && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok") == 0
                    && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return ok;
}

// The parts of the engine's integrity check, the longest first: "quick_check" checks the structure of
// the whole file (every page used once, the free list, each row well-formed) and
// "integrity_check(table)" a table with its indexes (a row missing from one, a double in a unique one);
// together they are what "integrity_check" checks. How long a table takes is guessed from its highest
// row number times its indexes and itself. Empty when the file's list of tables can't be read.
std::vector<QByteArray> integrityChecks(sqlite3* db)
{
    sqlite3_stmt* tables = nullptr;
    std::vector<std::pair<qint64, QByteArray>> parts;
    bool ok = sqlite3_prepare_v2(db,
                                 "SELECT name, (SELECT count(*) FROM sqlite_schema i WHERE i.type='index' AND i.tbl_name=t.name) "
                                 "FROM sqlite_schema t WHERE type='table'",
                                 -1, &tables, nullptr)
              == SQLITE_OK;
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(tables)) == SQLITE_ROW) {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0))).replace('"', "\"\"");
        qint64 rows = 0;
        sqlite3_stmt* highest = nullptr;
        // A table without row numbers, or one the check will find damaged, is guessed at nothing.
        if (sqlite3_prepare_v2(db, "SELECT max(rowid) FROM \"" + name + "\"", -1, &highest, nullptr) == SQLITE_OK
            && sqlite3_step(highest) == SQLITE_ROW)
            rows = sqlite3_column_int64(highest, 0);
        sqlite3_finalize(highest);
        parts.emplace_back(rows * (1 + sqlite3_column_int64(tables, 1)), "PRAGMA integrity_check(\"" + name + "\")");
    }
    sqlite3_finalize(tables);
    if (!ok || step != SQLITE_DONE)
        return {};
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QByteArray> checks{QByteArrayLiteral("PRAGMA quick_check")};
    for (auto& part : parts)
        checks.push_back(std::move(part.second));
    return checks;
}

} // namespace

DbFile kindOfRole(const QString& role)
{
    return role == QLatin1String("main") ? DbFile::Main : role == QLatin1String("user") ? DbFile::User : DbFile::Appointments;
}

// An own copy is mapped, up to a limit: the check of the indexes reads pages all over the file, and through the
// page cache of a connection each read is a system call. A file of an earlier backup is read the
// plain way: mapped, a file cut short meanwhile on a share would end the program.
QString databaseFault(const QString& path, DbFile kind, BackupCounts* counts, bool ownCopy, bool integrity)
{
    struct stat st;
    if (kindAt(path, &st) != Kind::File)
        return QStringLiteral("το \"%1\" δεν είναι κανονικό αρχείο").arg(QFileInfo(path).fileName());
    try {
        auto db = Database::OpenReadOnly(path);
        if (ownCopy)
            db->Scalar(QStringLiteral("PRAGMA mmap_size=%1").arg(std::min<qint64>(st.st_size, MappedLimit)));
        if (integrity && db->Scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            return QStringLiteral("το \"%1\" είναι κατεστραμμένο").arg(QFileInfo(path).fileName());
        if (!ProgramDatabaseFault(*db, kind, DatabaseCheck::Tables).isEmpty())
            return QStringLiteral("το \"%1\" δεν είναι βάση δεδομένων του προγράμματος").arg(QFileInfo(path).fileName());
        if (counts)
            countInto(*db, kind, *counts);
    } catch (const DatabaseError&) {
        return QStringLiteral("το \"%1\" είναι κατεστραμμένο ή δεν είναι βάση δεδομένων").arg(QFileInfo(path).fileName());
    }
    return QString();
}

QString integrityFault(const QString& path, const QString& name)
{
    std::atomic<bool> faulty = false;
    std::atomic<size_t> next = 0;
    std::vector<QByteArray> checks;
    sqlite3* first = openCopy(path);
    if (first)
        checks = integrityChecks(first);
    if (checks.empty()) {
        sqlite3_close(first);
        return QStringLiteral("το \"%1\" είναι κατεστραμμένο").arg(name);
    }
    std::atomic<sqlite3*> spare = first;
    onPool(4, [&] {
        if (next >= checks.size())
            return;
        sqlite3* db = spare.exchange(nullptr);
        if (!db)
            db = openCopy(path);
        for (size_t at = 0; db && !faulty && (at = next++) < checks.size();)
            if (!checkPasses(db, checks[at]))
                faulty = true;
        if (!db)
            faulty = true;
        sqlite3_close(db);
    });
    sqlite3_close(spare);
    return faulty ? QStringLiteral("το \"%1\" είναι κατεστραμμένο").arg(name) : QString();
}

bool markCutShort(const BackupEntry& entry, const QString& fault)
{
    if (fault.isEmpty() || !decayedMark(entry.path).isEmpty() || !linkedFolderFault(entry).isEmpty())
        return false;
    markDecayed(entry.path, fault);
    return true;
}

QString linkedFolderFault(const BackupEntry& entry)
{
    // A link where a backup keeps a folder would hand a restore whatever it points at.
    const auto notAFolder = [](const QString& path) {
        const Kind kind = kindAt(path);
        return kind != Kind::Missing && kind != Kind::Folder;
    };
    const auto told = [](const QString& name) {
        return QStringLiteral("ο κατάλογος \"%1\" του αντιγράφου είναι σύνδεσμος ή δεν είναι κατάλογος").arg(name);
    };
    if (notAFolder(inFolder(entry.path, PhotosName)))
        return told(PhotosName);
    for (const BackupFile& f : entry.manifest.files)
        if (isPacked(f) && kindAt(inFolder(entry.path, chunkFolder(f))) != Kind::Folder)
            return kindAt(inFolder(entry.path, chunkFolder(f))) == Kind::Missing
                       ? QStringLiteral("λείπει το αρχείο \"%1\"").arg(f.name)
                       : told(chunkFolder(f));
    const bool shares = std::any_of(entry.manifest.photos.begin(), entry.manifest.photos.end(),
                                    [](const BackupPhoto& p) { return !p.shared.isEmpty(); });
    if (shares && notAFolder(inFolder(QFileInfo(entry.path).absolutePath(), SharedName)))
        return told(SharedName);
    return QString();
}

} // namespace backup

using namespace backup;

QString CheckBackupDatabases(const BackupEntry& entry)
{
    for (const BackupFile& f : entry.manifest.files) {
        const BackupFileCopy copy(entry, f, true);
        if (!copy.fault().isEmpty())
            return copy.fault();
        const QString fault = databaseFault(copy.path(), kindOfRole(f.role));
        if (!fault.isEmpty())
            return fault;
    }
    return linkedFolderFault(entry);
}

QString CheckBackup(const BackupEntry& entry)
{
    if (const QString fault = CheckBackupDatabases(entry); !fault.isEmpty())
        return fault;
    for (const BackupPhoto& p : entry.manifest.photos)
        if (!photoWhole(entry, p))
            return QStringLiteral("η φωτογραφία \"%1\" λείπει ή άλλαξε").arg(p.name);
    return QString();
}

bool photoWhole(const BackupEntry& entry, const BackupPhoto& p)
{
    struct stat st;
    const QString path = photoPath(entry, p);
    return kindAt(path, &st) == Kind::File && st.st_size == p.size && (p.sha256.isEmpty() || sha256Of(path) == p.sha256);
}

QString QuickBackupFault(const BackupEntry& entry)
{
    if (const QString why = decayedMark(entry.path); !why.isEmpty())
        return QStringLiteral("βρέθηκε αλλοιωμένο: %1").arg(why);
    if (const QString fault = linkedFolderFault(entry); !fault.isEmpty())
        return fault;
    for (const BackupFile& f : entry.manifest.files)
        if (const QString fault = quickFileFault(entry.path, f); !fault.isEmpty())
            return fault;
    return QString();
}

std::optional<BackupCounts> CountBackup(const BackupEntry& entry)
{
    BackupCounts counts;
    for (const QString& role : {QStringLiteral("main"), QStringLiteral("appointments")}) {
        const BackupFile* f = entry.manifest.file(role);
        if (!f)
            continue;
        const BackupFileCopy copy(entry, *f, false);
        if (!copy.fault().isEmpty())
            return std::nullopt;
        try {
            auto db = Database::OpenReadOnly(copy.path());
            countInto(*db, kindOfRole(role), counts);
        } catch (const DatabaseError&) {
            return std::nullopt;
        }
    }
    return counts;
}
