#pragma once
// A write whose changed rows nobody counts, and whose failure fails the transaction it is written
// in: inside one, an office server may send it with the connection's next statement, in one round
// trip. Its failure is raised then, and at the latest by that transaction's commit; until the
// transaction (or one around it) rolls back, every statement of the connection raises it again, so
// nothing after it is committed as if it had been done. Callers let its failure go up to their
// transaction, which rolls back. Outside a transaction, and on the files, it runs at once, as
// Database::Execute does.

#include "platform/engines/Database.h"

void DeferredWrite(Database& db, const QString& sql, const QVariantList& params = {});
// A new row of table, its columns given these values, written as a deferred write: for a row no
// one has to look for first (its key was never used).
void DeferredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values);
