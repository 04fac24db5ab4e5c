#pragma once
// A read-only list of rows chosen whole, one at a time, with the given
// column titles (the recycle bin's and the history's lists).
#include <QStringList>

class QTableWidget;

QTableWidget *readOnlyList(const QString &objectName, const QStringList &titles);

// Fits each column but the last to its texts; the last takes the rest of
// the width.
void fitColumns(QTableWidget *list);
