/*
 * Copies an office's rows from one database to another, whatever their engines, and proves the
 * copy by comparing tallies. CopyDatabaseRows makes the target's schema whole, empties the tables,
 * streams the rows over while tallying them, then reads the target back through TallyOf. Beside it
 * stand the checks for missing program parts, for foreign objects in their places, and for what of
 * other people's a copy would destroy. Table matching goes by lower-case names throughout, each
 * engine's own spelling being kept for its SQL. Faults come back as sentences, an empty one
 * meaning success, while most database errors pass through as exceptions.
 */
#include "core/OfficeCopy.h"
#include "core/DatabaseCheck.h"
#include "core/OfficeIdentity.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/SchemaDialect.h"
#include "platform/files/OwnFiles.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <cstdio>

namespace {

// A table of the place, not of the office: the mark a move leaves where the office was, and the one
// it keeps where the office goes until the move is complete.
bool placeOwn(const QString& table)
{
    return table.compare(QStringLiteral("orvalis_moved"), Qt::CaseInsensitive) == 0
        || table.compare(QStringLiteral("orvalis_moving"), Qt::CaseInsensitive) == 0;
}

QString quoted(const QString& id)
{
    // A quote inside the name is doubled, so a"b becomes "a""b" and can not end the identifier
    // early.
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Table names by lower case, as each engine spells them.
QHash<QString, QString> tablesOf(Database& db)
{
    QHash<QString, QString> tables;
    // The tallies, the emptying and the copying all start from this map, so a table skipped here
    // is touched by none of them. The MSys test minds case and matches anywhere in the name.
    for (const QString& t : db.TableNames())
        if (!placeOwn(t) && !t.contains(QStringLiteral("MSys")))
            tables.insert(t.toLower(), t);
    return tables;
}

// Of tables as tablesOf named them, by that name: each table's columns by lower case, as the engine
// spells them. One question a side: a server would otherwise be asked once a table and side.
QHash<QString, QHash<QString, QString>> columnsOf(Database& db, const QStringList& tables)
{
    QHash<QString, QHash<QString, QString>> columns;
    const QHash<QString, QStringList> listed = db.ListedTablesFields(tables);
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        QHash<QString, QString>& spelled = columns[it.key()];
        for (const QString& c : it.value())
            spelled.insert(c.toLower(), c);
    }
    return columns;
}

// Each row of a query, its values as the engine gives them; nothing kept.
void eachRow(Database& db, const QString& sql, int columns, const std::function<void(const QVariantList&)>& fn)
{
    // The same list is refilled for every row. A caller that needs the values after fn returns has
    // to copy them, as CopyDatabaseRows does by appending them to its pending batch.
    QVariantList row;
    row.reserve(columns);
    db.StreamRows(sql, {}, [&](const StreamedRow& r) {
        row.clear();
        for (int c = 0; c < columns; ++c)
            row << r.value(c);
        fn(row);
    });
}

// A row's hash, the same whichever engine gave the values: a whole number stored as a real on one
// side (a REAL column holding 3) counts as the whole number.
quint64 rowHash(const QVariantList& row)
{
    // Each value is written with a letter for its kind, and texts and blobs with their length too,
    // so neighbours can not run together: "ab", "c" begins T2:ab while "a", "bc" begins T1:a.
    QByteArray bytes;
    for (const QVariant& v : row) {
        if (IsNull(v)) {
            bytes += 'N';
        } else if (v.typeId() == QMetaType::QByteArray) {
            bytes += 'B' + QByteArray::number(v.toByteArray().size()) + ':' + v.toByteArray();
        } else if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            // 3.0 is written as I3, just like an integer 3, and 2.5 as R2.5. From 2^53 on a double
            // can no longer hold every whole number, so larger ones stay reals; the finite test
            // comes first to keep infinities and NaN out of the cast.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
                bytes += 'I' + QByteArray::number(qint64(d));
            else
                bytes += 'R' + QByteArray::number(d, 'g', 17);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            bytes += 'I' + QByteArray::number(v.toLongLong());
        } else {
            // Every remaining type is hashed by its text. The size is taken after the conversion
            // to UTF-8, so it counts bytes, not characters.
            const QByteArray text = v.toString().toUtf8();
            bytes += 'T' + QByteArray::number(text.size()) + ':' + text;
        }
        bytes += '\x1f';
    }
    return quint64(qHashBits(bytes.constData(), size_t(bytes.size()), 0x4f7276616c6973));
}

