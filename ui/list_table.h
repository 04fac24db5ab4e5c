#pragma once
// A read-only list of rows chosen whole, one at a time, with the given
// column titles (the recycle bin's and the history's lists).
#include <QStringList>

class QTableWidget;

QTableWidget *readOnlyList(const QString &objectName, const QStringList &titles);
