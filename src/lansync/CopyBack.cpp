/*
 * Replaces the local pair of databases with the office's content, then fetches the photos they
 * name that the local folder lacks. A swap left by an earlier run is finished first. Both
 * databases are then copied into new files, checked and swapped in together; only when a new file
 * cannot be created are rows replaced inside the existing files instead. Photos come last because
 * their names are read from the refreshed local database. Database failures travel as exceptions
 * or as a refused-swap text, and both end up in m_error.
 */
#include "lansync/CopyBack.h"
#include "platform/files/OwnFiles.h"
#include "core/DatabaseCheck.h"
#include "core/DatabaseSwap.h"
#include "core/FileHelpers.h"
#include "core/OfficeCopy.h"
#include "core/Settings.h"
#include "lansync/LanReplay.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString MainFile = OwnFileName(OwnName::MainDatabase);
const QString UserFile = OwnFileName(OwnName::UserDatabase);

// Takes the folder with or without its last slash: "/a" and "/a/" both give "/a/x" for "x".
QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// SQLite makes sqlite_sequence only once a table with AUTOINCREMENT exists, and naming it before
// that is an error, so its presence is asked of the schema first.
bool hasCounters(Database& db)
{
    return db.Scalar(u"SELECT COUNT(*) FROM %1 WHERE name='sqlite_sequence'"_s.arg(db.Qualified(u"sqlite_master"_s)))
               .toLongLong()
           > 0;
}

} // namespace

CopyBack::CopyBack(QString officeFolder, QString localFolder)
    : m_officeFolder(std::move(officeFolder)), m_localFolder(std::move(localFolder))
{
}

// The callback may be unset. Empty texts and a maximum of -1 are handed on as they are, so the
// receiver must cope with both.
void CopyBack::part(const QString& text, int value, int maximum)
{
    if (m_part)
        m_part(text, value, maximum);
}

void CopyBack::total(const QString& text, int value, int maximum)
{
    if (m_total)
        m_total(text, value, maximum);
}

QString CopyBack::officeFile(const QString& name) const
{
    return inFolder(m_officeFolder, name);
}

QString CopyBack::localFile(const QString& name) const
{
    return inFolder(m_localFolder, name);
}

bool CopyBack::CopyMainDatabase()
{
    m_error.clear();
    m_missingPhotos.clear();
    m_refusedPhotos.clear();
    m_refusedFile.clear();
    QDir().mkpath(inFolder(m_localFolder, u"PHOTOS"_s));
    total(u"Μεταφορά στοιχείων από την κύρια Β.Δ. Παρακαλώ περιμένετε ..."_s, 0, 3);
    try {
        // What an earlier run left: a swap to finish, copies of runs that were cut off.
        QString refusedSwap = FinishDatabaseSwap(m_localFolder);
        // Only a new file that could not be created leads to the table-by-table copy; a failed
        // copy or check throws past it. Both swap attempts report through refusedSwap, so one test
        // below serves them.
        if (refusedSwap.isEmpty() && !copyByBackup(refusedSwap))
            copyTableByTable();
        if (!refusedSwap.isEmpty()) {
            m_error = refusedSwap;
            return false;
        }
    } catch (const HalfDoneSwap& e) {
        m_error = e.text();
        return false;
    } catch (const DatabaseError& e) {
        m_error = DescribeForUser(e);
        // Set only by checkCopy, so other database errors are shown without a file name.
        if (!m_refusedFile.isEmpty())
            m_error = u"Το αρχείο \"%1\" δεν μπορεί να χρησιμοποιηθεί.\n"_s.arg(m_refusedFile) + m_error;
        return false;
    }
    total(QString(), 2, -1);
    // A failure here still returns true, so Error() can hold text after a successful run.
    try {
        copyPhotos();
    } catch (const DatabaseError& e) {
        // The databases are home; only the photo list could not be read.
        m_error = DescribeForUser(e);
    }
    total(u"Η μεταφορά ολοκληρώθηκε."_s, 3, -1);
    return true;
}

void CopyBack::checkCopy(Database& copy, DbFile kind, const QString& officePath)
{
    try {
        RequireProgramDatabase(copy, kind, DatabaseCheck::Full);
    } catch (const DatabaseError&) {
        // The office's path is kept, not that of the temporary copy under check, since the user
        // knows only the former.
        m_refusedFile = officePath;
        throw;
    }
}

