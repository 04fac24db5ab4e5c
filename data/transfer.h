#pragma once
// Rows moved between two connections, whatever engine each is on: the
// server's backup into a file, a file restored onto the server, the
// administrators brought to a server the first time.
#include <QString>

class Connection;
struct TableDef;

// Copies every row of `table` from `from` into `to`, keys and all, inside
// the transaction the caller holds on `to`, in bulk (on a server, one COPY).
// Returns the rows copied.
qint64 copyRows(Connection &from, Connection &to, const TableDef &table);

// Replaces every row of `table` on `to` by the rows `from` holds, inside
// the transaction the caller holds on `to`: a table that `from` lacks (a
// table that came after the file was made) is left empty. The other desks
// are told once that the table was replaced. Returns the rows copied.
qint64 replaceRows(Connection &from, Connection &to, const TableDef &table);

// The rows of a table.
qint64 rowCount(Connection &c, const QString &table);
