/*
 * Copies a table's rows from one connection into another, whichever engine each is on. The source
 * is read with one select ordered by the first column and fed cell by cell into the target
 * engine's bulk row writer; once the writer finishes, the key identity is moved past the copied
 * keys. replaceRows empties the target first and announces the replacement after the copy. All of
 * it runs inside a transaction the caller already holds on the target.
 */
#include "data/transfer.h"
#include "data/sql_names.h"

#include "data/engine.h"
#include "data/schema.h"

#include <QStringList>

#include <vector>

namespace {
// Rows between two reports of the progress.
constexpr qint64 kProgressStep = 4096;
}

bool holdsTable(Connection &c, const TableDef &table)
{
    // Only a table marked later can be missing; any other is taken to be present without asking
    // the engine.
    return !table.later || c.engine().hasTable(QString::fromUtf8(table.name));
}

qint64 copyRows(Connection &from, Connection &to, const TableDef &table, const CopyProgress &progress)
{
    QStringList columns;
    for (const QString &c : table.columnNames())
        columns << quotedName(c);
    const QString name = QString::fromUtf8(table.name);
    // Columns are read in the definition's order, the same order given to the row writer, so read
    // cell c lands in written column c.
    Statement read(from, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(columns.join(QLatin1Char(',')), quotedName(name)));
    const std::unique_ptr<engine::RowWriter> write = to.engine().rowWriter(name, table.columnNames());
    const int n = int(columns.size());
    std::vector<engine::Cell> cells(static_cast<size_t>(n));
    qint64 rows = 0;
    while (read.step()) {
        for (int c = 0; c < n; ++c)
            cells[size_t(c)] = read.cell(c);
        write->write(cells.data());
        // Progress is reported at 4096, 8192, … rows; a table of 4000 rows reports nothing.
        if (++rows % kProgressStep == 0 && progress)
            progress(rows);
    }
    write->finish();
    // Rows keep their keys, so only a table with a key column needs its identity moved past them.
    if (!table.keyColumn().isEmpty())
        to.engine().syncKeys(name);
    return rows;
}

qint64 replaceRows(Connection &from, Connection &to, const TableDef &table, const CopyProgress &progress)
{
    const QString name = QString::fromUtf8(table.name);
    // Emptied even when the source lacks the table, so such a table ends up empty but is still
    // announced.
    to.engine().clearTable(name);
    const qint64 rows = holdsTable(from, table) ? copyRows(from, to, table, progress) : 0;
    to.engine().announceReplaced(name);
    return rows;
}

qint64 rowCount(Connection &c, const QString &table)
{
    Statement st(c, QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(table)));
    // A failed step yields 0.
    return st.step() ? st.integer(0) : 0;
}
