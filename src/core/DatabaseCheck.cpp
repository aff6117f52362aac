#include "core/DatabaseCheck.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <optional>
#include <sqlite3.h>   // the error codes DatabaseError carries

namespace {

// The first table or column that a file of its version has always held and this one lacks. What
// the file's version did not have yet, opening the file adds; what it had and lost would only
// show at first use, as the engine's "no such column", or be "upgraded" into an empty table.
// Tables and columns of the file's own beyond the declared ones are no fault.
QString missingDeclared(Database& db, DbFile file, int version)
{
    QHash<QString, QSet<QString>> have;   // the file's columns by table, in lower case
    const QHash<QString, QStringList> columns = db.TableColumns();
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        have.insert(it.key(), QSet<QString>(it->cbegin(), it->cend()));
    for (const TableDecl& t : TablesAtVersion(file, version)) {
        const auto table = have.constFind(t.name.toLower());
        if (table == have.constEnd())
            return QStringLiteral("no table %1").arg(t.name);
        for (const ColumnDecl& c : t.columns)
            if (!table->contains(c.name.toLower()))
                return QStringLiteral("no column %1.%2").arg(t.name, c.name);
    }
    return QString();
}

// The type a column's values take (SQLite's affinity rules): what decides how a value is stored
// and compared.
QString affinity(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(u"INT"))
        return QStringLiteral("INTEGER");
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return QStringLiteral("TEXT");
    if (t.isEmpty() || t.contains(u"BLOB"))
        return QStringLiteral("BLOB");
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return QStringLiteral("REAL");
    return QStringLiteral("NUMERIC");
}

// The first declared column whose type, key or counter the file holds otherwise: a table rebuilt
// without its key takes rows with no id (a client imported into it has cl_id NULL), and one whose
// columns lost their types keeps numbers as text, which compare and sort as text.
QString differingDeclared(Database& db, DbFile file, int version)
{
    // A server's columns by the types its catalogue holds: one whose type an administrator changed
    // (a real made an integer) takes every value rounded from then on, and a backup from before
    // can no longer be put back into it. Its key is an object beside the table, which holds no
    // rows and which the setup step makes again (DifferingSchemaObjects).
    const QHash<QString, QString> types = db.ColumnTypes();
    if (!types.isEmpty()) {
        for (const TableDecl& t : TablesAtVersion(file, version))
            for (const ColumnDecl& c : t.columns) {
                const QString held = types.value(t.name.toLower() + QLatin1Char('.') + c.name.toLower());
                const QString wanted = db.Dialect().StoredType(c.type);
                if (!held.isEmpty() && held != wanted)
                    return QStringLiteral("column %1.%2 is %3, not %4").arg(t.name, c.name, held, wanted);
            }
        return QString();
    }
    for (const TableDecl& t : TablesAtVersion(file, version)) {
        for (const ColumnDecl& c : t.columns) {
            // A server's tables are made by the program's own schema in the server's types, and no
            // table can have been rebuilt by hand under it: it keeps no declaration to compare.
            const std::optional<ColumnDeclaration> column = db.DeclaredColumn(t.name, c.name);
            if (!column)
                return QString();
            if (!column->found)
                return QStringLiteral("no column %1.%2").arg(t.name, c.name);
            const QString declared = c.type.toUpper();
            const QString held = column->type;
            const QString wanted = affinity(declared.section(u' ', 0, 0));
            if (affinity(held) != wanted)
                return QStringLiteral("column %1.%2 is %3, not %4").arg(t.name, c.name, held.isEmpty() ? QStringLiteral("untyped") : held, wanted);
            const bool wantKey = declared.contains(u"PRIMARY KEY");
            if (column->key != wantKey)
                return QStringLiteral("column %1.%2 %3 the table's key").arg(t.name, c.name, wantKey ? QStringLiteral("is not") : QStringLiteral("is"));
            if (declared.contains(u"AUTOINCREMENT") && !column->counted)
                return QStringLiteral("column %1.%2 is a key that reuses the numbers of deleted rows").arg(t.name, c.name);
        }
    }
    return QString();
}

} // namespace

