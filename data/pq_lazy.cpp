// The libpq functions the server backend uses, each found in libpq when it
// is first called: the client library and the many libraries it brings
// (Kerberos, LDAP, TLS) are loaded only by a desk that works on a server, and
// a desk working on its own file starts without them. A library that cannot
// be loaded raises an error to the operation that needed the server.
#include "platform/error.h"

#include <libpq-fe.h>

#include <dlfcn.h>

#include <mutex>

namespace {
// Opens the library once per process; after a failed open, every call raises the same stored
// reason instead of trying to open it again.
void *pqLibrary()
{
    static std::once_flag once;
    static void *handle = nullptr;
    // Kept because dlerror reports only the most recent failure and clears it, so its text must be
    // read right after the failed dlopen.
    static QString failure;
    std::call_once(once, [] {
        // RTLD_NOW resolves all of the library's symbols at open, so a missing dependency fails
        // here instead of at some later call; RTLD_LOCAL keeps its symbols from being used to
        // resolve objects loaded afterwards.
        handle = dlopen(VELMORIA_LIBPQ, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            failure = QString::fromLocal8Bit(dlerror());
    });
    // Checked on every call, not only the first, so each operation that needs the server is
    // refused with the reason the open failed.
    if (!handle)
        raiseError(QStringLiteral("The PostgreSQL client library %1 cannot be loaded: %2")
                       .arg(QStringLiteral(VELMORIA_LIBPQ), failure));
    return handle;
}

// Opens the library first, raising if that fails; dlsym on the handle then searches libpq and the
// libraries it depends on, and a null result raises with the function's name.
void *pqSymbol(const char *name)
{
    void *f = dlsym(pqLibrary(), name);
    if (!f)
        raiseError(QStringLiteral("The PostgreSQL client library %1 has no %2")
                       .arg(QStringLiteral(VELMORIA_LIBPQ), QString::fromLatin1(name)));
    return f;
}
}

// Defines `name` as libpq declares it, calling libpq's own.
#define VELMORIA_PQ(ret, name, params, args)                                  \
    extern "C" ret name params                                                \
    {                                                                         \
        using Function = ret(*) params;                                      \
        static const Function f = reinterpret_cast<Function>(pqSymbol(#name)); \
        return f args;                                                        \
    }

// Each line defines an extern "C" function with libpq's own signature, so code written against
// libpq-fe.h links to these definitions. PQclear, for example, becomes void PQclear(PGresult *res)
// whose body calls f(res) through the pointer. The pointer is looked up on the first call and held
// in a function-local static, whose initialisation C++ runs only once, even when first calls
// happen at the same time. If the lookup leaves the initialiser by an exception, the static stays
// uninitialised and a later call looks the symbol up again, though the library itself is not
// reopened.
VELMORIA_PQ(int, PQbackendPID, (const PGconn *conn), (conn))
VELMORIA_PQ(int, PQcancel, (PGcancel *cancel, char *errbuf, int errbufsize), (cancel, errbuf, errbufsize))
VELMORIA_PQ(void, PQclear, (PGresult *res), (res))
VELMORIA_PQ(char *, PQcmdStatus, (PGresult *res), (res))
VELMORIA_PQ(char *, PQcmdTuples, (PGresult *res), (res))
VELMORIA_PQ(PostgresPollingStatusType, PQconnectPoll, (PGconn *conn), (conn))
VELMORIA_PQ(PGconn *, PQconnectStartParams, (const char *const *keywords, const char *const *values, int expand_dbname), (keywords, values, expand_dbname))
VELMORIA_PQ(PGconn *, PQconnectdb, (const char *conninfo), (conninfo))
VELMORIA_PQ(PGconn *, PQconnectdbParams, (const char *const *keywords, const char *const *values, int expand_dbname), (keywords, values, expand_dbname))
VELMORIA_PQ(void, PQconninfoFree, (PQconninfoOption *connOptions), (connOptions))
VELMORIA_PQ(PQconninfoOption *, PQconninfoParse, (const char *conninfo, char **errmsg), (conninfo, errmsg))
VELMORIA_PQ(int, PQconsumeInput, (PGconn *conn), (conn))
VELMORIA_PQ(PGresult *, PQcopyResult, (const PGresult *src, int flags), (src, flags))
VELMORIA_PQ(char *, PQdb, (const PGconn *conn), (conn))
VELMORIA_PQ(char *, PQerrorMessage, (const PGconn *conn), (conn))
VELMORIA_PQ(PGresult *, PQexec, (PGconn *conn, const char *query), (conn, query))
VELMORIA_PQ(PGresult *, PQexecParams, (PGconn *conn, const char *command, int nParams, const Oid *paramTypes, const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat), (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
VELMORIA_PQ(void, PQfinish, (PGconn *conn), (conn))
VELMORIA_PQ(char *, PQfname, (const PGresult *res, int field_num), (res, field_num))
VELMORIA_PQ(int, PQfnumber, (const PGresult *res, const char *field_name), (res, field_name))
VELMORIA_PQ(void, PQfreeCancel, (PGcancel *cancel), (cancel))
VELMORIA_PQ(void, PQfreemem, (void *ptr), (ptr))
VELMORIA_PQ(Oid, PQftype, (const PGresult *res, int field_num), (res, field_num))
VELMORIA_PQ(PGcancel *, PQgetCancel, (PGconn *conn), (conn))
VELMORIA_PQ(int, PQgetCopyData, (PGconn *conn, char **buffer, int async), (conn, buffer, async))
VELMORIA_PQ(PGresult *, PQgetResult, (PGconn *conn), (conn))
VELMORIA_PQ(int, PQgetisnull, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
VELMORIA_PQ(int, PQgetlength, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
VELMORIA_PQ(char *, PQgetvalue, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
VELMORIA_PQ(char *, PQhost, (const PGconn *conn), (conn))
VELMORIA_PQ(int, PQisBusy, (PGconn *conn), (conn))
VELMORIA_PQ(int, PQnfields, (const PGresult *res), (res))
VELMORIA_PQ(PGnotify *, PQnotifies, (PGconn *conn), (conn))
VELMORIA_PQ(int, PQntuples, (const PGresult *res), (res))
VELMORIA_PQ(PGPing, PQpingParams, (const char *const *keywords, const char *const *values, int expand_dbname), (keywords, values, expand_dbname))
VELMORIA_PQ(char *, PQport, (const PGconn *conn), (conn))
VELMORIA_PQ(int, PQputCopyData, (PGconn *conn, const char *buffer, int nbytes), (conn, buffer, nbytes))
VELMORIA_PQ(int, PQputCopyEnd, (PGconn *conn, const char *errormsg), (conn, errormsg))
VELMORIA_PQ(PostgresPollingStatusType, PQresetPoll, (PGconn *conn), (conn))
VELMORIA_PQ(int, PQresetStart, (PGconn *conn), (conn))
VELMORIA_PQ(char *, PQresultErrorField, (const PGresult *res, int fieldcode), (res, fieldcode))
VELMORIA_PQ(char *, PQresultErrorMessage, (const PGresult *res), (res))
VELMORIA_PQ(ExecStatusType, PQresultStatus, (const PGresult *res), (res))
VELMORIA_PQ(int, PQsendDescribePrepared, (PGconn *conn, const char *stmt), (conn, stmt))
VELMORIA_PQ(int, PQsendPrepare, (PGconn *conn, const char *stmtName, const char *query, int nParams, const Oid *paramTypes), (conn, stmtName, query, nParams, paramTypes))
VELMORIA_PQ(int, PQsendQuery, (PGconn *conn, const char *query), (conn, query))
VELMORIA_PQ(int, PQsendQueryParams, (PGconn *conn, const char *command, int nParams, const Oid *paramTypes, const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat), (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
VELMORIA_PQ(int, PQsocket, (const PGconn *conn), (conn))
VELMORIA_PQ(ConnStatusType, PQstatus, (const PGconn *conn), (conn))
VELMORIA_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