// The columns both have, by lower-case name in order, spelled as `db` spells them.
QStringList sharedColumns(const QHash<QString, QString>& mine, const QHash<QString, QString>& theirs)
{
    QStringList names;
    for (auto it = mine.cbegin(); it != mine.cend(); ++it)
        if (theirs.contains(it.key()))
            names << it.key();
    // Sorted by the lower-case key and only then respelled. That way sharedColumns(a, b) and
    // sharedColumns(b, a) name the same columns position by position, even where one engine says
    // "ID" and the other "id"; sorting the spellings would put "Zeta" before "age".
    names.sort();
    for (QString& n : names)
        n = mine.value(n);
    return names;
}

// A table's own rows, never those of a table that inherits it (someone else's, on a server).
QString ownRows(Database& db, const QString& table)
{
    return db.Dialect().OwnRows(db.Qualified(table));
}

QString columnList(const QStringList& columns)
{
    QStringList q;
    for (const QString& c : columns)
        q << quoted(c);
    return q.join(QStringLiteral(", "));
}

} // namespace

// Counts and hashes the rows of db alone; other only decides which tables and columns take part.
// Tables that other lacks are passed over, so a tally is comparable only with one made over the
// same shared columns.
DatabaseTally TallyOf(Database& db, Database& other)
{
    DatabaseTally tally;
    const QHash<QString, QString> mine = tablesOf(db);
    const QHash<QString, QString> theirs = tablesOf(other);
    const auto mineColumns = columnsOf(db, mine.values());
    const auto theirColumns = columnsOf(other, theirs.values());
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        if (!theirs.contains(it.key()))
            continue;
        const QStringList columns = sharedColumns(mineColumns.value(it.value()), theirColumns.value(theirs.value(it.key())));
        // Creates the entry even when no row follows, so an empty table is recorded with 0 rows
        // and is not mistaken for a missing one.
        TableTally& t = tally[it.key()];
        eachRow(db, QStringLiteral("SELECT %1 FROM %2").arg(columnList(columns), ownRows(db, it.value())), int(columns.size()),
                [&t](const QVariantList& row) {
                    ++t.rows;
                    // A sum does not depend on the order in which an engine returns the rows, so
                    // the query needs no ORDER BY, and a row held twice counts twice.
                    t.checksum += rowHash(row);
                });
    }
    return tally;
}

QString CompareTallies(const DatabaseTally& from, const DatabaseTally& to, const QString& what)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        // A table absent from the second tally gets -1 rows, which differs even from an empty
        // table's 0. The message shows it as 0 through qMax.
        const TableTally other = to.value(it.key(), TableTally{-1, 0});
        if (other.rows != it->rows)
            return QStringLiteral("ο πίνακας \"%1\" %2 έχει %3 αντί για %4")
                .arg(it.key(), what, Counted(qMax<qint64>(other.rows, 0), QStringLiteral("εγγραφή"), QStringLiteral("εγγραφές")))
                .arg(it->rows);
        if (other.checksum != it->checksum)
            return QStringLiteral("οι εγγραφές του πίνακα \"%1\" %2 διαφέρουν από τις αρχικές").arg(it.key(), what);
    }
    // The loop above sees only tables of the first tally, so those found in the second alone are
    // looked for here.
    for (auto it = to.cbegin(); it != to.cend(); ++it)
        if (!from.contains(it.key()))
            return QStringLiteral("ο πίνακας \"%1\" %2 δεν υπάρχει στην αρχική βάση").arg(it.key(), what);
    return QString();
}

int KnownVersionOf(Database& db)
{
    // Only a version from 1 up to just below SchemaVersion is returned as read. Zero, a negative
    // number, or a version equal to or above the program's own all give SchemaVersion.
    const int version = db.SchemaVersion();
    return version > 0 && version < SchemaVersion ? version : SchemaVersion;
}

