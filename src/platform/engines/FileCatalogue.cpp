// What the files' engine answers about a file: its tables, views and columns, its schema's version,
// its counters, the declaration of a column, the check of its pages, and its copy into a new file.

#include "platform/engines/FileEngine.h"

#include <sqlite3.h>

// The engine's own tables, such as sqlite_sequence, are left out. The underscore in the pattern is
// escaped because LIKE takes a bare one for any character, which would also drop a table named,
// say, sqliteXnotes.
QStringList FileEngine::tableNames(Database& db)
{
    QStringList names;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT name FROM %1 WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                                              "ESCAPE '\\' ORDER BY rowid").arg(db.Qualified(QStringLiteral("sqlite_master"))));
    for (; !rs->isEOF(); rs->MoveNext())
        names << rs->Fields(0).toString();
    return names;
}

QStringList FileEngine::viewNames(Database& db)
{
    QStringList names;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT name FROM %1 WHERE type='view' ORDER BY rowid")
                                   .arg(db.Qualified(QStringLiteral("sqlite_master"))));
    for (; !rs->isEOF(); rs->MoveNext())
        names << rs->Fields(0).toString();
    return names;
}

QHash<QString, QStringList> FileEngine::fieldNames(Database& db, const QStringList& tables)
{
    QHash<QString, QStringList> names;
    for (const QString& table : tables) {
        // The entry is made before the query, so a table the file does not have still comes back,
        // with an empty list.
        QStringList& columns = names[table];
        auto rs = db.OpenRecordset(QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, db.m_schema});
        for (; !rs->isEOF(); rs->MoveNext())
            columns << rs->Fields(0).toString();
    }
    return names;
}

// Keys are lowered because SQLite matches names without regard to case; a lookup must lower its
// name too. The value is the kind of object: table, index, view or trigger.
QHash<QString, QString> FileEngine::schemaObjects(Database& db)
{
    QHash<QString, QString> types;
    const auto rs = db.OpenRecordset(QStringLiteral("SELECT type, name FROM %1").arg(db.Qualified(QStringLiteral("sqlite_master"))));
    for (const QVariantList& row : rs->rows())
        types.insert(row.at(1).toString().toLower(), row.at(0).toString());
    return types;
}

QHash<QString, QStringList> FileEngine::tableColumns(Database& db)
{
    QHash<QString, QStringList> have;
    const auto rs = db.OpenRecordset(QStringLiteral("SELECT m.name, c.name FROM %1 AS m, pragma_table_info(m.name, ?) AS c "
                                                    "WHERE m.type = 'table'")
                                         .arg(db.Qualified(QStringLiteral("sqlite_master"))),
                                     {db.m_schema});
    for (const QVariantList& row : rs->rows())
        have[row.at(0).toString().toLower()] << row.at(1).toString().toLower();
    return have;
}

int FileEngine::schemaVersion(Database& db)
{
    return db.Scalar(QStringLiteral("PRAGMA %1.user_version").arg(QuoteName(db.m_schema))).toInt();
}

void FileEngine::setSchemaVersion(Database& db, int version)
{
    db.Execute(QStringLiteral("PRAGMA %1.user_version = %2").arg(QuoteName(db.m_schema)).arg(version));
}

qint64 FileEngine::counterValue(Database& db, const QString& table, bool* found)
{
    // Kept locally because found may be null, while the result needs the answer either way: no row
    // gives 0.
    bool have = false;
    const QVariant seq = db.Scalar(QStringLiteral("SELECT seq FROM %1 WHERE name=?").arg(db.Qualified(QStringLiteral("sqlite_sequence"))),
                                   {table}, &have);
    if (found)
        *found = have;
    return have ? NullToZero(seq) : 0;
}

// SQLite adds a table's row here only at its first counted insert, and name has no unique index,
// so an upsert could not find the old row. Hence the update first, and the insert only when it
// changed nothing.
void FileEngine::setCounterValue(Database& db, const QString& table, qint64 value)
{
    const QString sequence = db.Qualified(QStringLiteral("sqlite_sequence"));
    if (db.Execute(QStringLiteral("UPDATE %1 SET seq=? WHERE name=?").arg(sequence), {value, table}) == 0)
        db.Execute(QStringLiteral("INSERT INTO %1 (name, seq) VALUES (?, ?)").arg(sequence), {table, value});
}

// pk is the column's place in the key, counted from 1, and 0 outside it: the second column of a
// two-column key gives 2 and counts as a key column. An unknown column gives false.
bool FileEngine::isKeyColumn(Database& db, const QString& table, const QString& column)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT pk FROM pragma_table_info(?, ?) WHERE name = ?"), {table, db.m_schema, column});
    return !rs->isEOF() && NullToZero(rs->Fields(0)) != 0;
}

std::optional<ColumnDeclaration> FileEngine::declaredColumn(Database& db, const QString& table, const QString& column)
{
    const QByteArray schema = db.m_schema.toUtf8();
    const char* type = nullptr;
    const char* collation = nullptr;
    int notNull = 0, key = 0, counter = 0;
    ColumnDeclaration declared;
    // On failure, such as an unknown column, the caller gets a declaration left at its defaults,
    // not an empty optional, so it has to look at found.
    if (sqlite3_table_column_metadata(m_db, schema.constData(), table.toUtf8().constData(), column.toUtf8().constData(),
                                      &type, &collation, &notNull, &key, &counter)
        != SQLITE_OK)
        return declared;
    declared.found = true;
    // A column may be declared with no type, and the pointer is then null.
    declared.type = QString::fromUtf8(type ? type : "");
    declared.key = key != 0;
    declared.counted = counter != 0;
    return declared;
}

// The check answers the single row "ok" for a sound file and otherwise a row per fault; an empty
// result here means sound.
QString FileEngine::pagesFault(Database& db)
{
    const QString verdict = db.Scalar(QStringLiteral("PRAGMA %1.integrity_check").arg(QuoteName(db.m_schema))).toString();
    return verdict == QStringLiteral("ok") ? QString() : verdict;
}

void FileEngine::backupTo(Database& db, const QString& path, const std::function<void(int, int)>& progress)
{
    constexpr int PagesPerStep = 256;
    constexpr int BusyPauseMs = 50;
    constexpr int BusyLimitMs = 10000;
    auto target = Database::Create(path);
    // The cast holds because Database::Create opens through FileEngine::open. The pointer is
    // borrowed, so target has to outlive the copy.
    sqlite3* to = static_cast<FileEngine&>(*target->m_engine).m_db;
    const QByteArray schema = db.m_schema.toUtf8();
    sqlite3_backup* b = sqlite3_backup_init(to, "main", m_db, schema.constData());
    // SQLite leaves a backup's errors on the destination connection, so the code is read from
    // there.
    if (!b)
        RaiseFileError(to, sqlite3_errcode(to));
    int rc;
    int busyMs = 0;
    do {
        rc = sqlite3_backup_step(b, PagesPerStep);
        lockAnswered();
        // Only pauses in a row count, since a step that copies pages resets the sum: after 200
        // pauses of 50 ms the next busy step gives up, with rc still telling why.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (busyMs >= BusyLimitMs)
                break;
            sqlite3_sleep(BusyPauseMs);
            busyMs += BusyPauseMs;
        } else if (rc == SQLITE_OK) {
            busyMs = 0;
        }
        // Also called after a busy step, with unchanged figures. A file of 1000 pages reports 256,
        // 512, 768 and 1000.
        if (progress) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finished before any error is raised, so the backup handle is released on failure too. Only
    // SQLITE_DONE means that every page was copied.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        RaiseFileError(to, rc);
}
