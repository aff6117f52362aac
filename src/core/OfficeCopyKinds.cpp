// The two ways an office is copied, and the one place that chooses between them.

#include "core/OfficeCopy.h"
#include "core/DatabaseCheck.h"
#include "platform/files/OwnFiles.h"
#include "core/DatabaseSwap.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ProgramPresence.h"
#include "platform/engines/ServerFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>

namespace {

const QString OfficeMainFile = OwnFileName(OwnName::MainDatabase);
const QString OfficeUserFile = OwnFileName(OwnName::UserDatabase);

// A folder's databases are files: each copied whole by the engine, and a move's made under names no
// station opens, named as the office's only when whole.
class FolderCopy final : public OfficeCopy
{
public:
    explicit FolderCopy(std::unique_ptr<OfficePlace> place) : OfficeCopy(std::move(place)) {}

    QString ToFiles(const QString& mainFile, const QString& userFile, const Progress& progress, QStringList*) const override
    {
        const QString files[][2] = {{OfficeMainFile, mainFile}, {OfficeUserFile, userFile}};
        for (int i = 0; i < 2; ++i) {
            if (progress.begins)
                progress.begins(files[i][0]);
            auto source = Database::Open(m_place->DatabasePath(files[i][0]));
            source->BackupTo(files[i][1], progress.pages);
            if (progress.copied)
                progress.copied(i + 1);
        }
        return QString();
    }

    // The backup reads the files themselves, under their lock; an office the start would refuse
    // (NotProgramDatabase) is refused before, unless the restore keeps it as it is. Any other fault of
    // a file is the copy's to tell.
    Readable ForBackup(const QString&, QStringList*, bool asItIs) const override
    {
        const Readable files{m_place->DatabasePath(OfficeMainFile), m_place->DatabasePath(OfficeUserFile), false, QString(), {}};
        for (const auto& [path, kind] : {std::pair{files.main, DbFile::Main}, std::pair{files.user, DbFile::User}}) {
            try {
                if (!asItIs && QFileInfo(path).isFile())
                    RequireProgramDatabase(*Database::OpenReadOnly(path), kind);
            } catch (const NotProgramDatabase&) {
                throw;
            } catch (const DatabaseError& e) {
                std::fprintf(stderr, "%s not checked before the backup: %s\n", qPrintable(path), qPrintable(e.message()));
            }
        }
        return files;
    }

    QString MakeForMove(const QString& from, bool resumed, const QString&, const std::function<void(const QString&)>&,
                        DatabasePair& target, std::unique_ptr<PlaceGate>&, bool& made) const override
    {
        const QString to = m_place->Given();
        const QString newMain = m_place->MadePath(OfficeMainFile), newUser = m_place->MadePath(OfficeUserFile);
        const QString finalMain = m_place->DatabasePath(OfficeMainFile), finalUser = m_place->DatabasePath(OfficeUserFile);
        // What a cut move of this office left there was never anybody's office: it goes.
        if (resumed)
            for (const QString& name : {newMain, newUser, finalMain, finalUser})
                for (const QString& file : {name, name + QStringLiteral("-journal")})
                    if (QFileInfo::exists(file) && !QFile::remove(file))
                        throw DatabaseError(14, QStringLiteral("can not remove ") + file);
        if (QFileInfo::exists(finalMain) || QFileInfo::exists(finalUser))
            return QStringLiteral("Ο κατάλογος \"%1\" έχει ήδη αρχεία βάσης δεδομένων· το γραφείο δεν μεταφέρθηκε εκεί.")
                .arg(m_place->Shown());
        if (!QDir().mkpath(to))
            return QStringLiteral("Ο κατάλογος \"%1\" δεν μπόρεσε να δημιουργηθεί· το γραφείο δεν μεταφέρθηκε.").arg(m_place->Shown());
        made = true;
        m_place->WriteNote(OfficePlace::Note::MovingFrom, from);
        // Made under names no station opens, and named as the office's only when whole.
        CreateDatabaseFile(newMain, DbFile::Main);
        CreateDatabaseFile(newUser, DbFile::User);
        target.Open(newMain, newUser);
        return QString();
    }

    // Files are named as the office's once closed.
    bool NameMoved(DatabasePair& target) const override
    {
        target.Close();
        return m_place->NameMade(OfficeUserFile) && m_place->NameMade(OfficeMainFile);
    }

