#pragma once
// What a query selects, held as a description instead of SQL text: the
// table, its key column, the filter terms (a column compared with a named
// parameter, all of them to hold) and the order. A query made from a
// selection knows its table, its key and whether it takes the whole table
// from it; each engine writes its own SQL from it (Backend::selectSql), the
// embedded engine exactly the texts the screens have always run.
#include <QString>
#include <QStringList>
#include <QVector>

struct Selection {
    enum class Compare { Like, Equal };
    struct Term {
        QString column;
        Compare compare = Compare::Equal;
        QString parameter;   // without its colon
        // The screens' texts write some equalities with a space before the
        // "=" and some without; the embedded text keeps each as it was.
        bool spaced = false;
        bool operator==(const Term &) const = default;
    };

    QString table;
    QString key;            // the key column (empty: the engine's key of the table)
    QVector<Term> terms;    // every term must hold
    QStringList order;      // columns the rows are read in (empty: the engine's order)

    bool isValid() const { return !table.isEmpty(); }
    bool wholeTable() const { return terms.isEmpty(); }
    // The same selection with one more term.
    Selection with(const Term &term) const;
    QStringList parameterNames() const;
    bool operator==(const Selection &) const = default;

    // The whole table.
    static Selection of(const QString &table, const QString &key);
    // The one row whose key equals the parameter.
    static Selection byKey(const QString &table, const QString &key, const QString &parameter, bool spaced);
};

// The text the embedded engine runs for a selection: "select * from T",
// then " where " and the terms joined by " and " ("C like:p", "C=:p" or
// "C =:p"), then " order by " and the columns.
QString embeddedSelectSql(const Selection &selection);