QStringList LostProgramParts(Database& db, DbFile kind, int version)
{
    // Compares what the schema declared at that version with what the database holds. The parts
    // come back in a form meant for code, such as "table:clients" or "column:clients.cl_id", which
    // MissingFromSchema turns into sentences.
    const QHash<QString, QString> tables = tablesOf(db);
    const QHash<QString, QStringList> columns = db.TableColumns();
    QStringList lost;
    for (const TableDecl& t : TablesAtVersion(kind, version)) {
        const QString key = t.name.toLower();
        // A missing table is reported once, without a line for each of its columns.
        if (!tables.contains(key)) {
            lost << QStringLiteral("table:") + key;
            continue;
        }
        for (const ColumnDecl& c : t.columns)
            if (!columns.value(key).contains(c.name.toLower()))
                lost << QStringLiteral("column:%1.%2").arg(key, c.name);
    }
    return lost;
}

QStringList MissingFromSchema(Database& db, DbFile kind)
{
    QStringList missing;
    // The prefix chooses the wording, and section() drops it: "column:clients.cl_id" leaves
    // "clients.cl_id".
    for (const QString& part : LostProgramParts(db, kind))
        missing << (part.startsWith(u"table:") ? QStringLiteral("ο πίνακας \"%1\"") : QStringLiteral("η στήλη \"%1\""))
                       .arg(part.section(u':', 1));
    for (const QString& object : MissingSchemaObjects(db, kind))
        missing << QStringLiteral("το \"%1\"").arg(object);
    return missing;
}

// Looks for objects that bear a program table's name without being that table: a table without the
// row key, or a view or index where the table is missing. MakeSchemaWhole stops on the answer
// before it changes anything.
QString OthersInProgramPlaces(Database& db, DbFile kind)
{
    const QHash<QString, QString> tables = tablesOf(db);
    QHash<QString, QString> objects;
    QHash<QString, QStringList> columns;
    QStringList found;
    for (const TableDecl& t : DeclaredSchema().tables()) {
        if (t.file != kind)
            continue;
        const QString key = t.name.toLower();
        if (tables.contains(key)) {
            if (db.HasRowKey(tables.value(key)))
                continue;
            // Read only when the first such table turns up, so a database in order is not asked
            // for all its columns. The schema objects further down are fetched in the same way.
            if (columns.isEmpty())
                columns = db.TableColumns();
            found << QStringLiteral("ο πίνακας \"%1\" (με τις στήλες %2)").arg(key, columns.value(key).join(QStringLiteral(", ")));
            continue;
        }
        if (objects.isEmpty())
            objects = db.SchemaObjects();
        const QString kindOf = objects.value(key);
        if (kindOf == QLatin1String("view"))
            found << QStringLiteral("η προβολή (view) \"%1\"").arg(key);
        else if (kindOf == QLatin1String("index"))
            found << QStringLiteral("το ευρετήριο (index) \"%1\"").arg(key);
    }
    if (found.isEmpty())
        return QString();
    return QStringLiteral("στη θέση πινάκων του προγράμματος βρίσκονται όσα δεν έφτιαξε το πρόγραμμα: %1. Ο διαχειριστής του "
                          "διακομιστή μπορεί να τα μετονομάσει ή να τα μεταφέρει σε άλλο σχήμα (ALTER … RENAME TO …, ALTER … SET "
                          "SCHEMA …), ώστε να μη χαθεί τίποτα δικό του, και μετά να δοκιμάσει ξανά")
        .arg(found.join(QStringLiteral(", ")));
}

QString MakeSchemaWhole(Database& db, DbFile kind)
{
    // A whole schema ends here, so ApplySchema runs only when something is really missing.
    if (MissingFromSchema(db, kind).isEmpty())
        return QString();
    // What the program would make its own by completing it stays his, and nothing is made.
    if (const QString others = OthersInProgramPlaces(db, kind); !others.isEmpty())
        return others;
    // Made as an open of an older file makes what it lacks; an office at this version is only
    // completed, its rows and steps as they are.
    QString why;
    try {
        ApplySchema(db, kind, true);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "the program's schema not made whole: %s\n", qPrintable(e.message()));
        why = DescribeForUser(e);
    }
    // The schema itself is asked again and decides the result. An error that left nothing missing
    // counts as success, and a run without an error that still left a gap is reported.
    const QStringList missing = MissingFromSchema(db, kind);
    if (missing.isEmpty())
        return QString();
    return (missing.size() == 1 ? QStringLiteral("λείπει από τη βάση δεδομένων του προγράμματος %1, και δεν μπόρεσε να φτιαχτεί ξανά%2")
                                : QStringLiteral("λείπουν από τη βάση δεδομένων του προγράμματος %1, και δεν μπόρεσαν να φτιαχτούν ξανά%2"))
        .arg(missing.join(QStringLiteral(", ")), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why.trimmed()));
}

