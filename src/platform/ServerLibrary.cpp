// The server's client library is opened the first time an office on a server is reached, not when
// the program starts: with what it brings along (Kerberos, LDAP, TLS) it costs every start of a
// station whose office is a folder some tens of milliseconds of loading and relocating. Each
// function the program calls is defined here once, and forwards to the library's own.
#include "platform/ServerWire.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <dlfcn.h>

namespace {

// The name the package's dependency installs; the development link's name is not on every station.
constexpr const char* ClientLibraryName = "libpq.so.5";

// The outcome of the one attempt to open the library: either handle is set and fault is empty, or
// handle is null and fault holds the loader's reason. LibraryFault passes fault on, and
// ClientFunction looks names up through handle.
struct ClientLibrary
{
    // Nothing closes it: the functions below keep addresses inside the library in their static
    // variables, and a dlclose would leave those dangling.
    void* handle = nullptr;
    QString fault;
};

// The first caller opens the library and later ones get the same object. A failure is kept as
// well, so a library installed while the program runs is not noticed until the next start.
const ClientLibrary& OpenedClientLibrary()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait for the lambda to return, so none sees a handle without its fault.
    static const ClientLibrary library = [] {
        ClientLibrary l;
        // RTLD_NOW resolves the library's undefined functions during the open, so a broken
        // dependency becomes a fault here instead of ending the program in some later call.
        // RTLD_LOCAL keeps its symbols out of the global scope; they are reached through the
        // handle.
        l.handle = ::dlopen(ClientLibraryName, RTLD_NOW | RTLD_LOCAL);
        // dlerror tells of the latest loader failure and forgets it once read, so the text is
        // copied at once, before any other loader call.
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
    // A null handle must not reach dlsym: the loader can take it as a search of the whole program,
    // which could find the function of the same name defined below and make it call itself.
    void* found = OpenedClientLibrary().handle ? ::dlsym(OpenedClientLibrary().handle, name) : nullptr;
    if (!found)
        qFatal("%s: %s", ClientLibraryName, name);
    // dlsym gives a bare address, so nothing checks the type here: Fn comes from the header the
    // program was built with, and the library's function has to match it.
    return reinterpret_cast<Fn>(found);
}

} // namespace

namespace server {

// Asking is enough to open the library if nothing has yet. An empty answer means it was loaded,
// not that each function is in it; that shows at the function's first call.
QString LibraryFault()
{
    return OpenedClientLibrary().fault;
}

} // namespace server

extern "C" {

// C linkage gives these definitions the very names the client header declares, so the program's
// calls link to them. A function newly used by the program needs its own definition here.
int PQbackendPID(const PGconn* conn)
{
    // Inside the function its own name still has the type the header declares, which decltype
    // takes for the pointer. The string is not checked against it, so both must be changed
    // together. The lookup runs at the first call; later calls reuse the pointer.
    static const auto fn = ClientFunction<decltype(&PQbackendPID)>("PQbackendPID");
    return fn(conn);
}

// Works on what PQgetCancel returned, not on the connection, so another thread may call it during
// a query. Success means only that the request was sent; how the query ended still comes through
// PQgetResult.
int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize)
{
    static const auto fn = ClientFunction<decltype(&PQcancel)>("PQcancel");
    return fn(cancel, errbuf, errbufsize);
}

// Frees the strings that PQgetvalue, PQfname and PQresultErrorMessage returned for this result
// too, so they must be copied before.
void PQclear(PGresult* res)
{
    static const auto fn = ClientFunction<decltype(&PQclear)>("PQclear");
    fn(res);
}

char* PQcmdTuples(PGresult* res)
{
    static const auto fn = ClientFunction<decltype(&PQcmdTuples)>("PQcmdTuples");
    return fn(res);
}

PostgresPollingStatusType PQconnectPoll(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQconnectPoll)>("PQconnectPoll");
    return fn(conn);
}

// Returns before the connection stands; PQconnectPoll carries it on. Even a failed attempt has to
// be released with PQfinish.
PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    static const auto fn = ClientFunction<decltype(&PQconnectStartParams)>("PQconnectStartParams");
    return fn(keywords, values, expand_dbname);
}

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    static const auto fn = ClientFunction<decltype(&PQconnectdbParams)>("PQconnectdbParams");
    return fn(keywords, values, expand_dbname);
}

int PQconnectionNeedsPassword(const PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQconnectionNeedsPassword)>("PQconnectionNeedsPassword");
    return fn(conn);
}

PQconninfoOption*  PQconninfo(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQconninfo)>("PQconninfo");
    return fn(conn);
}

void PQconninfoFree(PQconninfoOption* connOptions)
{
    static const auto fn = ClientFunction<decltype(&PQconninfoFree)>("PQconninfoFree");
    fn(connOptions);
}

// Takes no connection, so it can be the first call to need the library: LibraryFault must have
// been found empty before, or the lookup ends the program.
PQconninfoOption*  PQconninfoParse(const char* conninfo, char**errmsg)
{
    static const auto fn = ClientFunction<decltype(&PQconninfoParse)>("PQconninfoParse");
    return fn(conninfo, errmsg);
}

int PQconsumeInput(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQconsumeInput)>("PQconsumeInput");
    return fn(conn);
}

int PQenterPipelineMode(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQenterPipelineMode)>("PQenterPipelineMode");
    return fn(conn);
}

char* PQerrorMessage(const PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQerrorMessage)>("PQerrorMessage");
    return fn(conn);
}

char* PQescapeIdentifier(PGconn* conn, const char* str, size_t len)
{
    static const auto fn = ClientFunction<decltype(&PQescapeIdentifier)>("PQescapeIdentifier");
    return fn(conn, str, len);
}

