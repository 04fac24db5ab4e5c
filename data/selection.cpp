/*
 * Builds selections by copying them with one more term, collects their parameter names, and writes
 * the embedded engine's select text from a selection.
 */
#include "data/selection.h"

Selection Selection::with(const Term &term) const
{
    Selection s = *this;
    s.terms << term;
    return s;
}

QStringList Selection::parameterNames() const
{
    QStringList names;
    // A parameter shared by several terms is listed once, compared without case, at its first
    // place: terms on p, P and q give "p, q".
    for (const Term &t : terms)
        if (!names.contains(t.parameter, Qt::CaseInsensitive))
            names << t.parameter;
    return names;
}

Selection Selection::of(const QString &table, const QString &key)
{
    Selection s;
    s.table = table;
    s.key = key;
    return s;
}

Selection Selection::byKey(const QString &table, const QString &key, const QString &parameter, bool spaced)
{
    return of(table, key).with({key, Compare::Equal, parameter, spaced});
}

QString embeddedSelectSql(const Selection &s)
{
    QString sql = QStringLiteral("select * from ") + s.table;
    QStringList terms;
    for (const Selection::Term &t : s.terms) {
        // A like term ignores `spaced`: it is always written " like:".
        const QLatin1String op = t.compare == Selection::Compare::Like ? QLatin1String(" like:")
                                 : t.spaced                            ? QLatin1String(" =:")
                                                                       : QLatin1String("=:");
        terms << t.column + op + t.parameter;
    }
    // With no terms there is no where clause, so a selection from of() reads the whole table.
    if (!terms.isEmpty())
        sql += QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
    if (!s.order.isEmpty())
        sql += QStringLiteral(" order by ") + s.order.join(QStringLiteral(", "));
    return sql;
}