    void DropMoved(DatabasePair& target, bool made) const override
    {
        target.Close();
        if (made)
            m_place->RemoveMade({OfficeMainFile, OfficeUserFile});
    }

    // Beside the files, so that each takes its file's place by a rename.
    Staged StagedFor(const QString&) const override
    {
        const QString folder = m_place->Given();
        const QString token = NewSwapToken();
        return {SwapCopyPath(folder, OfficeMainFile, token), SwapCopyPath(folder, OfficeUserFile, token), token};
    }

    QString Replace(const Staged& staged, Database*, Database*, QStringList*) const override
    {
        BeginDatabaseSwap(m_place->Given(), staged.token);
        return FinishDatabaseSwap(m_place->Given());
    }
};

// A server's databases are schemas of its database: copied row by row, read at one moment, and a
// move's made as the office's schemas, kept from the stations by the move's mark and the gate.
class ServerCopy final : public OfficeCopy
{
public:
    explicit ServerCopy(std::unique_ptr<OfficePlace> place) : OfficeCopy(std::move(place)) {}

    QString ToFiles(const QString& mainFile, const QString& userFile, const Progress& progress, QStringList* leftOut) const override
    {
        return rowsToFiles(mainFile, userFile, progress, leftOut, false, nullptr);
    }

    // Read in one read-only repeatable-read transaction, which no saving station waits for. As it
    // is (`asItIs`), a user schema it lost leaves its file as made, empty, and what it lacked goes
    // to `lacks`.
    QString rowsToFiles(const QString& mainFile, const QString& userFile, const Progress& progress, QStringList* leftOut,
                        bool asItIs, QStringList* lacks) const
    {
        if (progress.begins)
            progress.begins(m_place->Shown());
        const QString address = m_place->Given();
        auto server = Database::Open(address);
        std::unique_ptr<Database> serverUser;
        try {
            serverUser = asItIs ? server->Attach(address, QStringLiteral("user")) : AttachProgramUser(*server, address);
        } catch (const ServerFault& e) {
            if (!asItIs || e.reason() != ServerFault::Reason::NotOffice)
                throw;
        }
        server->Execute(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        // Between its reads the files are written and checked, which for a large office takes longer
        // than the server lets a station's transaction stay silent; this one takes no write lock, so
        // no station waits for it.
        server->QuietForLong();
        auto endRead = qScopeGuard([&] {
            try {
                server->Execute(QStringLiteral("ROLLBACK"));
            } catch (const DatabaseError&) {}
        });
        // The office as the start checks it, at the moment read: a table or column of the program it
        // lost would be made again empty in the copy, which would then pass for the whole office. The
        // restore's own backup of what is there takes a damaged office as it is, to be put back.
        if (!asItIs) {
            RequireProgramDatabase(*server, DbFile::Main);
            RequireProgramDatabase(*serverUser, DbFile::User);
        } else if (lacks) {
            // Read in the same transaction as the rows: the copy is told for what it is, and never
            // taken for the whole office.
            *lacks = LostProgramParts(*server, DbFile::Main, KnownVersionOf(*server));
            if (serverUser)
                *lacks += LostProgramParts(*serverUser, DbFile::User, KnownVersionOf(*serverUser));
            else
                *lacks << QStringLiteral("schema:user");
        }
        CreateDatabaseFile(mainFile, DbFile::Main);
        CreateDatabaseFile(userFile, DbFile::User);
        auto file = Database::Open(mainFile);
        auto fileUser = file->Attach(userFile, QStringLiteral("user"));
        Transaction tr(*file);
        QString fault = CopyDatabaseRows(*server, *file, DbFile::Main, {}, leftOut);
        if (fault.isEmpty() && serverUser)
            fault = CopyDatabaseRows(*serverUser, *fileUser, DbFile::User, {}, leftOut);
        if (fault.isEmpty())
            tr.Commit();
        if (fault.isEmpty() && progress.copied)
            progress.copied(2);
        return fault;
    }

    // Read at one moment into files of its own, which the backup then copies as a folder's.
    Readable ForBackup(const QString& workFolder, QStringList* leftOut, bool asItIs) const override
    {
        Readable files{QDir(workFolder).filePath(QStringLiteral("server-main.snapshot")),
                       QDir(workFolder).filePath(QStringLiteral("server-user.snapshot")), true, QString(), {}};
        files.fault = rowsToFiles(files.main, files.user, {}, leftOut, asItIs, &files.lacks);
        return files;
    }

    QString MakeForMove(const QString& from, bool resumed, const QString& who, const std::function<void(const QString&)>& step,
                        DatabasePair& target, std::unique_ptr<PlaceGate>& gate, bool&) const override
    {
        if (!resumed && holdsRecords())
            return QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή έχει ήδη στοιχεία ενός γραφείου· "
                                  "το γραφείο δεν μεταφέρθηκε εκεί.")
                .arg(m_place->Shown());
        if (step)
            step(QStringLiteral("Δημιουργία των πινάκων στον διακομιστή..."));
        m_place->WriteNote(OfficePlace::Note::MovingFrom, from);
        CreateServerDatabase(m_place->Given());
        target.Open(m_place->DatabasePath(OfficeMainFile), m_place->DatabasePath(OfficeUserFile));
        gate = m_place->Close(who);
        if (!gate->held() || !gate->running().isEmpty())
            return QStringLiteral("Η βάση δεδομένων \"%1\" του διακομιστή είναι ανοιχτή σε άλλα προγράμματα· "
                                  "το γραφείο δεν μεταφέρθηκε εκεί.")
                .arg(m_place->Shown());
        return QString();
    }

