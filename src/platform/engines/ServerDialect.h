#pragma once
// The office server keeps the declared schema in its own terms: names in lower case (the files'
// spelling in each column's comment), its own types, a hidden rowid as the files have one, counted
// keys numbered by a counter table and triggers as AUTOINCREMENT numbers them, row versions and
// change notices by triggers and functions.

#include "platform/engines/SchemaDialect.h"

class ServerDialect final : public SchemaDialect
{
public:
    QString StoredName(const QString& name) const override;
    QString StoredType(const QString& declared) const override;
    void PrepareSchema(Database& db) const override;
    void CreateTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const override;
    void RenewTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const override;
    void AddColumn(Database& db, const QString& table, const ColumnDecl& column) const override;
    void CreateIndex(Database& db, const QString& index, const QString& table, const QString& column) const override;
    void TableFilled(Database& db, const QString& table) const override;
    QString OwnRows(const QString& qualified) const override { return QStringLiteral("ONLY ") + qualified; }
    void OrderTextAsFiles(Database& db, const OwnText& own, const std::vector<OwnText>& alsoChecked) const override;
    bool WriteToLog(Database& db, const QString& line) const override;
    bool KeepsOfficeLog() const override { return true; }
    void CreateViews(Database& db, const std::vector<std::pair<QString, QString>>& views) const override;
    void CreateVersionTriggers(Database& db, const QString& table, const QString& column, const QStringList& watched,
                               const QString& added, const QString& changed) const override;
    void DropTrigger(Database& db, const QString& trigger, const QString& table) const override;
    void CreateNoticeTrigger(Database& db, const QString& table, const QString& channel) const override;
    std::vector<SchemaObjectName> ObjectsBeside(const QString& table, const std::vector<ColumnDecl>& columns) const override;
    std::vector<SchemaObjectName> NoticeObjects(const QString& table) const override;

private:
    void keepSpelling(Database& db, const QString& table, const QString& column) const;
    void createCounter(Database& db, const QString& table, const QString& column) const;
    void enableTrigger(Database& db, const QString& trigger, const QString& table) const;
    QString noticeTrigger(const QString& table) const;
};
