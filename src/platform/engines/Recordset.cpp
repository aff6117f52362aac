// A query's rows held in memory; a dynaset edits its one table's rows by their hidden key.

#include "platform/engines/Database.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/engines/Engine.h"

#include <sqlite3.h>

namespace {

// The text of a row's INSERT or UPDATE for one table and one set of columns. A receive writes
// thousands of rows with the same few shapes, so the text is built once a shape; the engines keep
// their prepared statements by this text. Kept per thread, as a connection is, and small: the shapes
// a program writes are few, so a full cache means something unusual and simply starts again.
const QString& writeText(bool insert, const QString& table, const QStringList& cols)
{
    // Found by a hash of the shape, then compared whole: no key is built for a row.
    struct Shape
    {
        bool insert;
        QString table;
        QStringList cols;
        QString sql;
    };
    thread_local QMultiHash<size_t, Shape> cache;
    const size_t hash = qHashMulti(0, insert, table, cols);
    for (auto it = cache.constFind(hash); it != cache.constEnd() && it.key() == hash; ++it)
        if (it->insert == insert && it->table == table && it->cols == cols)
            return it->sql;
    if (cache.size() >= 512)
        cache.clear();
    QString sql;
    if (insert) {
        QStringList quoted, marks;
        for (const auto& c : cols) { quoted << QuoteName(c); marks << QStringLiteral("?"); }
        sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    } else {
        QStringList sets;
        for (const auto& c : cols) sets << QuoteName(c) + QStringLiteral("=?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(QLatin1Char(',')));
    }
    return cache.insert(hash, Shape{insert, table, cols, sql})->sql;
}

} // namespace

int Recordset::fieldIndex(const QString& name) const
{
    int i = m_fields.indexOf(name);
    if (i < 0) {
        for (int k = 0; k < m_fields.size(); ++k)
            if (m_fields.at(k).compare(name, Qt::CaseInsensitive) == 0)
                return k;
        throw DatabaseError(SQLITE_ERROR, QStringLiteral("no such field: ") + name);
    }
    return i;
}

QVariant Recordset::Fields(const QString& name) const
{
    return Fields(fieldIndex(name));
}

QVariant Recordset::Fields(int index) const
{
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    if (m_mode != EditMode::None && index >= 0 && index < m_fields.size()) {
        auto it = m_buffer.constFind(m_fields.at(index));
        if (it != m_buffer.constEnd())
            return it.value();
    }
    return m_rows.at(size_t(m_pos)).value(index);
}

void Recordset::requireDynaset() const
{
    if (m_type != RecordsetType::Dynaset)
        throw DatabaseError(SQLITE_READONLY, QStringLiteral("a snapshot can not be changed"));
}

void Recordset::AddNew()
{
    requireDynaset();
    m_mode = EditMode::Add;
    m_buffer.clear();
}

void Recordset::Edit()
{
    requireDynaset();
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    m_mode = EditMode::Edit;
    m_buffer.clear();
}

void Recordset::SetField(const QString& name, const QVariant& value)
{
    if (m_mode == EditMode::None)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("SetField without Edit or AddNew"));
    m_buffer.insert(m_fields.at(fieldIndex(name)), value);
}

void Recordset::Update()
{
    requireDynaset();
    if (m_mode == EditMode::None)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("Update without Edit or AddNew"));
    QStringList cols;
    QVariantList values;
    cols.reserve(m_buffer.size());
    values.reserve(m_buffer.size() + 1);
    for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it) {
        cols << it.key();
        values << it.value();
    }
    if (m_mode == EditMode::Add) {
        // A key given ahead spares waiting for the server's answer to the INSERT.
        const std::optional<std::pair<QString, qint64>> reserved = m_db->m_engine->reserveKey(*m_db, m_table, cols);
        if (reserved) {
            const QString keyField = m_fields.at(fieldIndex(reserved->first));
            m_buffer.insert(keyField, reserved->second);
            cols << keyField;
            values << reserved->second;
            m_db->m_engine->writeNewRow(*m_db, writeText(true, m_table, cols), values, reserved->second);
            m_lastId = reserved->second;
            QVariantList row;
            row.reserve(m_fields.size());
            for (const auto& f : m_fields)
                row << m_buffer.value(f);
            m_rows.push_back(row);
            // The hidden key of a table that counts one is that key.
            m_rowids.push_back(reserved->second);
            m_mode = EditMode::None;
            m_buffer.clear();
            return;
        }
        const QString sql = writeText(true, m_table, cols);
        if (m_deferred) {
            // Nobody asks a row read ahead for the key it was given.
            DeferredWrite(*m_db, sql, values);
            QVariantList row;
            row.reserve(m_fields.size());
            for (const auto& f : m_fields)
                row << m_buffer.value(f);
            m_rows.push_back(row);
            m_rowids.push_back(0);
            m_mode = EditMode::None;
            m_buffer.clear();
            return;
        }
        if (m_db->Execute(sql, values) == 0)
            throw NothingStored(m_table);
        m_lastId = m_db->LastInsertId();
        QVariantList row;
        row.reserve(m_fields.size());
        for (const auto& f : m_fields)
            row << m_buffer.value(f);
        m_rows.push_back(row);
        // On a server the hidden key is a column of its own where the table counts none.
        m_rowids.push_back(m_db->m_engine->lastInsertRowKey());
    } else if (!cols.isEmpty()) {
        values << m_rowids.at(size_t(m_pos));
        const QString sql = writeText(false, m_table, cols);
        if (m_deferred)
            DeferredWrite(*m_db, sql, values);
        else if (m_db->Execute(sql, values) == 0)
            throw NothingStored(m_table);
        m_lastId = m_rowids.at(size_t(m_pos));
        for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it)
            m_rows[size_t(m_pos)][m_fields.indexOf(it.key())] = it.value();
    }
    m_mode = EditMode::None;
    m_buffer.clear();
}

std::unique_ptr<Recordset> Recordset::Part(Database& db, const std::vector<int>& positions) const
{
    requireDynaset();
    auto part = std::make_unique<Recordset>();
    part->m_db = &db;
    part->m_type = RecordsetType::Dynaset;
    part->m_table = m_table;
    part->m_fields = m_fields;
    part->m_deferred = true;
    for (const int at : positions) {
        part->m_rows.push_back(m_rows.at(size_t(at)));
        part->m_rowids.push_back(m_rowids.at(size_t(at)));
    }
    part->MoveFirst();
    return part;
}

void Recordset::Delete()
{
    requireDynaset();
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    m_db->Execute(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(m_table), {m_rowids.at(size_t(m_pos))});
}
