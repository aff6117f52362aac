#include "platform/engines/DeferredWrite.h"
#include "platform/engines/Engine.h"

void DeferredWrite(Database& db, const QString& sql, const QVariantList& params)
{
    Engine::writeOf(db, sql, params);
}

void DeferredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    DeferredWrite(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                          .arg(table, columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(columns.size() - 1)),
                  values);
}