// Lists, by name and in sorted order, what the source holds beyond the target and the program does
// not declare. CopyDatabaseRows reports the same list when it has finished its rows.
QStringList LeftOutBy(Database& from, Database& to)
{
    // The program's own tables and columns are never someone else's, whichever file declares them.
    QHash<QString, QStringList> declared;
    for (const TableDecl& t : DeclaredSchema().tables())
        for (const ColumnDecl& c : t.columns)
            declared[t.name.toLower()] << c.name.toLower();
    const QHash<QString, QString> source = tablesOf(from);
    const QHash<QString, QString> target = tablesOf(to);
    // Every column of each side in one question; only a table with columns left out is asked for their spelling.
    const QHash<QString, QStringList> fromColumns = from.TableColumns();
    const QHash<QString, QStringList> toColumns = to.TableColumns();
    QStringList foreign;
    QStringList names = source.keys();
    names.sort();
    for (const QString& key : names) {
        const QString table = source.value(key);
        if (!target.contains(key)) {
            // A table the program declares is not called foreign, even when the target lacks it.
            if (!declared.contains(key))
                foreign << QStringLiteral("ο πίνακας \"%1\"").arg(table);
            continue;
        }
        QStringList extraColumns;
        // Both sides' columns are compared in lower case here; the engine's spelling is fetched
        // below only for those to be named.
        for (const QString& c : fromColumns.value(key))
            if (!toColumns.value(key).contains(c) && !declared.value(key).contains(c))
                extraColumns << c;
        if (extraColumns.isEmpty())
            continue;
        const QHash<QString, QString> spelled = columnsOf(from, {table}).value(table);
        for (QString& c : extraColumns)
            c = spelled.value(c, c);
        extraColumns.sort();
        for (const QString& c : extraColumns)
            foreign << QStringLiteral("η στήλη \"%1.%2\"").arg(table, c);
    }
    return foreign;
}

