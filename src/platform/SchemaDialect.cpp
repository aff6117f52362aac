/*
 * Ties each engine to one shared dialect object, and shapes names and column types for schema
 * statements.
 */
#include "platform/SchemaDialect.h"
#include "platform/Database.h"
#include "platform/FileDialect.h"
#include "platform/FileEngine.h"
#include "platform/ServerDialect.h"
#include "platform/ServerEngine.h"

const SchemaDialect& FileEngine::dialect() const
{
    static const FileDialect files;
    return files;
}

const SchemaDialect& ServerEngine::dialect() const
{
    static const ServerDialect server;
    return server;
}

QString SchemaDialect::quoted(const QString& id)
{
    // A quote inside is doubled: a"b becomes "a""b".
    return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString SchemaDialect::addableType(const QString& type)
{
    // For example "INTEGER NOT NULL DEFAULT 0" becomes "INTEGER DEFAULT 0"; simplified() closes
    // the gap left behind.
    QString t = type;
    t.remove(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("NOT NULL"), Qt::CaseInsensitive);
    return t.simplified();
}
