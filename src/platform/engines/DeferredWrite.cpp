#include "platform/engines/DeferredWrite.h"
#include "platform/engines/Engine.h"

#include <algorithm>

void DeferredWrite(Database& db, const QString& sql, const QVariantList& params)
{
    Engine::writeOf(db, sql, params);
}

void DeferredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    DeferredWrite(db, GatheredWrites::text({GatheredWrites::Done::Added, table, columns, {}}, 1), values);
}

QString GatheredWrites::text(const Rows& rows, qsizetype count)
{
    // One row is written as a single row's write is, so that the two share one prepared statement.
    QStringList each;
    switch (rows.done) {
    case Done::Added: {
        const QString row = u'(' + QStringLiteral("?, ").repeated(rows.columns.size() - 1) + QStringLiteral("?)");
        for (qsizetype i = 0; i < count; ++i)
            each << row;
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(rows.table, rows.columns.join(QStringLiteral(", ")), each.join(QStringLiteral(", ")));
    }
    case Done::Removed: {
        const QString row = rows.columns.join(QStringLiteral("=? AND ")) + QStringLiteral("=?");
        if (count == 1)
            return QStringLiteral("DELETE FROM %1 WHERE %2").arg(rows.table, row);
        for (qsizetype i = 0; i < count; ++i)
            each << u'(' + row + u')';
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(rows.table, each.join(QStringLiteral(" OR ")));
    }
    case Done::Changed:
        if (count == 1)
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(rows.table, rows.columns.at(0), rows.columns.at(1));
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (?%4)")
            .arg(rows.table, rows.columns.at(0), rows.columns.at(1), QStringLiteral(", ?").repeated(count - 1));
    }
    return {};
}

void GatheredWrites::gather(Database& db, Rows rows)
{
    GatheredWrites* gathering = db.m_gathering;
    if (!gathering) {
        DeferredWrite(db, text(rows, 1), rows.values);
        return;
    }
    const auto same = std::find_if(gathering->m_rows.begin(), gathering->m_rows.end(), [&](const Rows& r) {
        return r.done == rows.done && r.table == rows.table && r.columns == rows.columns;
    });
    if (same == gathering->m_rows.end())
        gathering->m_rows.push_back(std::move(rows));
    else
        same->values.append(rows.values);
}

void GatheredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    GatheredWrites::gather(db, {GatheredWrites::Done::Added, table, columns, values});
}

void GatheredDelete(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    GatheredWrites::gather(db, {GatheredWrites::Done::Removed, table, columns, values});
}

void GatheredUpdate(Database& db, const QString& table, const QString& assignment, const QString& keyColumn, const QVariant& key)
{
    GatheredWrites::gather(db, {GatheredWrites::Done::Changed, table, {assignment, keyColumn}, {key}});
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
        const qsizetype width = rows.done == Done::Changed ? 1 : rows.columns.size();
        for (qsizetype at = 0, left = rows.values.size() / width; left > 0;) {
            qsizetype n = MostRows;
            while (n > left)
                n /= 2;
            DeferredWrite(m_db, text(rows, n), rows.values.mid(at * width, n * width));
            at += n;
            left -= n;
        }
    }
}
