#pragma once
// The parts of the office server's engine: one libpq connection, its statements and catalogue. The
// server's own files make them, ServerEngine puts them together; none of them knows the engine.

#include "platform/engines/StatementText.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct OthersObject;
struct ServerConnection;
struct pg_conn;
class StreamedRow;

struct ServerResult
{
    QStringList fields;
    std::vector<QVariantList> rows;
    std::vector<qint64> rowids;   // with a dynaset: each row's hidden key
    QString table;                // with a dynaset: "schema"."table" of its first column
    int changed = 0;              // rows an INSERT, UPDATE or DELETE changed
};

namespace server {

// Connects; raises ServerFault (not reached, login refused, no such database) with the address
// shown without its password. A statement the server leaves unanswered for longer than the busy
// timeout and the reply margin raises ServerFault (stalled) and drops the connection; a broken
// connection raises ServerFault (lost).
std::shared_ptr<ServerConnection> Connect(const QString& address, int busyTimeoutMs);
// The connection holds, as far as the program has heard.
bool Stands(const ServerConnection& c);
// Connects again when the connection broke (a restart of the server); does nothing while it holds.
// True when it connected again.
bool Revive(ServerConnection& c);
// Closes the connection: the next Revive makes it again.
void Drop(ServerConnection& c);
// The reply margin of every connection: 20 s unless a test asks for less.
void SetReplyMargin(int ms);
// Runs one statement. Inside a transaction (and not one of the transaction's own statements) a
// failed statement undoes only itself, as on the files, where the transaction goes on after it.
ServerResult Run(ServerConnection& c, const QString& sql, const QVariantList& params, bool dynaset,
                 bool statementSavepoint);
// Outside a transaction: a write of one statement, which takes the schema's write lock first, as a
// write takes the file's on the files.
ServerResult RunLocked(ServerConnection& c, const QString& schema, const QString& sql, const QVariantList& params);
// Inside a transaction, a write whose changed rows nobody counts: deferred, to go ahead of the
// connection's next statement in its round trip, once the connection has it prepared (a statement
// the server refuses for its plan or its parameters' types is sent again at once, which a deferred
// one could not be); false when it is to run now.
bool DeferWrite(ServerConnection& c, const QString& sql, const QVariantList& params, bool keysKnown = false);
// The transaction's own commands inside it: a SAVEPOINT, and a RELEASE with no deferred write
// before it (whose failure must show before the commit), go with the next statement; a ROLLBACK TO
// takes back what was deferred since its savepoint and sends nothing when the savepoint itself was
// not sent yet; a ROLLBACK forgets whatever was deferred. True when nothing is to be sent now.
bool DeferControl(ServerConnection& c, const QString& sql);
// Sends what was deferred, alone; with an INSERT's keys among it when only those are asked for.
void SendDeferred(ServerConnection& c, bool onlyForKeys = false);
// At a batch item's start: what the items before it deferred goes now, without waiting for the
// replies, so that the server works on it while the item is made; the replies are read with the
// next statement's. Only a run of them long enough to be worth a send goes; a command of the layer's
// own not prepared yet goes unprepared.
void SendAhead(ServerConnection& c);
// After a deferred write of many rows (GatheredWrites): what waits goes now, as SendAhead sends it,
// so that the server stores those rows while the program makes the next ones.
void SendLargeAhead(ServerConnection& c);
// A rollback's commands where some of what was deferred went ahead: what waits unsent is after
// the savepoint (upTo, its place; -1 for the transaction) and is dropped; the replies to what went
// are read. True when one of them failed at or before the savepoint: that failure stands (the
// savepoint itself was never made) and the rollback is not sent.
bool SettleAheadForRollback(ServerConnection& c, qsizetype upTo);
// The failure of a deferred write, raised again until the transaction rolls back past it; a
// rollback the server took forgets it.
void RaiseDeferredFailure(const ServerConnection& c);
void ForgetDeferredFailure(ServerConnection& c);
// The statement changes rows (INSERT, UPDATE, DELETE).
bool IsWrite(const QString& sql);
qint64 LastInsertId(const ServerConnection& c);
// The hidden row key of the row the last INSERT added (its counted key where the table has one).
qint64 LastInsertRowid(const ServerConnection& c);
// The version an INSERT that was the connection's last statement gave the row of that counted key
// in table, with the key it returned; nothing for any other row or statement.
std::optional<qint64> WrittenRowVersion(ServerConnection& c, const QString& table, const QString& idColumn, qint64 id);
// Streams the rows of a query one at a time to fn; a throw from fn cancels the rest.
void Stream(ServerConnection& c, const QString& sql, const QVariantList& params, const std::function<void(const StreamedRow&)>& fn);
void SetBusyTimeout(ServerConnection& c, int ms);
// A second connection made as c was (the same server, database, user and password), which listens
// on channel; raises DatabaseError when it can not be made.
pg_conn* Listen(const ServerConnection& c, const QString& channel);
// The write lock of one schema for the rest of the open transaction, waited for through the busy
// timeout: writers of one schema take turns as they do on a file.
void LockSchema(ServerConnection& c, const QString& schema);

QStringList RelationNames(ServerConnection& c, const QString& schema, bool views);
// Each table's columns by the name given, in one question.
QHash<QString, QStringList> ColumnNames(ServerConnection& c, const QString& schema, const QStringList& tables);
QHash<QString, QString> SchemaObjects(ServerConnection& c, const QString& schema);
QHash<QString, QStringList> TableColumns(ServerConnection& c, const QString& schema);
QHash<QString, QString> ColumnTypes(ServerConnection& c, const QString& schema);
int SchemaVersion(ServerConnection& c, const QString& schema);
void SetSchemaVersion(ServerConnection& c, const QString& schema, int version);
bool SchemaExists(ServerConnection& c, const QString& schema);
qint64 CounterValue(ServerConnection& c, const QString& schema, const QString& table);   // -1: none
bool IsKeyColumn(ServerConnection& c, const QString& schema, const QString& table, const QString& column);
bool HasRowKey(ServerConnection& c, const QString& schema, const QString& table);
std::vector<OthersObject> OthersOn(ServerConnection& c, const QString& schema, const QHash<QString, QStringList>& own,
                                   const QStringList& ownTriggers);

// The statement as the server takes it: ? and ?N as $N, outside texts, names and comments; quoted
// names in lower case, as the server keeps the program's; LIKE as the files compare it.
QByteArray Translate(const QString& sql, int* parameterCount = nullptr);
// statement::ShapeOf, read once per text and thread (Translate's texts come back by the thousand).
statement::Shape ShapeRead(const QByteArray& text);
QString DisplayAddress(const QString& address);

} // namespace server
