#include "platform/engines/DeferredWrite.h"
#include "platform/engines/Engine.h"

#include <algorithm>

namespace {

QString gatheredText(bool removed, const QString& table, const QStringList& columns, qsizetype rows)
{
    if (removed) {
        // One row as a single row's removal is written, so that the two share one prepared statement.
        const QString row = columns.join(QStringLiteral("=? AND ")) + QStringLiteral("=?");
        if (rows == 1)
            return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, row);
        QStringList any;
        for (qsizetype i = 0; i < rows; ++i)
            any << u'(' + row + u')';
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, any.join(QStringLiteral(" OR ")));
    }
    const QString row = u'(' + QStringLiteral("?, ").repeated(columns.size() - 1) + QStringLiteral("?)");
    QStringList values;
    for (qsizetype i = 0; i < rows; ++i)
        values << row;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

} // namespace

void DeferredWrite(Database& db, const QString& sql, const QVariantList& params)
{
    Engine::writeOf(db, sql, params);
}

void DeferredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    DeferredWrite(db, gatheredText(false, table, columns, 1), values);
}

void GatheredWrites::gather(Database& db, Rows rows)
{
    GatheredWrites* gathering = db.m_gathering;
    if (!gathering) {
        DeferredWrite(db, gatheredText(rows.removed, rows.table, rows.columns, 1), rows.values);
        return;
    }
    const auto same = std::find_if(gathering->m_rows.begin(), gathering->m_rows.end(), [&](const Rows& r) {
        return r.removed == rows.removed && r.table == rows.table && r.columns == rows.columns;
    });
    if (same == gathering->m_rows.end())
        gathering->m_rows.push_back(std::move(rows));
    else
        same->values.append(rows.values);
}

void GatheredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    GatheredWrites::gather(db, {false, table, columns, values});
}

void GatheredDelete(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    GatheredWrites::gather(db, {true, table, columns, values});
}

GatheredWrites::GatheredWrites(Database& db) : m_db(db), m_outer(db.m_gathering)
{
    m_db.m_gathering = this;
}

GatheredWrites::~GatheredWrites()
{
    if (m_holding)
        m_db.m_gathering = m_outer;
}

void GatheredWrites::Write()
{
    // Rows the writes below give go as they come.
    m_db.m_gathering = m_outer;
    m_holding = false;
    // A few sizes of statement, each prepared once: 64 rows, then the rest by halves.
    constexpr qsizetype MostRows = 64;
    for (const Rows& rows : std::exchange(m_rows, {})) {
        const qsizetype width = rows.columns.size();
        for (qsizetype at = 0, left = rows.values.size() / width; left > 0;) {
            qsizetype n = MostRows;
            while (n > left)
                n /= 2;
            DeferredWrite(m_db, gatheredText(rows.removed, rows.table, rows.columns, n), rows.values.mid(at * width, n * width));
            at += n;
            left -= n;
        }
    }
}