QString ProgramDatabaseFaultNamed(const QString& fault)
{
    static const QRegularExpression noTable(QStringLiteral("^no table (\\S+)$")), noColumn(QStringLiteral("^no column (\\S+)$")),
        otherColumn(QStringLiteral("^column (\\S+) ")), otherKind(QStringLiteral("^(\\S+) is an? (\\S+), not an? "));
    if (const auto m = noTable.match(fault); m.hasMatch())
        return QStringLiteral("λείπει ο πίνακας \"%1\" του προγράμματος").arg(m.captured(1));
    if (const auto m = noColumn.match(fault); m.hasMatch())
        return QStringLiteral("λείπει η στήλη \"%1\" του προγράμματος").arg(m.captured(1));
    if (const auto m = otherColumn.match(fault); m.hasMatch())
        return QStringLiteral("η στήλη \"%1\" δεν είναι όπως τη φτιάχνει το πρόγραμμα").arg(m.captured(1));
    if (const auto m = otherKind.match(fault); m.hasMatch())
        return QStringLiteral("στη θέση του \"%1\" του προγράμματος βρίσκεται κάτι άλλο (%2)").arg(m.captured(1), m.captured(2));
    static const QRegularExpression noSchema(QStringLiteral("^no schema (\\S+)$")), noVersion(QStringLiteral("^no version in (\\S+)$"));
    if (const auto m = noSchema.match(fault); m.hasMatch())
        return QStringLiteral("λείπει το σχήμα «%1» του προγράμματος").arg(m.captured(1));
    if (const auto m = noVersion.match(fault); m.hasMatch())
        return QStringLiteral("ο πίνακας \"%1\" είναι άδειος: λείπει ο αριθμός έκδοσης του γραφείου").arg(m.captured(1));
    return QString();
}

QString ColumnTypeText(Database& db, const QString& fault)
{
    static const QRegularExpression typed(QStringLiteral("^column (\\S+)\\.(\\S+) is (.+), not (.+)$"));
    const auto m = typed.match(fault);
    if (!m.hasMatch() || !OfficePlace::Of(db.Path())->CopiedAsRows())
        return QString();
    const QString table = m.captured(1).toLower(), column = m.captured(2).toLower();
    return QStringLiteral("Η στήλη \"%1.%2.%3\" του γραφείου \"%4\" στον διακομιστή έχει τον τύπο «%5», ενώ το πρόγραμμα τη φτιάχνει "
                          "με τον τύπο «%6»: οι τιμές της θα αποθηκεύονταν αλλαγμένες, και ένα αντίγραφο ασφαλείας από πριν δεν θα "
                          "επαναφερόταν σε αυτήν. Το πρόγραμμα δεν αλλάζει μόνο του τον τύπο μιας στήλης με εγγραφές, και δεν "
                          "άλλαξε τίποτα. Ο διαχειριστής του διακομιστή, αφού ελέγξει τις τιμές της, της δίνει ξανά τον τύπο της: "
                          "ALTER TABLE %1.%2 ALTER COLUMN %3 TYPE %6;")
        .arg(db.Schema(), table, column, Database::DisplayAddress(db.Path()), m.captured(3), m.captured(4));
}

QString ProgramDatabaseFaultText(Database& db, const QString& fault)
{
    if (const QString typed = ColumnTypeText(db, fault); !typed.isEmpty())
        return typed;
    const QString named = ProgramDatabaseFaultNamed(fault);
    const QString detail = named.isEmpty() ? QString() : QStringLiteral(": ") + named;
    if (OfficePlace::Of(db.Path())->CopiedAsRows())
        return QStringLiteral("Η βάση δεδομένων του γραφείου στον διακομιστή είναι κατεστραμμένη ή δεν είναι βάση δεδομένων του "
                              "προγράμματος%1. Επαναφέρετε το γραφείο από ένα αντίγραφο ασφαλείας.")
            .arg(detail);
    // A file's words as the engine's code tells them, the name of what is missing added.
    return QStringLiteral("Το αρχείο είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος%1. Επαναφέρετε το "
                          "αρχείο από ένα αντίγραφο ασφαλείας.")
        .arg(detail);
}

