#pragma once
// Helpers that the registers' kind tables are written with: fields,
// buttons, grid columns, navigators, count lines and the steps of a write
// plan.
#include "registers/kinds.h"

#include <initializer_list>
#include <utility>

namespace registers::build {

Field list(const char *caption, const char *control, const char *column, QStringList items,
           const char *parameter = "");
Field edit(const char *caption, const char *control, const char *column, const char *parameter = "");
Field other(Input input, const char *caption, const char *control, const char *column);
// The same field placed in the wishes group.
Field wish(Field f);
// A search criterion that finds the records whose column equals the whole
// number typed (nothing typed: no condition): its term is added to the
// search when a number is typed.
Field numberCriterion(const char *caption, const char *control, const char *column, const char *parameter);
// The search kind with its selection: the register of its query narrowed
// by one "like" term for each pattern criterion, in the criteria's order.
SearchKind withSearch(SearchKind kind);

Button button(const char *control, const char *caption);
// Grid columns titled with their column names; widths in pixels.
QVector<GridColumn> columns(std::initializer_list<std::pair<const char *, int>> cols);
// A navigator with first, prior, next, last and, when `refresh` is given,
// refresh; with the hints when `hints` is set.
Navigator navigator(const char *control, const char *refresh, bool hints = true);

CountPart text(const char *label, const char *caption, int width);
CountPart figure(const char *label, CountRole role, int width);
// A search window's count line: "共找到：" N "条记录".
QVector<CountPart> searchCount(const char *countLabel);

// The steps writing `fields` in their order: edits and memos as they are,
// lists only when an item is chosen unless named in `always` (or
// `everyList`), a date with its registration-date integer. The key and the
// controls in `skip` are left out.
QVector<WriteStep> inOrder(const QVector<Field> &fields, const QStringList &skip = {},
                           const QStringList &always = {}, bool everyList = false);
WriteStep step(Write write, const char *control, const char *column);
// The fields of `fields` in the given area.
QVector<Field> area(const QVector<Field> &fields, Area a);
}
