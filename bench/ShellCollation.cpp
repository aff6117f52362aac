// A GREEKCI for the sqlite3 shell, which the benchmarks run over the lists' queries for reference:
// the columns declare it, and the shell refuses every query that sorts or compares them without
// one. It orders by bytes; the program's own is Greek-aware.
#include <sqlite3ext.h>
#include <cstring>
SQLITE_EXTENSION_INIT1

static int compare(void*, int n1, const void* a, int n2, const void* b)
{
    const int c = std::memcmp(a, b, size_t(n1 < n2 ? n1 : n2));
    return c != 0 ? c : n1 - n2;
}

extern "C" int sqlite3_greekci_init(sqlite3* db, char**, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation(db, "GREEKCI", SQLITE_UTF8, nullptr, compare);
}
