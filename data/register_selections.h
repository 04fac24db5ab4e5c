#pragma once
// The four registers as selections: the whole register a table query of the
// data module reads, the lookup narrowing it to the one record whose number
// is the parameter "num", and a search of it by pattern criteria. The texts
// they give are those the screens have always run.
#include "data/selection.h"

#include <QString>
#include <utility>
#include <vector>

class Query;
class TDM;

namespace registers {

Selection wholeRegister(Query *TDM::*query);
Selection recordLookup(Query *TDM::*query);
// The whole register narrowed by one "like" term for each (column, parameter),
// in that order.
Selection patternSearch(Query *TDM::*query, const std::vector<std::pair<QString, QString>> &columnsAndParameters);
// The equality term a whole-number criterion adds to a search.
Selection::Term numberTerm(const QString &column, const QString &parameter);
}
