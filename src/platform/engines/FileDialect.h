#pragma once
// The files keep the schema as it is declared: the engine's own AUTOINCREMENT numbers counted keys
// and its rowid is every table's hidden key; no notice wakes another station, which reads the
// change notices at its own pace.

#include "platform/engines/SchemaDialect.h"

class FileDialect final : public SchemaDialect
{
public:
    QString StoredName(const QString& name) const override;
    void PrepareSchema(Database& db) const override;
    void CreateTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const override;
    void RenewTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const override;
    void AddColumn(Database& db, const QString& table, const ColumnDecl& column) const override;
    void CreateIndex(Database& db, const QString& index, const QString& table, const QString& column) const override;
    void CreateViews(Database& db, const std::vector<std::pair<QString, QString>>& views) const override;
    void CreateVersionTriggers(Database& db, const QString& table, const QString& column, const QStringList& watched,
                               const QString& added, const QString& changed) const override;
    void DropTrigger(Database& db, const QString& trigger, const QString& table) const override;
    void CreateNoticeTrigger(Database& db, const QString& table, const QString& channel) const override;
    std::vector<SchemaObjectName> ObjectsBeside(const QString& table, const std::vector<ColumnDecl>& columns) const override;
    std::vector<SchemaObjectName> NoticeObjects(const QString& table) const override;
};
