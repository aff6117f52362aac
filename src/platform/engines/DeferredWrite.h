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

// A new row no statement reads before the transaction it is written in ends (a change notice, a
// value of a record's): while a GatheredWrites of db lives, it is held until that one's Write();
// otherwise it is a DeferredInsert.
void GatheredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values);
// The rows whose columns hold these values removed, where no statement looks for them again before
// the transaction ends: held as GatheredInsert holds its row, otherwise a DeferredWrite.
void GatheredDelete(Database& db, const QString& table, const QStringList& columns, const QVariantList& values);
// The row whose keyColumn holds key changed by `assignment` (the program's own text, "flag=1"),
// where no statement reads what it changes before the transaction ends but through what its writer
// remembers: held as GatheredInsert holds its row, otherwise a DeferredWrite.
void GatheredUpdate(Database& db, const QString& table, const QString& assignment, const QString& keyColumn, const QVariant& key);

// While it lives, the rows given to GatheredInsert, GatheredDelete and GatheredUpdate on db are held
// in order, and written with the others of their table and columns, many rows to a statement: one
// statement a row was most of what a receive asked of an office server. As soon as 64 of them are
// held, they are written as a deferred write (after those of their table held before them), and
// Write() writes the rest. Those of a table keep their order, so its keys count up as they would
// have one by one. Ended without Write(), it drops what it still holds: the work that gave them was
// taken back, with what it wrote, by the transaction around it.
class GatheredWrites
{
public:
    explicit GatheredWrites(Database& db);
    ~GatheredWrites();
    GatheredWrites(const GatheredWrites&) = delete;
    GatheredWrites& operator=(const GatheredWrites&) = delete;
    void Write();

private:
    friend void DeferredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values);
    enum class Done { Added, Removed, Changed };
    struct Rows
    {
        Done done;
        QString table;
        QStringList columns;   // for a change, its assignment and the key's column
        QVariantList values;   // row after row
        qsizetype width() const { return done == Done::Changed ? 1 : columns.size(); }
    };
    static void gather(Database& db, Rows rows);
    friend void GatheredInsert(Database& db, const QString& table, const QStringList& columns, const QVariantList& values);
    friend void GatheredDelete(Database& db, const QString& table, const QStringList& columns, const QVariantList& values);
    friend void GatheredUpdate(Database& db, const QString& table, const QString& assignment, const QString& keyColumn,
                               const QVariant& key);
    static QString text(const Rows& rows, qsizetype count);
    static constexpr qsizetype MostRows = 64;
    // Writes the held rows 64 to a statement, and when all, the rest too (by halves); keeps what is left.
    void put(Rows& rows, bool all);
    Database& m_db;
    GatheredWrites* m_outer;
    bool m_holding = true;
    std::vector<Rows> m_rows;   // by table, columns and what is done, in the order each came first
};
