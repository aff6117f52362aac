// A query's rows held in memory; a dynaset edits its one table's rows by their hidden key.

#include "platform/Database.h"
#include "platform/Engine.h"

#include <sqlite3.h>

// The exact spelling wins; only then is the first name equal but for case taken. An unknown name
// throws, so callers never see -1.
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
    // A value set since Edit or AddNew hides the stored one until Update.
    if (m_mode != EditMode::None && index >= 0 && index < m_fields.size()) {
        auto it = m_buffer.constFind(m_fields.at(index));
        if (it != m_buffer.constEnd())
            return it.value();
    }
    // An index out of range gives an invalid QVariant, not an error.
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
    // Values set but not yet saved by Update are dropped here.
    m_buffer.clear();
}

void Recordset::SetField(const QString& name, const QVariant& value)
{
    if (m_mode == EditMode::None)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("SetField without Edit or AddNew"));
    // Kept under the field's own spelling, so "name" and "NAME" fill one entry and Update finds
    // its column again by exact match.
    m_buffer.insert(m_fields.at(fieldIndex(name)), value);
}

void Recordset::Update()
{
    requireDynaset();
    if (m_mode == EditMode::None)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("Update without Edit or AddNew"));
    // Filled in one pass, so the nth value belongs to the nth question mark.
    QStringList cols;
    QVariantList values;
    for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it) {
        cols << it.key();
        values << it.value();
    }
    if (m_mode == EditMode::Add) {
        QStringList quoted, marks;
        for (const auto& c : cols) { quoted << QuoteName(c); marks << QStringLiteral("?"); }
        // With no field set, an empty column list would not be valid SQL.
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        m_db->Execute(sql, values);
        m_lastId = m_db->LastInsertId();
        // The row in memory follows the order of m_fields; a field never set is null here, even
        // where the table has a default.
        QVariantList row;
        for (const auto& f : m_fields)
            row << m_buffer.value(f);
        m_rows.push_back(row);
        // On a server the hidden key is a column of its own where the table counts none.
        m_rowids.push_back(m_db->m_engine->lastInsertRowKey());
    } else if (!cols.isEmpty()) {
        QStringList sets;
        for (const auto& c : cols) sets << QuoteName(c) + QStringLiteral("=?");
        // Added last, as the key's question mark comes after those of SET.
        values << m_rowids.at(size_t(m_pos));
        m_db->Execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(m_table, sets.join(QLatin1Char(','))), values);
        m_lastId = m_rowids.at(size_t(m_pos));
        // Only after the statement ran: if it throws, the row, the mode and the buffer stay as
        // they were.
        for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it)
            m_rows[size_t(m_pos)][m_fields.indexOf(it.key())] = it.value();
    }
    m_mode = EditMode::None;
    m_buffer.clear();
}

void Recordset::Delete()
{
    requireDynaset();
    if (isEOF())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("no current record"));
    // The row stays in m_rows and the position does not move.
    m_db->Execute(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(m_table), {m_rowids.at(size_t(m_pos))});
}
