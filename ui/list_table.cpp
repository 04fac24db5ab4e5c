/*
 * Builds tables used as read-only, one-row-at-a-time lists and fits their columns. readOnlyList
 * returns a table with no rows and no parent, so the caller places it and fills it, then calls
 * fitColumns.
 */
#include "ui/list_table.h"

#include <QHeaderView>
#include <QTableWidget>

QTableWidget *readOnlyList(const QString &objectName, const QStringList &titles)
{
    auto *t = new QTableWidget(0, int(titles.size()));
    t->setObjectName(objectName);
    t->setHorizontalHeaderLabels(titles);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    return t;
}

void fitColumns(QTableWidget *list)
{
    // Fitting the last column too would undo its stretch.
    for (int c = 0; c + 1 < list->columnCount(); ++c)
        list->resizeColumnToContents(c);
}
