/*
 * Builds the Field, Button, GridColumn, Navigator, CountPart and WriteStep values of the
 * registers' kind tables from compact C-string arguments, converting each string from UTF-8.
 * withSearch and inOrder then derive a kind's search and its write plan from its fields.
 */
#include "registers/build.h"

namespace registers {

QStringList navigatorHints(const char *refresh)
{
    QStringList h{QStringLiteral("第一条记录"), QStringLiteral("上一条记录"), QStringLiteral("下一条记录"),
                  QStringLiteral("最后一条记录")};
    // A refresh name adds the hint here and the Refresh button in navigator, so hints and buttons
    // stay one to one.
    if (refresh)
        h << QString::fromUtf8(refresh);
    return h;
}
}

namespace registers::build {

namespace {
// The column name carried by every DateAndInteger step, in inOrder and step alike.
const QString DateInteger = QStringLiteral("登记日期整数");
QString utf8(const char *s) { return QString::fromUtf8(s); }
}

Field list(const char *caption, const char *control, const char *column, QStringList items, const char *parameter)
{
    return {utf8(caption), utf8(control), Input::List, utf8(column), std::move(items), utf8(parameter)};
}

Field edit(const char *caption, const char *control, const char *column, const char *parameter)
{
    return {utf8(caption), utf8(control), Input::Edit, utf8(column), {}, utf8(parameter)};
}

Field other(Input input, const char *caption, const char *control, const char *column)
{
    return {utf8(caption), utf8(control), input, utf8(column), {}, {}};
}

Field wish(Field f)
{
    f.area = Area::Wishes;
    return f;
}

Field numberCriterion(const char *caption, const char *control, const char *column, const char *parameter)
{
    // The field gets an empty column; the real column goes only into term, and Match::WholeNumber
    // keeps it out of withSearch's pattern terms.
    Field f = edit(caption, control, "", parameter);
    f.match = Match::WholeNumber;
    f.term = numberTerm(utf8(column), utf8(parameter));
    return f;
}

SearchKind withSearch(SearchKind kind)
{
    std::vector<std::pair<QString, QString>> terms;
    for (const Field &f : kind.criteria)
        if (f.match == Match::Pattern)
            terms.emplace_back(f.column, f.parameter);
    kind.search = patternSearch(kind.query, terms);
    return kind;
}

Button button(const char *control, const char *caption) { return {utf8(control), utf8(caption)}; }

QVector<GridColumn> columns(std::initializer_list<std::pair<const char *, int>> cols)
{
    QVector<GridColumn> out;
    for (const auto &c : cols)
        out.push_back({utf8(c.first), utf8(c.first), c.second});
    return out;
}

Navigator navigator(const char *control, const char *refresh, bool hints)
{
    QList<DBNavigator::Button> buttons{DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last};
    if (refresh)
        buttons << DBNavigator::Refresh;
    return {utf8(control), buttons, hints ? navigatorHints(refresh) : QStringList()};
}

CountPart text(const char *label, const char *caption, int width)
{
    return {utf8(label), utf8(caption), CountRole::Text, width};
}

CountPart figure(const char *label, CountRole role, int width)
{
    // A figure's caption starts as "0".
    return {utf8(label), QStringLiteral("0"), role, width};
}

QVector<CountPart> searchCount(const char *countLabel)
{
    return {text("Label_gongzhaodao", "共找到：", 60), figure(countLabel, CountRole::Count, 50),
            text("Label_tiaojilu", "条记录", 60)};
}

QVector<WriteStep> inOrder(const QVector<Field> &fields, const QStringList &skip, const QStringList &always,
                           bool everyList)
{
    QVector<WriteStep> out;
    for (const Field &f : fields) {
        // Key fields are never written, whatever skip holds.
        if (skip.contains(f.control) || f.input == Input::Key)
            continue;
        if (f.input == Input::Date) {
            out.push_back({Write::DateAndInteger, f.control, f.column, DateInteger});
            continue;
        }
        // Only a List field that is not in always, with everyList unset, becomes TextIfChosen. A
        // district list not in always writes only when an item is chosen; an edit always writes.
        const bool whatever = f.input != Input::List || everyList || always.contains(f.control);
        out.push_back({whatever ? Write::Text : Write::TextIfChosen, f.control, f.column, {}});
    }
    return out;
}

WriteStep step(Write write, const char *control, const char *column)
{
    // Only a DateAndInteger step carries the integer column; every other step gets a null string.
    return {write, utf8(control), utf8(column), write == Write::DateAndInteger ? DateInteger : QString()};
}

QVector<Field> area(const QVector<Field> &fields, Area a)
{
    QVector<Field> out;
    for (const Field &f : fields)
        if (f.area == a)
            out << f;
    return out;
}
}