PGresult*  PQexec(PGconn* conn, const char* query)
{
    static const auto fn = ClientFunction<decltype(&PQexec)>("PQexec");
    return fn(conn, query);
}

PGresult*  PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat)
{
    static const auto fn = ClientFunction<decltype(&PQexecParams)>("PQexecParams");
    return fn(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

// Refused while results are still waiting, so PQgetResult has to fetch them first.
int PQexitPipelineMode(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQexitPipelineMode)>("PQexitPipelineMode");
    return fn(conn);
}

void PQfinish(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQfinish)>("PQfinish");
    fn(conn);
}

char* PQfname(const PGresult* res, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQfname)>("PQfname");
    return fn(res, field_num);
}

void PQfreeCancel(PGcancel* cancel)
{
    static const auto fn = ClientFunction<decltype(&PQfreeCancel)>("PQfreeCancel");
    fn(cancel);
}

void PQfreemem(void* ptr)
{
    static const auto fn = ClientFunction<decltype(&PQfreemem)>("PQfreemem");
    fn(ptr);
}

Oid PQftable(const PGresult* res, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQftable)>("PQftable");
    return fn(res, field_num);
}

int PQftablecol(const PGresult* res, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQftablecol)>("PQftablecol");
    return fn(res, field_num);
}

Oid PQftype(const PGresult* res, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQftype)>("PQftype");
    return fn(res, field_num);
}

PGcancel*  PQgetCancel(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQgetCancel)>("PQgetCancel");
    return fn(conn);
}

// Waits for the server unless PQisBusy, asked after PQconsumeInput, gives 0.
PGresult*  PQgetResult(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQgetResult)>("PQgetResult");
    return fn(conn);
}

// PQgetvalue gives an empty string for a Null and for an empty text alike; only this tells them
// apart.
int PQgetisnull(const PGresult* res, int tup_num, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQgetisnull)>("PQgetisnull");
    return fn(res, tup_num, field_num);
}

int PQgetlength(const PGresult* res, int tup_num, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQgetlength)>("PQgetlength");
    return fn(res, tup_num, field_num);
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num)
{
    static const auto fn = ClientFunction<decltype(&PQgetvalue)>("PQgetvalue");
    return fn(res, tup_num, field_num);
}

int PQisBusy(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQisBusy)>("PQisBusy");
    return fn(conn);
}

int PQnfields(const PGresult* res)
{
    static const auto fn = ClientFunction<decltype(&PQnfields)>("PQnfields");
    return fn(res);
}

// Hands out only what has already been read, so PQconsumeInput goes first; the caller frees each
// one with PQfreemem.
PGnotify*  PQnotifies(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQnotifies)>("PQnotifies");
    return fn(conn);
}

int PQntuples(const PGresult* res)
{
    static const auto fn = ClientFunction<decltype(&PQntuples)>("PQntuples");
    return fn(res);
}

int PQpipelineSync(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQpipelineSync)>("PQpipelineSync");
    return fn(conn);
}

char* PQresultErrorField(const PGresult* res, int fieldcode)
{
    static const auto fn = ClientFunction<decltype(&PQresultErrorField)>("PQresultErrorField");
    return fn(res, fieldcode);
}

char* PQresultErrorMessage(const PGresult* res)
{
    static const auto fn = ClientFunction<decltype(&PQresultErrorMessage)>("PQresultErrorMessage");
    return fn(res);
}

ExecStatusType PQresultStatus(const PGresult* res)
{
    static const auto fn = ClientFunction<decltype(&PQresultStatus)>("PQresultStatus");
    return fn(res);
}

int PQsendPrepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes)
{
    static const auto fn = ClientFunction<decltype(&PQsendPrepare)>("PQsendPrepare");
    return fn(conn, stmtName, query, nParams, paramTypes);
}

int PQsendQuery(PGconn* conn, const char* query)
{
    static const auto fn = ClientFunction<decltype(&PQsendQuery)>("PQsendQuery");
    return fn(conn, query);
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat)
{
    static const auto fn = ClientFunction<decltype(&PQsendQueryParams)>("PQsendQueryParams");
    return fn(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat)
{
    static const auto fn = ClientFunction<decltype(&PQsendQueryPrepared)>("PQsendQueryPrepared");
    return fn(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat);
}

PGVerbosity PQsetErrorVerbosity(PGconn* conn, PGVerbosity verbosity)
{
    static const auto fn = ClientFunction<decltype(&PQsetErrorVerbosity)>("PQsetErrorVerbosity");
    return fn(conn, verbosity);
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg)
{
    static const auto fn = ClientFunction<decltype(&PQsetNoticeProcessor)>("PQsetNoticeProcessor");
    return fn(conn, proc, arg);
}

// Counts for the query just sent, and must come before its first PQgetResult.
int PQsetSingleRowMode(PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQsetSingleRowMode)>("PQsetSingleRowMode");
    return fn(conn);
}

int PQsetnonblocking(PGconn* conn, int arg)
{
    static const auto fn = ClientFunction<decltype(&PQsetnonblocking)>("PQsetnonblocking");
    return fn(conn, arg);
}

// The socket can change while connecting, so it is asked for anew after each PQconnectPoll.
int PQsocket(const PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQsocket)>("PQsocket");
    return fn(conn);
}

ConnStatusType PQstatus(const PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQstatus)>("PQstatus");
    return fn(conn);
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn)
{
    static const auto fn = ClientFunction<decltype(&PQtransactionStatus)>("PQtransactionStatus");
    return fn(conn);
}

// The bytes may contain zeros, so their length is the one in retbuflen; the memory is released
// with PQfreemem.
unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen)
{
    static const auto fn = ClientFunction<decltype(&PQunescapeBytea)>("PQunescapeBytea");
    return fn(strtext, retbuflen);
}

} // extern "C"
