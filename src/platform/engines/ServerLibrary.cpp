// The server's client library is opened the first time an office on a server is reached, not when
// the program starts: with what it brings along (Kerberos, LDAP, TLS) it costs every start of a
// station whose office is a folder some tens of milliseconds of loading and relocating. Each
// function the program calls is defined here once, and forwards to the library's own.
#include "platform/engines/ServerWire.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <dlfcn.h>

namespace {

// The name the package's dependency installs; the development link's name is not on every station.
constexpr const char* ClientLibraryName = "libpq.so.5";

struct ClientLibrary
{
    void* handle = nullptr;
    QString fault;
};

const ClientLibrary& OpenedClientLibrary()
{
    static const ClientLibrary library = [] {
        ClientLibrary l;
        l.handle = ::dlopen(ClientLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle)
            l.fault = QString::fromLocal8Bit(::dlerror());
        return l;
    }();
    return library;
}

// Each function is looked up once. A call is reached only on a connection, which is made after
// LibraryFault found the library: a function missing here is a library too old for the
// program, which no station can go on with.
template <class Fn>
Fn ClientFunction(const char* name)
{
    void* found = OpenedClientLibrary().handle ? ::dlsym(OpenedClientLibrary().handle, name) : nullptr;
    if (!found)
        qFatal("%s: %s", ClientLibraryName, name);
    return reinterpret_cast<Fn>(found);
}

} // namespace

namespace server {

QString LibraryFault()
{
    return OpenedClientLibrary().fault;
}

} // namespace server

// One definition a function: its return type, name, parameters, and the names they are passed on by.
// A void function passes on a void expression, which C++ allows.
#define FORWARD(Result, name, parameters, arguments)                                                                 \
    Result name parameters                                                                                         \
    {                                                                                                              \
        static const auto fn = ClientFunction<decltype(&name)>(#name);                                             \
        return fn arguments;                                                                                       \
    }

extern "C" {

FORWARD(int, PQbackendPID, (const PGconn* conn), (conn))
FORWARD(int, PQcancel, (PGcancel* cancel, char* errbuf, int errbufsize), (cancel, errbuf, errbufsize))
FORWARD(void, PQclear, (PGresult* res), (res))
FORWARD(char*, PQcmdTuples, (PGresult* res), (res))
FORWARD(PostgresPollingStatusType, PQconnectPoll, (PGconn* conn), (conn))
FORWARD(PGconn*, PQconnectStartParams, (const char* const* keywords, const char* const* values, int expand_dbname),
        (keywords, values, expand_dbname))
FORWARD(PGconn*, PQconnectdbParams, (const char* const* keywords, const char* const* values, int expand_dbname),
        (keywords, values, expand_dbname))
FORWARD(int, PQconnectionNeedsPassword, (const PGconn* conn), (conn))
FORWARD(PQconninfoOption*, PQconninfo, (PGconn* conn), (conn))
FORWARD(void, PQconninfoFree, (PQconninfoOption* connOptions), (connOptions))
FORWARD(PQconninfoOption*, PQconninfoParse, (const char* conninfo, char** errmsg), (conninfo, errmsg))
FORWARD(int, PQconsumeInput, (PGconn* conn), (conn))
FORWARD(int, PQenterPipelineMode, (PGconn* conn), (conn))
FORWARD(char*, PQerrorMessage, (const PGconn* conn), (conn))
FORWARD(char*, PQescapeIdentifier, (PGconn* conn, const char* str, size_t len), (conn, str, len))
FORWARD(PGresult*, PQexec, (PGconn* conn, const char* query), (conn, query))
FORWARD(PGresult*, PQexecParams, (PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
        const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat),
        (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
FORWARD(int, PQexitPipelineMode, (PGconn* conn), (conn))
FORWARD(void, PQfinish, (PGconn* conn), (conn))
FORWARD(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
FORWARD(void, PQfreeCancel, (PGcancel* cancel), (cancel))
FORWARD(void, PQfreemem, (void* ptr), (ptr))
FORWARD(int, PQflush, (PGconn* conn), (conn))
FORWARD(Oid, PQftable, (const PGresult* res, int field_num), (res, field_num))
FORWARD(int, PQftablecol, (const PGresult* res, int field_num), (res, field_num))
FORWARD(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
FORWARD(PGcancel*, PQgetCancel, (PGconn* conn), (conn))
FORWARD(PGresult*, PQgetResult, (PGconn* conn), (conn))
FORWARD(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
FORWARD(int, PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
FORWARD(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))
FORWARD(int, PQisBusy, (PGconn* conn), (conn))
FORWARD(int, PQnfields, (const PGresult* res), (res))
FORWARD(PGnotify*, PQnotifies, (PGconn* conn), (conn))
FORWARD(int, PQntuples, (const PGresult* res), (res))
FORWARD(int, PQpipelineSync, (PGconn* conn), (conn))
FORWARD(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
FORWARD(char*, PQresultErrorMessage, (const PGresult* res), (res))
FORWARD(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
FORWARD(int, PQsendPrepare, (PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),
        (conn, stmtName, query, nParams, paramTypes))
FORWARD(int, PQsendQuery, (PGconn* conn, const char* query), (conn, query))
FORWARD(int, PQsendQueryParams, (PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
        const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat),
        (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
FORWARD(int, PQsendQueryPrepared, (PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
        const int* paramLengths, const int* paramFormats, int resultFormat),
        (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
FORWARD(PGVerbosity, PQsetErrorVerbosity, (PGconn* conn, PGVerbosity verbosity), (conn, verbosity))
FORWARD(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn* conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg))
FORWARD(int, PQsetSingleRowMode, (PGconn* conn), (conn))
FORWARD(int, PQsetnonblocking, (PGconn* conn, int arg), (conn, arg))
FORWARD(int, PQsocket, (const PGconn* conn), (conn))
FORWARD(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
FORWARD(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
FORWARD(unsigned char*, PQunescapeBytea, (const unsigned char* strtext, size_t* retbuflen), (strtext, retbuflen))
FORWARD(char*, PQuser, (const PGconn* conn), (conn))

} // extern "C"

#undef FORWARD
