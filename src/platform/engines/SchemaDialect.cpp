#include "platform/engines/SchemaDialect.h"
#include "platform/engines/Database.h"

#include <sqlite3.h>

ObjectsInTheWay::ObjectsInTheWay(std::vector<ObjectInTheWay> objects)
    : DatabaseError(SQLITE_ERROR, [&objects] {
          QStringList names;
          for (const ObjectInTheWay& o : objects)
              names << QStringLiteral("%1 (%2 of %3, %4)").arg(o.name, o.kind, o.owner, o.reason);
          return QStringLiteral("the schema step would drop what it can not make again: ") + names.join(QStringLiteral(", "));
      }()),
      m_objects(std::move(objects))
{
}

// The files hold nobody else's objects, and their texts always ordered by code point.
void SchemaDialect::OrderTextAsFiles(Database& db, const OwnText& own, const std::vector<OwnText>&) const
{
    for (const auto& [name, select] : own.views)
        db.Execute(QStringLiteral("DROP VIEW IF EXISTS %1").arg(db.Qualified(StoredName(name))));
    CreateViews(db, own.views);
}

QString SchemaDialect::quoted(const QString& id)
{
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString SchemaDialect::addableType(const QString& type)
{
    QString t = type;
    t.remove(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("NOT NULL"), Qt::CaseInsensitive);
    return t.simplified();
}
