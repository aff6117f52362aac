#pragma once
// How an engine keeps the program's declared schema. The schema itself (core/Schema.h) is data,
// declared once in the files' own terms; where the server stores it otherwise (names in lower case,
// its own types, counted keys kept by a counter table and triggers, notices that wake listening
// stations), one implementation per engine says how. Reached through Database::Dialect().

#include "platform/engines/DatabaseError.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class Database;

// Column types as the database layer maps the design's types, in the files' terms.
inline const QString SqlText = QStringLiteral("TEXT");
inline const QString SqlTextCI = QStringLiteral("TEXT COLLATE GREEKCI");   // names and texts compared or sorted
inline const QString SqlInteger = QStringLiteral("INTEGER");                 // long, byte, yes/no, stamps
inline const QString SqlReal = QStringLiteral("REAL");                       // single, currency
inline const QString SqlCounter = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");

struct ColumnDecl
{
    QString name;
    QString type;   // SQL after the name: "INTEGER", "TEXT COLLATE GREEKCI", "INTEGER PRIMARY KEY AUTOINCREMENT"
};

// An object of the database besides its tables, as SchemaObjects() names its type.
struct SchemaObjectName
{
    QString type;   // "index", "trigger", "view"; on a server also "sequence" and "table"
    QString name;
};

// The program's own text columns and views in one schema of the office, as a step that changes
// the columns' order takes them.
struct OwnText
{
    QString schema;                                     // as the database names it: "main", "user"
    std::vector<std::pair<QString, QString>> columns;   // table and column, stored names, declared plain text
    std::vector<std::pair<QString, QString>> views;     // name and select, as declared
};

class SchemaDialect
{
public:
    virtual ~SchemaDialect() = default;

    // The name under which a declared table, column, index or trigger is stored, and by which a
    // statement that quotes it finds it.
    virtual QString StoredName(const QString& name) const = 0;
    // The type the engine gives a declared column, as its catalogue names it; empty where the
    // engine keeps the declaration as written (the files).
    virtual QString StoredType(const QString&) const { return QString(); }
    // What the declared columns and views call on, made before them (the server's collation and
    // functions, in its schema "main"); nothing where the connection brings it.
    virtual void PrepareSchema(Database& db) const = 0;
    // A declared table, with what the engine keeps beside it to number its counted key.
    virtual void CreateTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const = 0;
    // For a table made by an earlier version: what the engine keeps beside it, as this version makes it.
    virtual void RenewTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const = 0;
    // A declared column that a table made by an earlier version lacks.
    virtual void AddColumn(Database& db, const QString& table, const ColumnDecl& column) const = 0;
    // An index of one column, where the database lacks it.
    virtual void CreateIndex(Database& db, const QString& index, const QString& table, const QString& column) const = 0;
    // Each view (name, select) that the database lacks; a view that is there stays as it is.
    virtual void CreateViews(Database& db, const std::vector<std::pair<QString, QString>>& views) const = 0;
    // The triggers `added` and `changed` that give `column` a new random value at every insert and
    // at every change of a `watched` column, whoever writes; made again when they exist.
    virtual void CreateVersionTriggers(Database& db, const QString& table, const QString& column, const QStringList& watched,
                                       const QString& added, const QString& changed) const = 0;
    virtual void DropTrigger(Database& db, const QString& trigger, const QString& table) const = 0;
    // What wakes the stations that listen on `channel` once a statement adds rows to `table`; the
    // files, which can not tell, make nothing.
    virtual void CreateNoticeTrigger(Database& db, const QString& table, const QString& channel) const = 0;
    // The objects CreateTable, RenewTable and CreateNoticeTrigger make beside a table, which an
    // open makes again when one is missing.
    virtual std::vector<SchemaObjectName> ObjectsBeside(const QString& table, const std::vector<ColumnDecl>& columns) const = 0;
    virtual std::vector<SchemaObjectName> NoticeObjects(const QString& table) const = 0;
    // Told once a table has been filled with many rows that statements will look up one list at a
    // time: a server plans those looks by what it knows of the table's values, and without it
    // reads the whole table for each. The files plan by their indexes alone.
    virtual void TableFilled(Database&, const QString&) const {}
    // A table's own rows in a statement, `qualified` as Database::Qualified gives it: on the server
    // without the rows of tables others made to inherit it, which every plain statement on the
    // table reads and deletes too. The files know no such tables.
    virtual QString OwnRows(const QString& qualified) const { return qualified; }
    // Text columns that an earlier version left to the database's own order (a server's locale)
    // made to order and compare by code point, as the files do (the files always did), and the
    // declared views made again as declared: `own` in the database's schema, `alsoChecked` the
    // office's other schemas, whose own step comes later. Whatever reads those columns or views is
    // made again as it was, or the step raises ObjectsInTheWay for it before it changes anything,
    // in any of those schemas.
    virtual void OrderTextAsFiles(Database& db, const OwnText& own, const std::vector<OwnText>& alsoChecked) const;
    // A line in the log the office's database keeps for its administrator, whatever station wrote
    // it: a server's own log. The files keep none, and write nothing (false).
    virtual bool WriteToLog(Database&, const QString&) const { return false; }
    // Whether the office's database keeps such a log: a schema step there is told to the station
    // that ran it, which is the one the administrator hears it from.
    virtual bool KeepsOfficeLog() const { return false; }

protected:
    static QString quoted(const QString& id);
    // ALTER TABLE can not add a key: a column added later is plain.
    static QString addableType(const QString& type);
};
