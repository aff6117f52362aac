#include "platform/engines/Database.h"
#include "platform/files/OwnFiles.h"
#include "platform/engines/OfficePlaceKinds.h"
#include "platform/engines/ServerPresence.h"

#include <QDir>

#include <cstdio>

namespace {

// Tables of the main schema, read by whoever opens the office there.
QString noteTable(OfficePlace::Note note)
{
    return note == OfficePlace::Note::MovedTo ? QStringLiteral("orvalis_moved") : QStringLiteral("orvalis_moving");
}

bool noOfficeSchema(const DatabaseError& e)
{
    return (e.code() & 0xff) == 26;
}

// The gate is held on a connection of its own, which no program counts as one that has the office open.
class ServerOfficeGate final : public PlaceGate
{
public:
    // A place is closed so only for a move: the programs waiting at the gate are told so.
    explicit ServerOfficeGate(const QString& address) : m_db(Database::Open(address)), m_gate(*m_db, GateWork::Move) {}
    bool held() const override { return m_gate.held(); }
    QString refusal(const QString& shown) const override { return QStringLiteral("Μια μεταφορά ή μια επαναφορά του γραφείου γίνεται αυτή τη στιγμή στον διακομιστή \"%1\".").arg(shown); }
    QList<RunningProgram> running() override { return RunningOnServer(*m_db); }

private:
    std::unique_ptr<Database> m_db;
    ServerGate m_gate;
};

} // namespace

QString ServerOffice::Shown() const
{
    return Database::DisplayAddress(Given());
}

bool ServerOffice::CarriesPassword() const
{
    return Database::DisplayAddress(Given()) != Given();
}

std::unique_ptr<Database> ServerOffice::OpenToRead(const QString&) const
{
    return Database::Open(Given());
}

QString ServerOffice::DefaultBackupFolder(const QString& dataFolder) const
{
    return dataFolder + OwnFileName(OwnName::StationBackups);
}

QString ServerOffice::PhotosFolder(const QString& shared, const QString& dataFolder) const
{
    if (shared.isEmpty())
        return dataFolder + OwnFileName(OwnName::StationPhotos) + u'/';
    return shared.endsWith(QLatin1Char('/')) ? shared : shared + QLatin1Char('/');
}

QString ServerOffice::ConfirmationLog(const QString& photosFolder) const
{
    // The server's office has no folder of its own: the log lies beside the photos folder the
    // stations share, where any station's next run finds what a cut one left in doubt.
    return QDir::cleanPath(photosFolder + QStringLiteral("../") + OwnFileName(OwnName::ConfirmationLog));
}

std::optional<QString> ServerOffice::ReadNote(Note note, Database* openMain) const
{
    std::unique_ptr<Database> own;
    if (!openMain) {
        try {
            own = Database::Open(Given());
        } catch (const DatabaseError& e) {
            if (noOfficeSchema(e))
                return std::nullopt;
            throw;
        }
        openMain = own.get();
    }
    const QString table = noteTable(note);
    if (!openMain->TableExists(table))
        return std::nullopt;
    return openMain->Scalar(QStringLiteral("SELECT place FROM %1").arg(openMain->Qualified(table))).toString().trimmed();
}

void ServerOffice::WriteNote(Note note, const QString& text, Database* openMain) const
{
    const auto write = [&](Database& db) {
        const QString table = db.Qualified(noteTable(note));
        Transaction tr(db);
        db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (place text)").arg(table));
        db.Execute(QStringLiteral("DELETE FROM ") + table);
        db.Execute(QStringLiteral("INSERT INTO %1 (place) VALUES (?)").arg(table), {text});
        tr.Commit();
    };
    if (openMain) {
        write(*openMain);
        return;
    }
    // The note comes before any table of the office there, in the transaction that makes its
    // schema: a move cut between the two would leave an empty schema that no mark explains.
    Database::CreateServerSchemas(Given(), {QStringLiteral("main")}, write);
}

void ServerOffice::ClearNote(Note note, Database* openMain) const
{
    std::unique_ptr<Database> own;
    if (!openMain) {
        own = Database::Open(Given());
        openMain = own.get();
    }
    Transaction tr(*openMain);
    openMain->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + openMain->Qualified(noteTable(note)));
    tr.Commit();
}

void ServerOffice::EmptyMade(Database* main, Database* user) const
{
    if (!main)
        return;
    try {
        Transaction tr(*main);
        for (Database* db : {main, user})
            if (db)
                for (const QString& table : db->TableNames())
                    if (table.compare(noteTable(Note::MovingFrom), Qt::CaseInsensitive) != 0)
                        db->Execute(QStringLiteral("DELETE FROM ") + db->Qualified(table));
        tr.Commit();
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "the new place could not be emptied: %s\n", qPrintable(e.message()));
    }
}

std::unique_ptr<PlaceGate> ServerOffice::Close(const QString&) const
{
    return std::make_unique<ServerOfficeGate>(Given());
}
