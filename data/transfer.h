#pragma once
// Rows moved between two connections, whatever engine each is on: the
// server's backup into a file, a file restored onto the server, the
// administrators brought to a server the first time.
#include <QString>

class Connection;
struct TableDef;

// Copies every row of `table` from `from` into `to`, keys and all, inside
// the transaction the caller holds on `to`. Returns the rows copied.
qint64 copyRows(Connection &from, Connection &to, const TableDef &table);

// The rows of a table.
qint64 rowCount(Connection &c, const QString &table);