QString CopyDatabaseRows(Database& from, Database& to, DbFile kind, const std::function<void(const QString& table)>& progress,
                         QStringList* leftOut)
{
    // A table of the program the target lacks (dropped by mistake, half made) is made before any
    // row goes: left out, its rows would be lost and the copy called whole.
    if (const QString missing = MakeSchemaWhole(to, kind); !missing.isEmpty())
        return missing;
    // Read after MakeSchemaWhole, so that tables it has just made are among the targets.
    const QHash<QString, QString> source = tablesOf(from);
    const QHash<QString, QString> target = tablesOf(to);
    // A table or column someone else added to the office (a reporting tool, an audit add-on) is
    // theirs: it is neither copied nor emptied, and it stops no backup, restore or move.
    const QStringList foreign = LeftOutBy(from, to);
    // Only the tables of this kind of file, unlike in LeftOutBy: this set decides what is emptied,
    // and a table of the other file must not be.
    QSet<QString> declared;
    for (const TableDecl& t : DeclaredSchema().tables())
        if (t.file == kind)
            declared.insert(t.name.toLower());
    // The copied rows keep the versions they had: a save begun before the copy is still told
    // apart from one made after it.
    DropVersionTriggers(to, kind);
    // A program table is emptied even when the source lacks it, so no old rows stay beside the
    // copied ones. A table that neither the source holds nor the program declares keeps its rows.
    for (auto it = target.cbegin(); it != target.cend(); ++it)
        if (source.contains(it.key()) || declared.contains(it.key()))
            to.Execute(QStringLiteral("DELETE FROM ") + ownRows(to, it.value()));
    DatabaseTally copied;
    const auto sourceColumns = columnsOf(from, source.values());
    const auto targetColumns = columnsOf(to, target.values());
    QStringList names = source.keys();
    names.sort();
    for (const QString& key : names) {
        const QString table = source.value(key);
        if (!target.contains(key))
            continue;
        if (progress)
            progress(table);
        const QHash<QString, QString> fromColumns = sourceColumns.value(table);
        const QHash<QString, QString> toColumns = targetColumns.value(target.value(key));
        // Both lists hold the same columns in the same order, each in its own side's spelling, so
        // the value read at position n is bound to the column written at position n.
        const QStringList read = sharedColumns(fromColumns, toColumns);
        const QStringList write = sharedColumns(toColumns, fromColumns);
        const int width = int(read.size());
        // Many rows a statement: on a server each statement is a round trip of its own.
        const int perStatement = qBound(1, 900 / qMax(1, width), 200);
        const QString one = QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(u',') + QLatin1Char(')');
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(to.Qualified(target.value(key)), columnList(write));
        QVariantList pending;
        int rows = 0;
        // Writes the pending rows as one INSERT and starts a new batch. With ten columns, 250 rows
        // go as 90, 90 and 70, the last by the call after the loop. With no rows it does nothing,
        // since VALUES without a row is not valid SQL.
        const auto flush = [&] {
            if (rows == 0)
                return;
            to.Execute(insert + QStringList(rows, one).join(u','), pending);
            pending.clear();
            rows = 0;
        };
        // Made before the rows arrive, so an empty table is also compared at the end, with 0 rows.
        TableTally& t = copied[key];
        eachRow(from, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columnList(read), ownRows(from, table)), width,
                [&](const QVariantList& row) {
                    // Tallied as read from the source, before the insert, so that the later
                    // comparison covers the writing and whatever the target's engine made of the
                    // values.
                    ++t.rows;
                    t.checksum += rowHash(row);
                    pending += row;
                    if (++rows == perStatement)
                        flush();
                });
        flush();
        bool counted = false;
        // The target's counter is changed only where the source reports one for the table;
        // otherwise counted stays false and it is left alone.
        const qint64 counter = from.CounterValue(table, &counted);
        if (counted)
            to.SetCounterValue(target.value(key), counter);
    }
    if (!foreign.isEmpty()) {
        // Foreign parts are a warning and not a fault: the copy goes on, and a caller that passed
        // leftOut gets the names added to its list.
        qWarning("%s", qPrintable(QStringLiteral("Δεν αντιγράφηκαν, γιατί δεν τα έφτιαξε το πρόγραμμα: %1.").arg(foreign.join(QStringLiteral(", ")))));
        if (leftOut)
            *leftOut += foreign;
    }
    // The target's tally over the same columns, read back in the target's transaction.
    const QString fault = CompareTallies(copied, TallyOf(to, from), QStringLiteral("στη νέα θέση"));
    // The target has been emptied and refilled by now, and this function neither begins nor ends a
    // transaction itself. Undoing a copy that failed is therefore the caller's part.
    if (!fault.isEmpty())
        return fault;
    // The version the rows come from: an older one is brought up to date as an open of its file would.
    to.SetSchemaVersion(from.SchemaVersion());
    ApplySchema(to, kind);
    return QString();
}

