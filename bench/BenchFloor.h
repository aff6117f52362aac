#pragma once
// The floors a window is measured against: its own query stepped over every row on the program's
// connection, each column read as text, or read as stored, the plainest way (the lists).

#include "BenchTiming.h"
#include "core/Databases.h"

#include <QString>
#include <QVariantList>
#include <sqlite3.h>

// The query stepped on the program's connection over every row, each handed to read with the
// statement and its number of columns.
template <class Read>
void StepEveryRow(const QString& query, const QVariantList& params, Read read)
{
    const QByteArray sql = query.toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(dbMain->handle(), sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < params.size(); ++i)
        sqlite3_bind_int64(st, i + 1, params.at(i).toLongLong());
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW)
        read(st, columns);
    sqlite3_finalize(st);
}

// The list's query stepped, each column read as text, once.
inline void StepQuery(const QString& query, const QVariantList& params)
{
    StepEveryRow(query, params, [](sqlite3_stmt* st, int columns) {
        for (int c = 0; c < columns; ++c)
            sqlite3_column_text16(st, c);
    });
}

// The plainest run of the list's query: every row stepped and every column read as it is stored
// (whole number, number, UTF-8 text), with no conversion a list might spare itself.
inline void StepQueryPlain(const QString& query, const QVariantList& params)
{
    StepEveryRow(query, params, [](sqlite3_stmt* st, int columns) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sqlite3_column_double(st, c); break;
            case SQLITE_NULL: break;
            default:
                sqlite3_column_text(st, c);
                sqlite3_column_bytes(st, c);
            }
        }
    });
}
