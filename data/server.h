#pragma once
// The PostgreSQL server beneath the record layer, reached through libpq.
//
// What the record layer describes is written in the server's own SQL: the
// select of a selection (selectSql), an insert meeting a taken key
// (insertSql: ON CONFLICT ... DO NOTHING or DO UPDATE), parameters marked
// "$n", and the pattern comparison of the searches (likeSql), the operator
// ~~~ created with the schema, which keeps the embedded engine's matching
// rules (ASCII letters in either case, "_" one character, no escape
// character, a pattern made only of "%" matching a column that holds
// nothing). A text is run as it is given, never rewritten: hand-written
// ones mark their parameters "$n" as the server does. Values travel as text
// and the server infers their types. The rows a query holds carry each
// row's version (rowsSql), and a write of one of them hands the row back
// (rowsReturned).
//
// The schema (velmoria_schema holding version 1, the tables the connection
// is given: every table of the record database, or the administrators',
// the LIKE operator, the functions velmoria_sync_keys() and velmoria_notify()
// and one trigger per table) is created when missing, in one transaction, by
// one desk at a time; a table made by an earlier program gets today's
// trigger then.
//
// Every row written is announced to the other desks on the channel
// "velmoria" as "<table>|<I, U or D>|<key>"; a key changed by an update is
// announced as the old key deleted and the new one inserted. A table whose
// rows the desks read together (matching's) is announced without a key,
// "<table>|<I, U or D>|", and a table a restore replaced as "<table>||" once
// (its rows, written in a transaction that sets velmoria.quiet, are not
// announced one by one); the desks hear both as RemoteChange::Replaced.
//
// A lost connection is reported by the operation that met it; the next
// operation reconnects first (and then the notification socket is a new
// one, and the data version moves once: what the other desks wrote in the
// meantime was not announced to this one). A write whose outcome is unknown
// is never sent again. While the desk is idle the connection is watched
// (watchLink): a server that went away or stopped answering is found within
// seconds, and the desk connects again by itself once it answers.
#include "data/backend.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace engine {

// Why the connection string cannot be used, or an empty text: it cannot be
// parsed, or it holds a password (the password belongs in libpq's password
// file or service file, never in option.ini).
QString serverStringProblem(const QString &conninfo);

// For tests and tools: runs statements on a plain connection to the server
// (no schema is made), e.g. CREATE DATABASE. Raises VError on failure.
void serverAdminExec(const QString &conninfo, const QString &sql);
// Why the server cannot be reached with `conninfo` (libpq's message), or an
// empty text.
QString serverReachProblem(const QString &conninfo);

// Gives the role the desks sign in as the rights a desk needs and no more:
// rows of the record tables read and written (no table made, altered,
// dropped or emptied at once), the administrator's row only through the
// server's functions. Run with the connection string of the role that owns
// the database, once the schema is made. Raises VError when the role is
// missing or is itself too mighty.
void serverGrantDeskRole(const QString &conninfo, const QString &deskRole);

// The longest a desk waits for the server in one exchange (connecting,
// a statement and its answer): a server that does not answer within it is
// asked to cancel, given a moment more, and then given up for lost, so no
// window waits on the server for ten seconds.
inline constexpr int kServerWaitMs = 5000;
inline constexpr int kServerCancelWaitMs = 1500;

// The schema version this program writes and reads.
inline constexpr int kServerSchemaVersion = 1;

// Backend::syncKeys moves a table's key identity past the largest key it
// holds (never back); any connection can do the same for every table with
// "SELECT velmoria_sync_keys()", or for one with velmoria_sync_keys('"T"').
}