// Tells what of other people's a restore into the target would destroy, alter or be stopped by,
// and changes nothing itself. Each loss carries a key, a sentence for before the restore, one for
// after it and, where it applies, a count.
std::vector<OthersLoss> OthersLostBy(Database& from, Database& to, DbFile kind)
{
    const QHash<QString, QString> source = tablesOf(from);
    const QHash<QString, QString> target = tablesOf(to);
    QHash<QString, QStringList> declared;
    for (const TableDecl& t : DeclaredSchema().tables())
        if (t.file == kind)
            for (const ColumnDecl& c : t.columns)
                declared[t.name.toLower()] << c.name.toLower();
    const QString schema = to.Schema();
    // A table of the office's schema without it; one of another schema as "schema.table".
    const auto shown = [&schema](const QString& table) {
        // With the schema "office", "office.clients" is shown as "clients", while "audit.log"
        // keeps its prefix.
        return table.startsWith(schema + QLatin1Char('.')) ? table.mid(schema.size() + 1) : table;
    };
    const auto rowsText = [](qint64 n) { return Counted(n, QStringLiteral("εγγραφή"), QStringLiteral("εγγραφές")); };
    std::vector<OthersLoss> losses;
    // The tables the copy empties, each with the columns it fills again or the program keeps.
    QHash<QString, QStringList> emptied;
    const auto sourceColumns = columnsOf(from, source.values());
    const auto targetColumns = columnsOf(to, target.values());
    QStringList names = target.keys();
    names.sort();
    for (const QString& key : names) {
        // The same choice of tables as the emptying loop of CopyDatabaseRows; the two have to
        // change together, or this list would no longer match what is really emptied.
        if (!source.contains(key) && !declared.contains(key))
            continue;
        QStringList& own = emptied[key];
        // Starts with the declared columns, which are the program's business even if the source
        // lacks them, and adds those the copy fills again. A column outside this list would be
        // left without its values.
        own = declared.value(key);
        if (source.contains(key))
            own += sharedColumns(targetColumns.value(target.value(key)), sourceColumns.value(source.value(key)));
        // sharedColumns gives the target's spelling while the declared names are in lower case
        // already, so all are brought to one form.
        for (QString& c : own)
            c = c.toLower();
        // Replacing the program's own rows is the purpose of a restore and is no loss. The table
        // is in emptied already, so other people's objects on it are still found below.
        if (declared.contains(key))
            continue;
        const qint64 count = to.Scalar(QStringLiteral("SELECT count(*) FROM ") + ownRows(to, target.value(key))).toLongLong();
        const QString rows = rowsText(count);
        // The keys name the kind, the schema and the object but never a count, so the same loss
        // keeps its key while rows come and go.
        losses.push_back({QStringLiteral("table:%1.%2").arg(schema, key),
                          QStringLiteral("οι εγγραφές του πίνακα \"%1\" (%2) θα αντικατασταθούν από τις εγγραφές του αντιγράφου").arg(key, rows),
                          QStringLiteral("οι εγγραφές του πίνακα \"%1\" (%2) αντικαταστάθηκαν από τις εγγραφές του αντιγράφου").arg(key, rows),
                          count});
    }
    for (const OthersObject& o : to.OthersOn(emptied, DeclaredTriggers(to, kind))) {
        const QString table = shown(o.table), name = shown(o.name);
        switch (o.kind) {
        case OthersObject::Kind::Column: {
            const QString column = QStringLiteral("\"%1.%2\" (%3)").arg(o.table, o.name, Counted(o.count, QStringLiteral("τιμή"), QStringLiteral("τιμές")));
            losses.push_back({QStringLiteral("column:%1.%2.%3").arg(schema, o.table, o.name),
                              QStringLiteral("η στήλη %1 θα αδειάσει").arg(column), QStringLiteral("άδειασε η στήλη %1").arg(column), o.count});
            break;
        }
        case OthersObject::Kind::PointingTable: {
            const QString rows = rowsText(o.count);
            const QString key = QStringLiteral("pointing:%1.%2:%3:%4").arg(schema, o.table, o.name, o.onDelete);
            // With CASCADE the pointing rows vanish together with the rows they point at. Under
            // the other actions reported here the rows stay and only their reference is lost, so
            // the wording differs.
            if (o.onDelete == QLatin1String("CASCADE")) {
                // Its rows counted once, whichever of the tables it points at takes them.
                QStringList targets;
                // The field may name several tables at once: "clients, contracts" gives two
                // targets and the plural wording.
                for (const QString& t : o.table.split(QStringLiteral(", ")))
                    targets << shown(t);
                const QString at = targets.size() == 1
                                       ? QStringLiteral("στον πίνακα \"%1\"").arg(targets.first())
                                       : QStringLiteral("στους πίνακες \"%1\"").arg(targets.join(QStringLiteral("\", \"")));
                losses.push_back({key, QStringLiteral("ο πίνακας \"%1\", που δείχνει %2 (ON DELETE CASCADE), θα χάσει %3").arg(name, at, rows),
                                  QStringLiteral("ο πίνακας \"%1\", που δείχνει %2, έχασε %3").arg(name, at, rows), o.count});
            } else
                losses.push_back({key,
                                  QStringLiteral("στον πίνακα \"%1\", που δείχνει στον πίνακα \"%2\" (ON DELETE %3), θα χαθεί η "
                                                 "αναφορά σε %4")
                                      .arg(name, table, o.onDelete, rows),
                                  QStringLiteral("στον πίνακα \"%1\", που δείχνει στον πίνακα \"%2\", χάθηκε η αναφορά σε %3")
                                      .arg(name, table, rows),
                                  o.count});
            break;
        }
        // A foreign key that would make the server refuse the deletion. The text tells the
        // administrator what to change, and the three branches differ in when and why the server
        // refuses.
        case OthersObject::Kind::Refusing: {
            const QString change = QStringLiteral("ο διαχειριστής να σβήσει αυτές τις εγγραφές, ή να αλλάξει τον περιορισμό \"%1\" "
                                                  "(FOREIGN KEY … REFERENCES) σε ON DELETE CASCADE ή ON DELETE SET NULL, ή να τον αφαιρέσει")
                                       .arg(o.key);
            const qint64 rows = o.count;
            QString text;
            // This check comes at the end and stops the restore however many rows point there, so
            // even a count of 0 is reported.
            if (o.onDelete == QLatin1String("DEFERRED")) {
                text = QStringLiteral("ο πίνακας \"%1\" δείχνει στον πίνακα \"%2\" με τον περιορισμό \"%3\" (DEFERRABLE INITIALLY "
                                      "DEFERRED), που ο διακομιστής ελέγχει στο τέλος της επαναφοράς και γι' αυτό τη σταματά, όσες "
                                      "εγγραφές κι αν δείχνουν (τώρα %4): ο διαχειριστής να τον κάνει INITIALLY IMMEDIATE ή NOT "
                                      "DEFERRABLE (ALTER TABLE … ALTER CONSTRAINT), ή να τον αλλάξει σε ON DELETE CASCADE ή ON DELETE "
                                      "SET NULL, ή να τον αφαιρέσει")
                           .arg(name, table, o.key, rowsText(rows));
            } else if (o.onDelete == QLatin1String("SET DEFAULT")) {
                text = QStringLiteral("ο πίνακας \"%1\" δείχνει με %2 στον πίνακα \"%3\" (ON DELETE SET DEFAULT), και η προεπιλεγμένη τιμή "
                                      "(DEFAULT) της στήλης του δείχνει σε εγγραφή που η επαναφορά σβήνει, οπότε ο διακομιστής θα "
                                      "σταματούσε την επαναφορά: ο διαχειριστής να αλλάξει τον περιορισμό \"%4\" σε ON DELETE CASCADE "
                                      "ή ON DELETE SET NULL, ή να αφαιρέσει την προεπιλεγμένη τιμή της στήλης")
                           .arg(name, rowsText(rows), table, o.key);
            } else {
                text = QStringLiteral("ο πίνακας \"%1\" δείχνει με %2 στον πίνακα \"%3\" (REFERENCES χωρίς ON DELETE CASCADE ή "
                                      "SET NULL), και ο διακομιστής δεν θα αφήσει να σβηστούν οι εγγραφές στις οποίες δείχνουν: %4")
                           .arg(name, rowsText(rows), table, change);
            }
            // One sentence serves for before and after, since a restore that is stopped has no
            // after. The closing true is given only here and for InsteadRule, the two kinds that
            // make a restore fail.
            losses.push_back({QStringLiteral("refusing:%1.%2:%3").arg(schema, o.table, o.name), text, text, rows, true});
            break;
        }
        case OthersObject::Kind::InsteadRule: {
            // Such a rule runs in place of the statement, so the rows would not be deleted or
            // written as the copy expects. The phrase follows the event: DELETE, INSERT, or else a
            // change.
            const QString text = QStringLiteral("ο κανόνας (rule) \"%1\" του πίνακα \"%2\" (ON %3 DO INSTEAD) θα έπαιρνε τη θέση %4, "
                                                "και η επαναφορά θα αποτύγχανε: ο διαχειριστής να τον αφαιρέσει (DROP RULE) ή να τον "
                                                "κάνει DO ALSO")
                                     .arg(o.name, table, o.onDelete,
                                          o.onDelete == QLatin1String("DELETE")   ? QStringLiteral("κάθε διαγραφής")
                                          : o.onDelete == QLatin1String("INSERT") ? QStringLiteral("κάθε εγγραφής")
                                                                                  : QStringLiteral("κάθε αλλαγής"));
            // A rule has no rows to count, so -1 is passed and not 0, which would read as a count.
            losses.push_back({QStringLiteral("instead:%1.%2.%3:%4").arg(schema, o.table, o.name, o.onDelete), text, text, -1, true});
            break;
        }
        case OthersObject::Kind::Child: {
            // These rows outlive the restore because the copy deletes through ownRows, which
            // leaves out inheriting tables. They are reported because the stations go on seeing
            // them among the restored ones.
            const QString rows = rowsText(o.count);
            losses.push_back({QStringLiteral("child:%1.%2:%3").arg(schema, o.table, o.name),
                              QStringLiteral("ο πίνακας \"%1\" κληρονομεί (INHERITS) τον πίνακα \"%2\": οι %3 του, που οι σταθμοί "
                                             "βλέπουν μαζί με του \"%2\", δεν είναι του γραφείου, δεν περιέχονται στο αντίγραφο "
                                             "και θα μείνουν όπως είναι δίπλα στις επαναφερμένες")
                                  .arg(name, table, rows),
                              QStringLiteral("οι %1 του πίνακα \"%2\", που κληρονομεί τον πίνακα \"%3\", έμειναν όπως ήταν δίπλα στις "
                                             "επαναφερμένες")
                                  .arg(rows, name, table),
                              o.count});
            break;
        }
        case OthersObject::Kind::Trigger:
            // No count is given: the trigger itself is not lost, it only fires for the rows the
            // copy deletes and writes.
            losses.push_back({QStringLiteral("trigger:%1.%2.%3").arg(schema, o.table, o.name),
                              QStringLiteral("το έναυσμα (trigger) \"%1\" του πίνακα \"%2\" θα εκτελεστεί σε κάθε εγγραφή που θα σβηστεί "
                                             "ή θα γραφτεί")
                                  .arg(o.name, table),
                              QStringLiteral("εκτελέστηκε το έναυσμα (trigger) \"%1\" του πίνακα \"%2\"").arg(o.name, table)});
            break;
        case OthersObject::Kind::Rule: {
            // This phrase is used only in the sentence for before the restore; the one for after
            // names the event alone.
            const QString each = o.onDelete == QLatin1String("DELETE")   ? QStringLiteral("σε κάθε εγγραφή που θα σβηστεί")
                                 : o.onDelete == QLatin1String("INSERT") ? QStringLiteral("σε κάθε εγγραφή που θα γραφτεί")
                                                                         : QStringLiteral("σε κάθε εγγραφή που θα αλλάξει");
            losses.push_back({QStringLiteral("rule:%1.%2.%3:%4").arg(schema, o.table, o.name, o.onDelete),
                              QStringLiteral("ο κανόνας (rule) \"%1\" του πίνακα \"%2\" (ON %3) θα εκτελεστεί %4").arg(o.name, table, o.onDelete, each),
                              QStringLiteral("εκτελέστηκε ο κανόνας (rule) \"%1\" του πίνακα \"%2\" (ON %3)").arg(o.name, table, o.onDelete)});
            break;
        }
        }
    }
    return losses;
}

