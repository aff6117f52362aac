#include "core/OfficeCopy.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"

#include <QHash>
#include <QSet>
#include <cmath>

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
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Table names by lower case, as each engine spells them.
QHash<QString, QString> tablesOf(Database& db)
{
    QHash<QString, QString> tables;
    for (const QString& t : db.TableNames())
        if (!placeOwn(t) && !t.contains(QStringLiteral("MSys")))
            tables.insert(t.toLower(), t);
    return tables;
}

QHash<QString, QString> columnsOf(Database& db, const QString& table)
{
    QHash<QString, QString> columns;
    for (const QString& c : db.FieldNames(table))
        columns.insert(c.toLower(), c);
    return columns;
}

// Each row of a query, its values as the engine gives them; nothing kept.
void eachRow(Database& db, const QString& sql, int columns, const std::function<void(const QVariantList&)>& fn)
{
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
    QByteArray bytes;
    for (const QVariant& v : row) {
        if (IsNull(v)) {
            bytes += 'N';
        } else if (v.typeId() == QMetaType::QByteArray) {
            bytes += 'B' + QByteArray::number(v.toByteArray().size()) + ':' + v.toByteArray();
        } else if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
                bytes += 'I' + QByteArray::number(qint64(d));
            else
                bytes += 'R' + QByteArray::number(d, 'g', 17);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            bytes += 'I' + QByteArray::number(v.toLongLong());
        } else {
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
    names.sort();
    for (QString& n : names)
        n = mine.value(n);
    return names;
}

QString columnList(const QStringList& columns)
{
    QStringList q;
    for (const QString& c : columns)
        q << quoted(c);
    return q.join(QStringLiteral(", "));
}

} // namespace

DatabaseTally TallyOf(Database& db, Database& other)
{
    DatabaseTally tally;
    const QHash<QString, QString> mine = tablesOf(db);
    const QHash<QString, QString> theirs = tablesOf(other);
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        if (!theirs.contains(it.key()))
            continue;
        const QStringList columns = sharedColumns(columnsOf(db, it.value()), columnsOf(other, theirs.value(it.key())));
        TableTally& t = tally[it.key()];
        eachRow(db, QStringLiteral("SELECT %1 FROM %2").arg(columnList(columns), db.Qualified(it.value())), int(columns.size()),
                [&t](const QVariantList& row) {
                    ++t.rows;
                    t.checksum += rowHash(row);
                });
    }
    return tally;
}

QString CompareTallies(const DatabaseTally& from, const DatabaseTally& to, const QString& what)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        const TableTally other = to.value(it.key(), TableTally{-1, 0});
        if (other.rows != it->rows)
            return QStringLiteral("ο πίνακας \"%1\" %2 έχει %3 αντί για %4")
                .arg(it.key(), what, Counted(qMax<qint64>(other.rows, 0), QStringLiteral("εγγραφή"), QStringLiteral("εγγραφές")))
                .arg(it->rows);
        if (other.checksum != it->checksum)
            return QStringLiteral("οι εγγραφές του πίνακα \"%1\" %2 διαφέρουν από τις αρχικές").arg(it.key(), what);
    }
    for (auto it = to.cbegin(); it != to.cend(); ++it)
        if (!from.contains(it.key()))
            return QStringLiteral("ο πίνακας \"%1\" %2 δεν υπάρχει στην αρχική βάση").arg(it.key(), what);
    return QString();
}

