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
    std::vector<Rows>& held = gathering->m_rows;
    auto same = std::find_if(held.begin(), held.end(), [&](const Rows& r) {
        return r.done == rows.done && r.table == rows.table && r.columns == rows.columns;
    });
    if (same == held.end()) {
        held.push_back(std::move(rows));
        same = std::prev(held.end());
    } else {
        same->values.append(rows.values);
    }
    // A whole statement's rows go now, so that the server writes them while the next ones are made,
    // not all at the end; the rows held for the same table before them go first, in the order
    // Write() gives them.
    if (same->values.size() / same->width() < MostRows)
        return;
    for (auto before = held.begin(); before != same; ++before)
        if (before->table == same->table)
            gathering->put(*before, true);
    gathering->put(*same, false);
}

void GatheredWrites::put(Rows& rows, bool all)
{
    // A few sizes of statement, each prepared once: 64 rows, then the rest by halves.
    const qsizetype width = rows.width();
    qsizetype at = 0;
    for (qsizetype left = rows.values.size() / width; left >= MostRows || (all && left > 0);) {
        qsizetype n = MostRows;
        while (n > left)
            n /= 2;
        DeferredWrite(m_db, text(rows, n), rows.values.mid(at * width, n * width));
        at += n;
        left -= n;
    }
    rows.values.remove(0, at * width);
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
    for (Rows& rows : m_rows)
        put(rows, true);
    m_rows.clear();
}