void DatabasePair::Open(const QString& mainPath, const QString& userPath)
{
    // The user database is attached through the main one's connection, so main has to be open
    // first.
    main = Database::Open(mainPath);
    user = main->Attach(userPath, QStringLiteral("user"));
}

void DatabasePair::Close()
{
    // Released in the reverse order of opening, as user hangs on main's connection.
    user.reset();
    main.reset();
}

// Takes over the place; the caller's pointer is empty afterwards.
OfficeCopy::OfficeCopy(std::unique_ptr<OfficePlace> place) : m_place(std::move(place)) {}

// Defined here, where OfficePlace is a complete type, as deleting it through the unique_ptr
// requires.
OfficeCopy::~OfficeCopy() = default;

// Refreshes the copy of the office's identity that the user database keeps. The tests run from
// left to right, so the identities are read and compared only once both databases show no fault
// and the user schema is recent enough to hold the copy.
void KeepPlaceIdentityCopy(const QString& place)
{
    const auto at = OfficePlace::Of(place);
    try {
        DatabasePair pair(at->DatabasePath(OwnFileName(OwnName::MainDatabase)), at->DatabasePath(OwnFileName(OwnName::UserDatabase)));
        // Only into an office the start would open as it is: what it would bring up to date first is
        // left to it, and a damaged one keeps the copy it has, which is what still tells it.
        if (ProgramDatabaseFault(*pair.main, DbFile::Main).isEmpty() && ProgramDatabaseFault(*pair.user, DbFile::User).isEmpty()
            && pair.user->SchemaVersion() >= IdentityCopyVersion && !IdentityDisputed(place, OfficeIdentity(*pair.main), IdentityCopy(*pair.user)))
            KeepIdentityCopy(*pair.main, *pair.user);
    } catch (const DatabaseError& e) {
        // Only logged: the caller goes on, and the place simply gets no fresh copy this time.
        std::fprintf(stderr, "office's identity copy not kept at %s: %s\n", qPrintable(at->Shown()), qPrintable(e.message()));
    }
}
