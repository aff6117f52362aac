#include "platform/engines/SchemaDialect.h"
#include "platform/engines/Database.h"
#include "platform/engines/FileDialect.h"
#include "platform/engines/FileEngine.h"
#include "platform/engines/ServerDialect.h"
#include "platform/engines/ServerEngine.h"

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