QStringList LeftOutBy(Database& from, Database& to)
{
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
            foreign << QStringLiteral("ο πίνακας \"%1\"").arg(table);
            continue;
        }
        QStringList extraColumns;
        for (const QString& c : fromColumns.value(key))
            if (!toColumns.value(key).contains(c))
                extraColumns << c;
        if (extraColumns.isEmpty())
            continue;
        const QHash<QString, QString> spelled = columnsOf(from, table);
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
    const QHash<QString, QString> source = tablesOf(from);
    const QHash<QString, QString> target = tablesOf(to);
    // A table or column someone else added to the office (a reporting tool, an audit add-on) is
    // theirs: it is neither copied nor emptied, and it stops no backup, restore or move.
    const QStringList foreign = LeftOutBy(from, to);
    QSet<QString> declared;
    for (const TableDecl& t : DeclaredSchema().tables())
        if (t.file == kind)
            declared.insert(t.name.toLower());
    // The copied rows keep the versions they had: a save begun before the copy is still told
    // apart from one made after it.
    DropVersionTriggers(to, kind);
    for (auto it = target.cbegin(); it != target.cend(); ++it)
        if (source.contains(it.key()) || declared.contains(it.key()))
            to.Execute(QStringLiteral("DELETE FROM ") + to.Qualified(it.value()));
    DatabaseTally copied;
    QStringList names = source.keys();
    names.sort();
    for (const QString& key : names) {
        const QString table = source.value(key);
        if (!target.contains(key))
            continue;
        if (progress)
            progress(table);
        const QHash<QString, QString> fromColumns = columnsOf(from, table);
        const QHash<QString, QString> toColumns = columnsOf(to, target.value(key));
        const QStringList read = sharedColumns(fromColumns, toColumns);
        const QStringList write = sharedColumns(toColumns, fromColumns);
        const int width = int(read.size());
        // Many rows a statement: on a server each statement is a round trip of its own.
        const int perStatement = qBound(1, 900 / qMax(1, width), 200);
        const QString one = QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(u',') + QLatin1Char(')');
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(to.Qualified(target.value(key)), columnList(write));
        QVariantList pending;
        int rows = 0;
        const auto flush = [&] {
            if (rows == 0)
                return;
            to.Execute(insert + QStringList(rows, one).join(u','), pending);
            pending.clear();
            rows = 0;
        };
        TableTally& t = copied[key];
        eachRow(from, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columnList(read), from.Qualified(table)), width,
                [&](const QVariantList& row) {
                    ++t.rows;
                    t.checksum += rowHash(row);
                    pending += row;
                    if (++rows == perStatement)
                        flush();
                });
        flush();
        bool counted = false;
        const qint64 counter = from.CounterValue(table, &counted);
        if (counted)
            to.SetCounterValue(target.value(key), counter);
    }
    if (!foreign.isEmpty()) {
        qWarning("%s", qPrintable(QStringLiteral("Δεν αντιγράφηκαν, γιατί δεν τα έφτιαξε το πρόγραμμα: %1.").arg(foreign.join(QStringLiteral(", ")))));
        if (leftOut)
            *leftOut += foreign;
    }
    // The target's tally over the same columns, read back in the target's transaction.
    const QString fault = CompareTallies(copied, TallyOf(to, from), QStringLiteral("στη νέα θέση"));
    if (!fault.isEmpty())
        return fault;
    // The version the rows come from: an older one is brought up to date as an open of its file would.
    to.SetSchemaVersion(from.SchemaVersion());
    ApplySchema(to, kind);
    return QString();
}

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
    std::vector<OthersLoss> losses;
    // The tables the copy empties, each with the columns it fills again or the program keeps.
    QHash<QString, QStringList> emptied;
    QStringList names = target.keys();
    names.sort();
    for (const QString& key : names) {
        if (!source.contains(key) && !declared.contains(key))
            continue;
        QStringList& own = emptied[key];
        own = declared.value(key);
        if (source.contains(key))
            own += sharedColumns(columnsOf(to, target.value(key)), columnsOf(from, source.value(key)));
        for (QString& c : own)
            c = c.toLower();
        if (declared.contains(key))
            continue;
        const QString rows = Counted(to.Scalar(QStringLiteral("SELECT count(*) FROM ") + to.Qualified(target.value(key))).toLongLong(),
                                     QStringLiteral("εγγραφή"), QStringLiteral("εγγραφές"));
        losses.push_back({QStringLiteral("table:%1.%2").arg(schema, key),
                          QStringLiteral("οι εγγραφές του πίνακα \"%1\" (%2) θα αντικατασταθούν από τις εγγραφές του αντιγράφου").arg(key, rows),
                          QStringLiteral("οι εγγραφές του πίνακα \"%1\" (%2) αντικαταστάθηκαν από τις εγγραφές του αντιγράφου").arg(key, rows)});
    }
    for (const OthersObject& o : to.OthersOn(emptied, DeclaredTriggers(to, kind))) {
        switch (o.kind) {
        case OthersObject::Kind::Column: {
            const QString column = QStringLiteral("\"%1.%2\" (%3)").arg(o.table, o.name, Counted(o.count, QStringLiteral("τιμή"), QStringLiteral("τιμές")));
            losses.push_back({QStringLiteral("column:%1.%2.%3").arg(schema, o.table, o.name),
                              QStringLiteral("η στήλη %1 θα αδειάσει").arg(column), QStringLiteral("άδειασε η στήλη %1").arg(column)});
            break;
        }
        case OthersObject::Kind::PointingTable: {
            const QString table = o.name.startsWith(schema + QLatin1Char('.')) ? o.name.mid(schema.size() + 1) : o.name;
            const QString rows = Counted(o.count, QStringLiteral("εγγραφή"), QStringLiteral("εγγραφές"));
            const QString key = QStringLiteral("pointing:%1.%2:%3:%4").arg(schema, o.table, o.name, o.onDelete);
            if (o.onDelete == QLatin1String("CASCADE"))
                losses.push_back({key,
                                  QStringLiteral("ο πίνακας \"%1\", που δείχνει στον πίνακα \"%2\" (ON DELETE CASCADE), θα χάσει %3")
                                      .arg(table, o.table, rows),
                                  QStringLiteral("ο πίνακας \"%1\", που δείχνει στον πίνακα \"%2\", έχασε %3").arg(table, o.table, rows)});
            else
                losses.push_back({key,
                                  QStringLiteral("στον πίνακα \"%1\", που δείχνει στον πίνακα \"%2\" (ON DELETE %3), θα χαθεί η "
                                                 "αναφορά σε %4")
                                      .arg(table, o.table, o.onDelete, rows),
                                  QStringLiteral("στον πίνακα \"%1\", που δείχνει στον πίνακα \"%2\", χάθηκε η αναφορά σε %3")
                                      .arg(table, o.table, rows)});
            break;
        }
        case OthersObject::Kind::Trigger:
            losses.push_back({QStringLiteral("trigger:%1.%2.%3").arg(schema, o.table, o.name),
                              QStringLiteral("το έναυσμα (trigger) \"%1\" του πίνακα \"%2\" θα εκτελεστεί σε κάθε εγγραφή που θα σβηστεί "
                                             "ή θα γραφτεί")
                                  .arg(o.name, o.table),
                              QStringLiteral("εκτελέστηκε το έναυσμα (trigger) \"%1\" του πίνακα \"%2\"").arg(o.name, o.table)});
            break;
        }
    }
    return losses;
}

void DatabasePair::Open(const QString& mainPath, const QString& userPath)
{
    main = Database::Open(mainPath);
    user = main->Attach(userPath, QStringLiteral("user"));
}

void DatabasePair::Close()
{
    user.reset();
    main.reset();
}

OfficeCopy::OfficeCopy(std::unique_ptr<OfficePlace> place) : m_place(std::move(place)) {}

OfficeCopy::~OfficeCopy() = default;
