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
