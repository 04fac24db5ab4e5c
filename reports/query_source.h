#pragma once
// A table query as the report engine reads it: its rows and named columns,
// each value in the column's display form.
#include "data/query.h"
#include "reportengine/report.h"

class QuerySource : public rpt::DataSource {
public:
    explicit QuerySource(const Query &query) : m_query(query) {}
    int rowCount() const override { return m_query.isOpen() ? m_query.rowCount() : 0; }
    int columnIndex(const QString &name) const override { return m_query.columnIndex(name); }
    QString text(int row, int column) const override { return m_query.displayText(row, column); }

private:
    const Query &m_query;
};