QString ProgramDatabaseFault(Database& db, DbFile file, DatabaseCheck depth)
{
    try {
        const qint64 version = db.SchemaVersion();
        if (version < 0 || version > SchemaVersion)
            return QStringLiteral("schema version %1 outside 0..%2").arg(version).arg(SchemaVersion);
        if (version == 0 && db.VersionEmptied())
            return QStringLiteral("no version in %1.schema_version").arg(db.Schema());
        QString fault = missingDeclared(db, file, int(version));
        if (fault.isEmpty())
            fault = differingDeclared(db, file, int(version));
        if (fault.isEmpty())
            fault = MisusedSchemaName(db, file);
        if (!fault.isEmpty())
            return fault;
        // The quick check leaves out whether each index holds its table's rows: a copy with an index
        // out of step would answer wrong lookups from the day it is in place.
        // A server keeps its own pages whole: the engine's check is of the files' pages.
        if (depth == DatabaseCheck::Full) {
            const QString verdict = db.PagesFault();
            if (!verdict.isEmpty())
                return QStringLiteral("integrity_check: ") + verdict;
        }
    } catch (const ServerFault&) {
        // The server refused to be read (a right missing, no connection left): that says nothing of
        // what the office holds, and is told as the server's.
        throw;
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

void RequireKnownVersion(Database& db)
{
    int version = 0;
    try {
        version = db.SchemaVersion();
    } catch (const ServerFault&) {
        throw;
    } catch (const DatabaseError&) {
        return;   // a header unread is the damage the caller tells
    }
    if (version > SchemaVersion)
        throw NewerOffice(db.Path(), version, SchemaVersion);
}

QString ProgramObjectsText(const QString& shown, const QStringList& differing)
{
    return QStringLiteral("Στο γραφείο \"%1\" στον διακομιστή δεν είναι όλα όσα φτιάχνει το πρόγραμμα όπως τα φτιάχνει: %2. Χωρίς "
                          "τα εναύσματα (triggers) του προγράμματος η αποθήκευση ενός σταθμού σβήνει χωρίς ερώτηση την αλλαγή που "
                          "αποθήκευσε ένας άλλος στην ίδια εγγραφή, και χωρίς τα υπόλοιπα οι νέες εγγραφές αποτυγχάνουν. Κανένα "
                          "από αυτά δεν κρατά εγγραφές: ο διαχειριστής τα φτιάχνει ξανά ή τα ενεργοποιεί ξανά με την εντολή "
                          "«OrvalisSetup --office %1».")
        .arg(shown, differing.join(QStringLiteral(", ")));
}

QStringList DifferingProgramObjects(const std::vector<std::pair<Database*, DbFile>>& office)
{
    QStringList differing;
    for (const auto& [db, file] : office)
        if (db && OfficePlace::Of(db->Path())->CopiedAsRows() && db->SchemaVersion() == SchemaVersion)
            differing << DifferingSchemaObjects(*db, file);
    return differing;
}

void RequireProgramObjects(const std::vector<std::pair<Database*, DbFile>>& office)
{
    const QStringList differing = DifferingProgramObjects(office);
    if (differing.isEmpty())
        return;
    const QString path = office.front().first->Path();
    throw NotProgramDatabase(SQLITE_NOTADB, QStringLiteral("the program's objects differ (%1): %2").arg(differing.join(u"; "), path),
                             ProgramObjectsText(Database::DisplayAddress(path), differing));
}

void RequireProgramDatabase(Database& db, DbFile file, DatabaseCheck depth)
{
    const QString fault = ProgramDatabaseFault(db, file, depth);
    if (fault.isEmpty())
        return;
    RequireKnownVersion(db);
    // A server's schema is made whole in one transaction, its version with it: one without a version
    // was never made there (empty, or what a cut move of an earlier version left), and is told as a
    // place not prepared, never as a damaged file to restore.
    if (OfficePlace::Of(db.Path())->CopiedAsRows() && db.SchemaVersion() == 0 && !db.VersionEmptied())
        throw ServerFault(ServerFault::Reason::NotOffice, QStringLiteral("no office made (%1): %2").arg(fault, db.Path()));
    throw NotProgramDatabase(SQLITE_NOTADB, QStringLiteral("not a database of the program (%1): %2").arg(fault, db.Path()),
                             ProgramDatabaseFaultText(db, fault));
}

std::unique_ptr<Database> AttachProgramUser(Database& main, const QString& path)
{
    try {
        return main.Attach(path, QStringLiteral("user"));
    } catch (const ServerFault& e) {
        if (e.reason() != ServerFault::Reason::NotOffice)
            throw;
        RequireProgramDatabase(main, DbFile::Main);
        throw NotProgramDatabase(SQLITE_NOTADB, e.message(), ProgramDatabaseFaultText(main, QStringLiteral("no schema user")));
    }
}
