#include "data/transfer.h"

#include "data/engine.h"
#include "data/schema.h"

#include <QStringList>

namespace {
QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QVariant valueOf(const engine::Cell &c)
{
    switch (c.kind) {
    case engine::Cell::Integer: return QVariant(qlonglong(c.integer));
    case engine::Cell::Real: return QVariant(c.real);
    case engine::Cell::Text: return QVariant(QString::fromUtf8(c.text, c.size));
    default: return QVariant();
    }
}
}

qint64 copyRows(Connection &from, Connection &to, const TableDef &table)
{
    QStringList columns, marks;
    for (const QString &c : table.columnNames()) {
        columns << quoted(c);
        marks << QStringLiteral("?");
    }
    const QString name = quoted(QString::fromUtf8(table.name));
    const QString list = columns.join(QLatin1Char(','));
    Statement read(from, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(list, name));
    Statement write(to, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, list, marks.join(QLatin1Char(','))));
    const int n = int(columns.size());
    qint64 rows = 0;
    while (read.step()) {
        write.reset();
        for (int c = 0; c < n; ++c)
            write.bind(c + 1, valueOf(read.cell(c)));
        write.step();
        ++rows;
    }
    to.engine().syncKeys(QString::fromUtf8(table.name));
    return rows;
}

qint64 rowCount(Connection &c, const QString &table)
{
    Statement st(c, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(table)));
    return st.step() ? st.integer(0) : 0;
}
