#pragma once
// The emptying of whole tables behind their shared queries. For each table
// the query is given the table's whole-table selection (which closes it, so every
// screen bound to it lets go of the old selection), the table's rows are
// deleted in key order in bounded transactions, each committed on its own,
// the rows of other tables that pointed at them (matching's marks) are
// deleted, and the query is then opened again: it holds the whole table, now empty,
// and every bound screen shows that. The caller runs the pass step by step
// and shows the progress between steps.
#include "data/selection.h"

#include <QString>

#include <utility>
#include <vector>

class Query;

class EmptyingPass {
public:
    struct Table {
        Table(Query *query, Selection whole) : query(query), whole(std::move(whole)) {}
        Query *query;
        Selection whole;   // the whole table
    };
    explicit EmptyingPass(std::vector<Table> tables);

    // Fixes the rows per transaction (otherwise each transaction is sized
    // to take about a fifth of a second).
    void setTransactionRows(int rows);

    // One step: counting the records at the start, or one transaction of
    // deletions (the last of a table also opens its query again). False once
    // every table is empty. An error of the engine is raised after the
    // query of the table at hand has been opened again on what is left;
    // what was committed before stays deleted, and the pass can go on.
    bool step();
    bool finished() const { return m_finished; }

    // Records deleted so far, and the records of the tables at the start;
    // -1 before the first step.
    qint64 deleted() const { return m_deleted; }
    qint64 total() const { return m_total; }

private:
    void reopen(Table &t);

    std::vector<Table> m_tables;
    size_t m_current = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_fixed = false;
    int m_rows = 5000;
    qint64 m_deleted = 0;
    qint64 m_total = -1;
};
