#pragma once
// The history window of one record (修改记录): every change kept for it,
// newest first, and the way to put one earlier value back through the
// register's shared query (a modification like any other).
#include "ui/window.h"

#include <QVariant>

class Query;
class QLabel;
class QPushButton;
class QTableWidget;
struct TableDef;

class HistoryWindow : public FormWindow {
    Q_OBJECT
public:
    HistoryWindow(QWidget *owner, Query *query);

    // Shows the history of the query's current record.
    void showRecord();
    // Reads the history of the record shown again.
    void reload();
    // Puts the chosen row's earlier value back into the record.
    void putBackClick();

    QLabel *label_record;
    QTableWidget *grid_history;
    QPushButton *button_put_back;
    QPushButton *button_close;

private:
    Query *m_query;
    const TableDef *m_table = nullptr;
    QVariant m_key;
};