bool CopyBack::copyByBackup(QString& refusedSwap)
{
    struct Copy
    {
        QString name;
        DbFile kind;
        QString newPath;
    };
    // One token names both copies and the marker, which ties the pair together for a later run.
    const QString token = NewSwapToken();
    std::vector<Copy> copies;
    auto discard = [&copies] {
        for (const Copy& c : copies) {
            QFile::remove(c.newPath);
            QFile::remove(c.newPath + u"-journal"_s);
        }
    };
    // Main comes first: ToFiles below takes copies[0] as the main database and copies[1] as the
    // user one.
    for (auto [name, kind] : {std::pair{MainFile, DbFile::Main}, std::pair{UserFile, DbFile::User}}) {
        QFile file(SwapCopyPath(m_localFolder, name, token));
        if (!CreateNewFile(file)) {
            discard();
            return false;
        }
        file.close();
        copies.push_back({name, kind, file.fileName()});
    }
    try {
        // A folder's files each whole, a server's office at one moment, into the two new files.
        OfficeCopy::Progress progress;
        progress.begins = [this](const QString& what) { part(u"Αντιγραφή Β.Δ. "_s + what, 0, 1); };
        progress.pages = [this](int done, int pages) {
            if (pages > 0)
                part(QString(), done, pages);
        };
        progress.copied = [this](int copied) { total(QString(), copied, -1); };
        if (const QString fault = OfficeCopy::Of(m_officeFolder)->ToFiles(copies[0].newPath, copies[1].newPath, progress); !fault.isEmpty())
            throw DatabaseError(SQLITE_CORRUPT, fault);
        for (const Copy& c : copies) {
            auto copy = Database::Open(c.newPath);
            checkCopy(*copy, c.kind, officeFile(c.name));
        }
        // Both copies are whole and the program's: from the marker on, the swap is as good as done.
        BeginDatabaseSwap(m_localFolder, token);
    } catch (...) {
        discard();
        throw;
    }
    // Outside the try on purpose: once the marker is written the copies must not be discarded, as
    // the next run may need them to finish the swap.
    refusedSwap = FinishDatabaseSwap(m_localFolder);
    return true;
}

void CopyBack::copyTableByTable()
{
    // No new file can be made beside the local databases: their rows are replaced in place, both
    // files in one transaction, so a failure leaves them as they were.
    auto target = Database::Open(localFile(MainFile));
    // All four files hang on one connection, so a single INSERT ... SELECT can read the office's
    // file and write the local one.
    auto targetUser = target->Attach(localFile(UserFile), u"user"_s);
    auto source = target->Attach(officeFile(MainFile), u"office"_s);
    auto sourceUser = target->Attach(officeFile(UserFile), u"officeuser"_s);
    // Both office files are checked before the first local row is deleted.
    checkCopy(*source, DbFile::Main, officeFile(MainFile));
    checkCopy(*sourceUser, DbFile::User, officeFile(UserFile));
    Transaction tr(*target);
    int step = 1;
    for (auto [from, to] : {std::pair{source.get(), target.get()}, std::pair{sourceUser.get(), targetUser.get()}}) {
        const QString name = QFileInfo(from->Path()).fileName();
        QStringList tables = from->TableNames();
        part(u"Αντιγραφή Β.Δ. "_s + name, 0, int(tables.size()));
        const QStringList targetTables = to->TableNames();
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const QString& table = tables.at(i);
            // A table only the office has is skipped; one only the local file has keeps its rows.
            if (table.contains(u"MSys"_s) || !targetTables.contains(table))
                continue;
            // Only columns both sides have are copied: office a, b, c and local b, c, d give b, c,
            // and d takes its default.
            const QStringList targetColumns = to->FieldNames(table);
            QStringList columns;
            for (const QString& column : from->FieldNames(table))
                if (targetColumns.contains(column))
                    columns << u"\""_s + QString(column).replace(u'"', u"\"\""_s) + u'"';
            to->Execute(u"DELETE FROM %1"_s.arg(to->Qualified(table)));
            to->Execute(u"INSERT INTO %1 (%2) SELECT %2 FROM %3"_s.arg(to->Qualified(table), columns.join(u", "_s),
                                                                       from->Qualified(table)));
            part(QString(), int(i), -1);
        }
        // The counters go with the rows, so new ids continue where the office's did.
        if (hasCounters(*from) && hasCounters(*to)) {
            // Must follow the row copy, whose inserts move the counters themselves. With a highest
            // office id of 90 and a counter of 100, a local counter at 40 would only rise to 90;
            // copied, the next id is 101.
            to->Execute(u"DELETE FROM %1"_s.arg(to->Qualified(u"sqlite_sequence"_s)));
            to->Execute(u"INSERT INTO %1 SELECT * FROM %2"_s.arg(to->Qualified(u"sqlite_sequence"_s),
                                                              from->Qualified(u"sqlite_sequence"_s)));
        }
        total(QString(), step++, -1);
    }
    tr.Commit();
}

void CopyBack::copyPhotos()
{
    part(u"Αντιγραφή φωτογραφιών στον υπολογιστή..."_s, 0, 1);
    QStringList names;
    {
        // The inner scope releases the database before the photo copying starts.
        auto db = Database::Open(localFile(MainFile));
        for (auto rs = db->OpenRecordset(u"SELECT img_name FROM est_images ORDER BY img_id"_s); !rs->isEOF(); rs->MoveNext())
            names << NullToEmpty(rs->Fields(0)).toString();
    }
    // With no names the "0 of 1" above stands, so a maximum of 0 is not reported.
    if (!names.isEmpty())
        part(QString(), 0, int(names.size()));
    const QString localPhotos = PhotosFolderOf(m_localFolder);
    const QString officePhotos = PhotosFolderOf(m_officeFolder);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const QString local = FileInFolder(localPhotos, name);
        const QString office = FileInFolder(officePhotos, name);
        // Empty names are passed over but still count in the progress. CopyPhotoFile also fails
        // when the local file cannot be written, so such a photo is listed as missing too.
        if (!name.isEmpty()) {
            if (local.isEmpty() || office.isEmpty())
                m_refusedPhotos << name;   // a name that leads out of the photo folder is not followed
            else if (!QFileInfo::exists(local) && !CopyPhotoFile(office, local))
                m_missingPhotos << name;   // a photo already here stays as it is
        }
        part(QString(), int(i), -1);
    }
}
