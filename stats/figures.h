#pragma once
// The agency's figures for a period, each computed by the engine as an
// aggregate query (on the file and on a server alike): registrations per
// month, houses by district and category (free and taken), rents (brought
// to 元/月 as the matching brings them) and prices by district with their
// quartiles, deals and commission per month, and by district the clients
// no free house fits and the houses no free client wants. Every figure
// also names the records behind it, as the query that narrows the
// register's browse window to them.
#include "daily/store.h"
#include "data/query.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class Connection;

namespace stats {

using daily::Subject;
using matching::Pair;

// A period of days, both ends included.
struct Period {
    QDate from, to;
    bool operator==(const Period &) const = default;
};
enum class PeriodChoice { ThisMonth, LastMonth, ThisYear, Chosen };
// "本月", "上月", "本年", "自选日期".
QStringList periodChoiceNames();
// The period a choice means on `today`; a chosen one runs from `from` to
// `to` (swapped when given the wrong way round).
Period periodOf(PeriodChoice choice, const QDate &today, const QDate &from = {}, const QDate &to = {});

enum class View { Registrations, Houses, Amounts, Deals, Unfitted };
inline constexpr View AllViews[] = {View::Registrations, View::Houses, View::Amounts, View::Deals, View::Unfitted};
// The view's name on its tab and its print-out ("登记趋势", ...).
QString viewName(View v);

// What a view shows beside the period: the pair of registers (the houses,
// rents and prices views show one pair at a time) and, for the houses, one
// category or every one (empty).
struct Options {
    Pair pair = Pair::Rent;
    QString category;
};

// A table of figures: a label column, then columns of numbers; the last row
// is the total where the view has one.
struct Table {
    QStringList titles;   // the label column's title first
    struct Row {
        QString label;
        QList<double> values;
    };
    QList<Row> rows;
    bool hasTotal = false;
    // The cells as shown: the label, then the numbers (money with two
    // decimals where it has cents, counts whole).
    QString text(int row, int column) const;
    int columnCount() const { return int(titles.size()); }
    // The rows a chart shows: every row but the total.
    int chartRows() const { return int(rows.size()) - (hasTotal ? 1 : 0); }
};

// The statement of one aggregate with its parameters, marked "$n" in the
// order of `params`.
struct Aggregate {
    QString sql;
    Query::Params params;
};

class AmountScale;

// One reading of the figures from the engine: a refresh of every view is
// one reading, so what several views share (the amounts the rent and price
// labels stand for) is read once. It notes every statement it runs, in
// order: the bare queries a benchmark measures the window against.
class Reading {
public:
    explicit Reading(Connection &c);
    ~Reading();
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
    Connection &connection() const { return m_connection; }
    const AmountScale &scale(Pair p);
    const QList<Aggregate> &statements() const { return m_statements; }
    void ran(const Aggregate &a) { m_statements << a; }

private:
    Connection &m_connection;
    std::map<Pair, std::unique_ptr<AmountScale>> m_scales;
    QList<Aggregate> m_statements;
};

// The figures of a view, read from the engine now.
Table figures(Reading &r, View v, const Period &p, const Options &o = {});
Table figures(Connection &c, View v, const Period &p, const Options &o = {});

// The records behind one figure: the register whose browse window shows
// them and the condition on its rows that narrows it (as its search does),
// its parameters marked "$n" in the order of `params`.
struct Records {
    Subject subject = Subject::Rental;
    QString condition;
    Query::Params params;
};
// The names of parameters, in the order of their numbers.
QStringList parameterNames(const Query::Params &params);
// The records behind the figure in `row` and number column `column`
// (counted from 0 after the label) of the view's table; false where the
// figure stands for no records of a register (a total, a quartile's value).
bool recordsBehind(Connection &c, View v, const Period &p, const Options &o, const Table &t, int row, int column,
                   Records *out);

// The value a rent or price label stands for (a rent in 元/月): a plain
// number itself, a range its middle, "…以上" its lower end, "…以下" half of
// it; false where the matching cannot read the label (or the rent's unit).
bool typicalAmount(Pair pair, const QString &value, const QString &unit, double *out);
// The value at fraction `q` (0 to 1) of values given with their counts in
// ascending order, interpolated between the two nearest as PostgreSQL's
// percentile_cont does.
double quantile(const QList<QPair<double, qint64>> &ascending, double q);
}
