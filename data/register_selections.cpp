/*
 * Maps each of the four data-module queries, given as member pointers, to its table and key
 * column, and builds selections from that pair: the whole register, a lookup of one record by key
 * against the parameter "num", and a pattern search that adds one "like" term per column and
 * parameter.
 */
#include "data/register_selections.h"
#include "data/dm.h"
#include "platform/error.h"

namespace registers {
namespace {
struct RegisterTable {
    Query *TDM::*query;
    const char *table;
    const char *key;
    bool spacedLookup;   // the lookup's text has a space before its "="
};

const RegisterTable kRegisters[] = {
    {&TDM::Query_chuzufang, "出租房信息表", "出租房号", true},
    {&TDM::Query_chushoufang, "出售房信息表", "出购房号", true},
    {&TDM::Query_qiouzuren, "求租人信息表", "求租人号", false},
    {&TDM::Query_qiougouren, "求购人信息表", "求购人号", false},
};

// Walks the four entries in turn; a query pointer not among them raises an error instead of
// returning an entry.
const RegisterTable &registerOf(Query *TDM::*query)
{
    for (const RegisterTable &r : kRegisters)
        if (r.query == query)
            return r;
    raiseError(QStringLiteral("No register has this query"));
}
}

Selection wholeRegister(Query *TDM::*query)
{
    const RegisterTable &r = registerOf(query);
    return Selection::of(QString::fromUtf8(r.table), QString::fromUtf8(r.key));
}

Selection recordLookup(Query *TDM::*query)
{
    const RegisterTable &r = registerOf(query);
    return Selection::byKey(QString::fromUtf8(r.table), QString::fromUtf8(r.key), QStringLiteral("num"), r.spacedLookup);
}

Selection patternSearch(Query *TDM::*query, const std::vector<std::pair<QString, QString>> &columnsAndParameters)
{
    // Starts from the whole register's selection, so the terms narrow the same table and key; an
    // empty list gives back the whole register unchanged.
    Selection s = wholeRegister(query);
    for (const auto &[column, parameter] : columnsAndParameters)
        s.terms << Selection::Term{column, Selection::Compare::Like, parameter, false};
    return s;
}

Selection::Term numberTerm(const QString &column, const QString &parameter)
{
    return {column, Selection::Compare::Equal, parameter, true};
}
}
