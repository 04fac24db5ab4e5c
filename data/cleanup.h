#pragma once
// The emptying of whole tables through their shared queries: each query is
// re-queried with its table's SQL, so that it holds the whole table whatever
// selection a screen had set, and its rows are then deleted from the first
// on in bounded transactions, each committed on its own. Every screen bound
// to a query follows the removals through the query's signals. The caller
// runs the pass step by step and shows the progress between steps.
#include <QElapsedTimer>
#include <QString>

#include <vector>

class Query;

class EmptyingPass {
public:
    struct Table {
        Query *query;
        QString sql;   // the table's whole-table SQL
    };
    explicit EmptyingPass(std::vector<Table> tables);

    // Fixes the rows per transaction (otherwise each transaction is sized
    // to take about a tenth of a second).
    void setTransactionRows(int rows);

    // One step: counting the rows at the start, re-querying a table, or one
    // transaction of deletions. False once every table is empty. An error
    // of the engine is raised; what was committed before it stays deleted
    // and the pass can go on from there.
    bool step();
    bool finished() const { return m_finished; }

    // Records deleted so far and the records of the tables at the start
    // (corrected by each re-query); -1 before the first step.
    qint64 deleted() const { return m_deleted; }
    qint64 total() const { return m_total; }

private:
    std::vector<Table> m_tables;
    std::vector<qint64> m_counted;
    size_t m_current = 0;
    bool m_started = false;
    bool m_requeried = false;
    bool m_finished = false;
    bool m_fixed = false;
    int m_rows = 2000;
    qint64 m_deleted = 0;
    qint64 m_total = -1;
};
