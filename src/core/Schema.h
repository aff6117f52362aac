#pragma once
// The declared schema of the three database files. Each subsystem declares the tables, views,
// indexes and delivered rows it owns in its own schema source; DeclareSchema() assembles them.
// The setup step creates new files from it; every open adds whatever an older file lacks.

#include "platform/engines/SchemaDialect.h"
#include "platform/engines/SchemaVersion.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

class Database;

enum class DbFile { Main, User, Appointments };

struct TableDecl
{
    DbFile file;
    QString name;
    std::vector<ColumnDecl> columns;
    QStringList indexed;   // columns that get an index of their own
};

// A table whose saves find out whether another writer stored the row since it was read: the
// program's own column row_version, after the design's columns, takes a new random value at every
// insert and at every change of another column but update_mode (which the exchange's send step sets
// alone). Triggers in the file do it, so every writer, whatever its code, other stations, the LAN
// copy and received records alike, changes it; last_update keeps the minute it always held.
struct VersionedDecl
{
    DbFile file;
    QString table;
};
inline const QString RowVersionColumn = QStringLiteral("row_version");

struct ViewDecl
{
    DbFile file;
    QString name;
    QString select;
};

// A row every installation has: inserted when no row has keyColumn = keyValue.
struct RowDecl
{
    DbFile file;
    QString table;
    QString keyColumn;
    QVariant keyValue;
    QStringList columns;
    QVariantList values;
};

// Data written once: when a file comes from a schema version below `version` (a new file comes
// from 0), and never again at a later open, so what the user deletes or corrects stays as it is.
struct StepDecl
{
    DbFile file;
    int version;
    std::function<void(Database&)> run;
};

class SchemaBuilder
{
public:
    void table(DbFile file, const QString& name, std::vector<ColumnDecl> columns, QStringList indexed = {});
    void view(DbFile file, const QString& name, const QString& select);
    // Adds row_version to a table declared before and keeps it by triggers.
    void versioned(DbFile file, const QString& table);
    void row(DbFile file, const QString& table, const QString& keyColumn, const QVariant& keyValue,
             const QStringList& columns, const QVariantList& values);

    const std::vector<TableDecl>& tables() const { return m_tables; }
    const std::vector<ViewDecl>& views() const { return m_views; }
    const std::vector<VersionedDecl>& versionedTables() const { return m_versioned; }
    void step(DbFile file, int version, std::function<void(Database&)> run);
    const std::vector<RowDecl>& rows() const { return m_rows; }
    const std::vector<StepDecl>& steps() const { return m_steps; }

private:
    std::vector<TableDecl> m_tables;
    std::vector<ViewDecl> m_views;
    std::vector<VersionedDecl> m_versioned;
    std::vector<RowDecl> m_rows;
    std::vector<StepDecl> m_steps;
};

// SchemaVersion (platform/engines/SchemaVersion.h) is raised when the schema changes: a file with a
// lower user_version is brought up to date. A version that adds a table or column names it in
// SchemaAdditions() too, or every file of the version before is refused as lacking it.

const SchemaBuilder& DeclaredSchema();

// A table or column that files made before `version` lack: version 0 is a file in the design's own
// format, which the design's two-start upgrade and then the schema complete.
struct SchemaAddition
{
    DbFile file;
    QString table;
    QString column;   // empty: the whole table
    int version;
};
const std::vector<SchemaAddition>& SchemaAdditions();
// The declared tables of a file with only what a file of that schema version holds: whatever
// else is missing, that version's file never lacked it.
std::vector<TableDecl> TablesAtVersion(DbFile file, int version);

// The declared indexes, triggers and views (by name) that the file lacks. They hold no data of
// their own, so an open makes them again.
QStringList MissingSchemaObjects(Database& db, DbFile file);
// The declared objects beside the tables, as the user reads them: each one missing («λείπει το
// ευρετήριο (index) "main.estates_pkey"») and each trigger left off. They hold no rows: the setup
// step makes them again, or turns them back on.
QStringList DifferingSchemaObjects(Database& db, DbFile file);
// The triggers the program keeps in the file, by lower-case name: every other one is someone else's.
QStringList DeclaredTriggers(Database& db, DbFile file);
// A declared index, trigger or view name that an object of another kind holds in the file.
QString MisusedSchemaName(Database& db, DbFile file);

// Adds every declared table, column, index, view and delivered row that the file lacks, then
// records the schema version. Runs in one transaction, which reads the version it upgrades from, so
// that two stations starting at once run the one-time steps once.
// A file already at the current version only gets the indexes, triggers and views it lacks, and is
// not written at all when it lacks none, unless force is set (a table was dropped on purpose and
// must be made again). A main file brought up from an earlier version tells the running stations
// in the same transaction (a change notice of ObjectKind::Schema naming the version). Returns the
// version an office's file was brought up from (1 and up), else 0: up to date already, or made new.
int ApplySchema(Database& db, DbFile file, bool force = false);

// A schema step: rewrites every date text of the columns that carries a month's name ("13 Dec 2026",
// as stations outside a Greek locale once stored it) into the stored form "dd/MM/yyyy". Other texts,
// and month names that make no day, stay as they are.
void RewriteMonthNameDates(Database& db, const QString& table, const QStringList& columns);

// A schema step: the file's declared text columns ordered by code point as the files order them,
// and its declared views made again as this version declares them (a view that is there otherwise
// stays as it was made). What others made over them is made again as it was, or the step raises
// ObjectsInTheWay naming it before anything changed (SchemaDialect::OrderTextAsFiles).
void OrderOwnTextAsFiles(Database& db, DbFile file);
// Drops the triggers that give each row a new row_version, so that a copy of the rows keeps the
// versions they had; the next ApplySchema makes them again.
void DropVersionTriggers(Database& db, DbFile file);

// Creates a new database file with the whole schema (the setup step).
void CreateDatabaseFile(const QString& path, DbFile file);
// The same on an office server: the schemas "main" and "user" of the address's database, with the
// whole schema, made where they are missing; an office there of an earlier version is brought up to
// date, and the step written to the server's log (LogSchemaStep).
void CreateServerDatabase(const QString& address);
// Writes to the log the office's database keeps (a server's; the files keep none) that this station's
// program brought the office from schema `from` to this one, once the step is committed. Whether it
// was written: a log that refuses is told on the error output, never stops the program.
bool LogSchemaStep(Database& main, int from);

// Each subsystem's declarations; DeclaredSchema() calls them in order.
void DeclareCoreSchema(SchemaBuilder& s);
void DeclareCatalogueSchema(SchemaBuilder& s);
void DeclareTypeSchema(SchemaBuilder& s);
void DeclarePartySchema(SchemaBuilder& s);
void DeclareAdvertSchema(SchemaBuilder& s);
void DeclareImageSchema(SchemaBuilder& s);
void DeclareEstateSchema(SchemaBuilder& s);
void DeclareRequestSchema(SchemaBuilder& s);
void DeclareDiarySchema(SchemaBuilder& s);
void DeclareWebSchema(SchemaBuilder& s);
void DeclareExchangeSchema(SchemaBuilder& s);
