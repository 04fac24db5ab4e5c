#pragma once
// Rows moved between two connections, whatever engine each is on: the
// server's backup into a file, a file restored onto the server, the
// administrators brought to a server the first time.
#include <QString>

#include <functional>

class Connection;
struct TableDef;

// Told now and then how many rows of the table were copied so far.
using CopyProgress = std::function<void(qint64 rows)>;

// Copies every row of `table` from `from` into `to`, keys and all, inside
// the transaction the caller holds on `to`, in bulk (on a server, one COPY).
// Returns the rows copied.
qint64 copyRows(Connection &from, Connection &to, const TableDef &table, const CopyProgress &progress = {});

// Replaces every row of `table` on `to` by the rows `from` holds, inside
// the transaction the caller holds on `to`: a table that `from` lacks (a
// table that came after the file was made) is left empty. The other desks
// are told once that the table was replaced. Returns the rows copied.
qint64 replaceRows(Connection &from, Connection &to, const TableDef &table, const CopyProgress &progress = {});

// Whether the database of `c` holds the table: every table on a server is
// made with its schema, a file may have been made before a later one.
bool holdsTable(Connection &c, const TableDef &table);

// The rows of a table.
qint64 rowCount(Connection &c, const QString &table);