    // The rows stay open for the notes.
    bool NameMoved(DatabasePair&) const override { return m_place->NameMade(OfficeUserFile) && m_place->NameMade(OfficeMainFile); }

    // The move's mark stays with the empty tables, so they are no office to a station given the address.
    void DropMoved(DatabasePair& target, bool made) const override
    {
        if (made)
            m_place->EmptyMade(target.main.get(), target.user.get());
        target.Close();
    }

    Staged StagedFor(const QString& workFolder) const override
    {
        return {QDir(workFolder).filePath(OfficeMainFile), QDir(workFolder).filePath(OfficeUserFile), QString()};
    }

    QString Replace(const Staged& staged, Database* openMain, Database* openUser, QStringList* leftOut) const override
    {
        DatabasePair own;
        if (!openMain || !openUser) {
            own.Open(m_place->DatabasePath(OfficeMainFile), m_place->DatabasePath(OfficeUserFile));
            openMain = own.main.get();
            openUser = own.user.get();
        }
        auto fromMain = Database::OpenReadOnly(staged.main);
        auto fromUser = Database::OpenReadOnly(staged.user);
        Transaction tr(*openMain);
        // A backup of an earlier version holds no identity: the office keeps the one it had.
        const QString identity = OfficeIdentity(*fromMain).isEmpty() ? OfficeIdentity(*openMain) : QString();
        QString fault = CopyDatabaseRows(*fromMain, *openMain, DbFile::Main, {}, leftOut);
        if (fault.isEmpty() && !identity.isEmpty())
            SetOfficeIdentity(*openMain, identity);
        if (fault.isEmpty())
            fault = CopyDatabaseRows(*fromUser, *openUser, DbFile::User, {}, leftOut);
        if (fault.isEmpty()) {
            KeepIdentityCopy(*openMain, *openUser);
            tr.Commit();
        }
        return fault;
    }

private:
    // Whether the server's database already holds an office's records.
    bool holdsRecords() const
    {
        std::unique_ptr<Database> db;
        try {
            db = Database::Open(m_place->DatabasePath(OfficeMainFile));
        } catch (const DatabaseError& e) {
            if ((e.code() & 0xff) == 26)   // no schema of the program there yet
                return false;
            throw;
        }
        for (const QString& table : {QStringLiteral("clients"), QStringLiteral("estates"), QStringLiteral("requests")})
            if (db->TableExists(table) && db->Scalar(QStringLiteral("SELECT count(*) FROM ") + db->Qualified(table)).toLongLong() > 0)
                return true;
        return false;
    }
};

} // namespace

std::unique_ptr<OfficeCopy> OfficeCopy::Of(const QString& place)
{
    auto where = OfficePlace::Of(place);
    // The one choice between the two: whether the place keeps the databases as schemas copied as rows.
    if (where->CopiedAsRows())
        return std::make_unique<ServerCopy>(std::move(where));
    return std::make_unique<FolderCopy>(std::move(where));
}
