/*
 * Rebuilds declared views by dropping and recreating them, and gives dialects the text helpers for
 * quoting names and reducing column types.
 */
#include "platform/engines/SchemaDialect.h"
#include "platform/engines/Database.h"

// The files hold nobody else's objects, and their texts always ordered by code point.
void SchemaDialect::OrderTextAsFiles(Database& db, const OwnText& own, const std::vector<OwnText>&) const
{
    // CreateViews keeps a view that exists, so each must go first.
    for (const auto& [name, select] : own.views)
        db.Execute(QStringLiteral("DROP VIEW IF EXISTS %1").arg(db.Qualified(StoredName(name))));
    CreateViews(db, own.views);
}

QString SchemaDialect::quoted(const QString& id)
{
    // An inner quote is doubled: a"b becomes "a""b".
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString SchemaDialect::addableType(const QString& type)
{
    QString t = type;
    t.remove(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
    // Rows already there would have no value for a NOT NULL column without a default.
    t.remove(QStringLiteral("NOT NULL"), Qt::CaseInsensitive);
    // Closes gaps the removals leave: "TEXT NOT NULL COLLATE GREEKCI" gives "TEXT COLLATE
    // GREEKCI".
    return t.simplified();
}
