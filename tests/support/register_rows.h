#pragma once
// Reading a register through the record layer in the tests: the whole
// register in key order, and the cursor put on the row of a key.
#include "data/history.h"
#include "data/query.h"
#include "data/schema.h"
#include "data/selection.h"

#include <QtTest>

// The whole register, read in the order of its key.
inline Selection wholeInKeyOrder(const TableDef &t)
{
    Selection s = Selection::of(QString::fromUtf8(t.name), t.keyColumn());
    s.order = QStringList{t.keyColumn()};
    return s;
}

// Puts the cursor of a query over a register on the row holding `key`.
inline void moveToKey(Query &q, qint64 key)
{
    const int k = q.columnIndex(history::registerOf(q.tableName())->keyColumn());
    for (int row = 0; row < q.rowCount(); ++row)
        if (q.value(row, k).toLongLong() == key) {
            q.moveTo(row);
            return;
        }
    QFAIL("no row with the key");
}
