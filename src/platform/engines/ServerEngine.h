#pragma once
// The office server under Database: one libpq connection, the statements translated to the
// server's placeholders, the results read back as the files' engine gives them. ServerEngine is
// the Engine of such a connection; the functions of namespace server (ServerParts.h) are its parts.
// Only the platform layer uses this; everything above it speaks to Database.

#include "platform/engines/Database.h"
#include "platform/engines/Engine.h"
#include "platform/engines/ServerParts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

// The office server's engine: every schema of the office's database on one connection, which is
// made again after a restart of the server wherever no transaction was cut.
class ServerEngine final : public Engine
{
public:
    static std::unique_ptr<Database> open(const QString& address, int busyTimeoutMs);
    static void CreateSchema(const QString& address, const QString& schema);
    static void CreateSchemas(const QString& address, const QStringList& schemas,
                              const std::function<void(Database& first)>& within);

    bool isServer() const override { return true; }
    // Each savepoint and its release are two more statements for the server to run, and a run's
    // end waits until the server has done all of it: a run is as long as the group of records
    // around it, which its time bounds, lets it be.
    qsizetype joinedRunItems() const override { return 2000; }
    const SchemaDialect& dialect() const override;   // ServerDialect
    bool canListen() const override { return true; }
    bool canAttachFiles() const override { return false; }
    bool collatesByCallback() const override { return false; }
    bool showsPresenceOnConnection() const override { return true; }
    void afterReconnect(std::function<void(Database&)> fn) override { m_reconnected = std::move(fn); }
    std::unique_ptr<Database> attach(Database& from, const QString& path, const QString& schema) override;
    std::function<std::unique_ptr<Database>()> connectionBeside() const override;
    void detach(Database&) override {}
    bool isReadOnly(const Database&) const override { return false; }   // decided per statement
    void setBusyTimeout(int ms) override;
    void setBack(const std::function<void()>& undo) noexcept override;

    int execute(Database& db, const QString& sql, const QVariantList& params) override;
    void write(Database& db, const QString& sql, const QVariantList& params) override;
    QueryRows query(Database& db, const QString& sql, const QVariantList& params, bool dynaset) override;
    QVariant scalar(Database& db, const QString& sql, const QVariantList& params, bool* found) override;
    qint64 lastInsertId() const override;
    qint64 lastInsertRowKey() const override;
    std::optional<qint64> writtenRowVersion(Database& db, const QString& table, const QString& idColumn, qint64 id) override;
    std::optional<quint64> schemaGeneration() const override;
    void stream(Database& db, const QString& sql, const QVariantList& params,
                const std::function<void(const StreamedRow&)>& fn) override;
    std::unique_ptr<ServerListener> listen(const QString& channel) override;

    void learnLockTable(Database&) override {}
    bool claimWrite(Database& db) override;
    void claimConnection(Database&) override {}
    void stillAtWork() override;
    void quietForLong() override;
    void setBatchItem(qint64 item) override;
    void undoFailedItem(Database& db) override;
    void sendDeferred() override;
    std::optional<std::pair<QString, qint64>> reserveKey(Database& db, const QString& table, const QStringList& given) override;
    void writeNewRow(Database& db, const QString& sql, const QVariantList& params, qint64 key) override;

    QStringList tableNames(Database& db) override;
    QStringList viewNames(Database& db) override;
    QHash<QString, QStringList> fieldNames(Database& db, const QStringList& tables) override;
    QHash<QString, QString> schemaObjects(Database& db) override;
    QHash<QString, QStringList> tableColumns(Database& db) override;
    QHash<QString, QString> columnTypes(Database& db) override;
    int schemaVersion(Database& db) override;
    void setSchemaVersion(Database& db, int version) override;
    qint64 counterValue(Database& db, const QString& table, bool* found) override;
    void setCounterValue(Database& db, const QString& table, qint64 value) override;
    bool isKeyColumn(Database& db, const QString& table, const QString& column) override;
    bool hasRowKey(Database& db, const QString& table) override;
    std::vector<OthersObject> othersOn(Database& db, const QHash<QString, QStringList>& own, const QStringList& ownTriggers) override;
    std::optional<ColumnDeclaration> declaredColumn(Database&, const QString&, const QString&) override { return std::nullopt; }
    QString pagesFault(Database&) override { return QString(); }
    void backupTo(Database& db, const QString& path, const std::function<void(int, int)>& progress) override;

private:
    ServerConnection& server() const;
    ServerResult run(Database& db, const QString& sql, const QVariantList& params, bool dynaset);

    std::shared_ptr<ServerConnection> m_server;
    QElapsedTimer m_toldAtWork;
    QString m_path;                                 // the address as the main database shows it
    std::function<void(Database&)> m_reconnected;   // Database::AfterReconnect
    bool m_settingBack = false;                     // Database::SetBack runs
};
