#pragma once
// What a register screen is made of, as data: the window, its query and
// the other side's, the controls with their captions, list items and
// columns, the order in which a submit writes them, the grid, the navigator,
// the count line, the buttons and the messages. The four screens of every
// register (houses for rent and for sale, rent-seekers and buyers) are built
// from such tables only; each register's folder holds its own.
#include "data/dm.h"
#include "data/register_selections.h"
#include "ui/dbcontrols.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace registers {

enum class Input { List, Edit, Date, Memo, Key };

// Where an input stands: in the screen's main area, or in the group box of
// the client's wishes.
enum class Area { Main, Wishes };

// How a search criterion matches: its text as a part of the column's
// ("%" + text + "%"), or a whole number equal to the column.
enum class Match { Pattern, WholeNumber };

// One labelled input of a screen. Inputs are placed in two columns, in the
// order given; an input without caption stands right of the one before it;
// a memo takes a full-width row of its own.
struct Field {
    QString caption;
    QString control;
    Input input;
    QString column;
    QStringList items;   // lists: the items after the first (empty or "不限") one
    QString parameter;   // search criteria: the SQL parameter
    Area area = Area::Main;
    Match match = Match::Pattern;
    Selection::Term term;   // WholeNumber criteria: the term added to the search
};

// How the inputs of a form are placed: in two or three columns, with the
// memos so high; the detail window's navigator and buttons in two rows at
// the foot, or in one.
struct Layout {
    int columns;
    int memoHeight;
    int wishesMemoHeight;
    bool footInOneRow;
};

// How one step of a submit writes its column.
enum class Write {
    Text,              // the control's text, also when empty
    TextIfChosen,      // the list's text, only when an item is chosen
    DateAndInteger,    // the picker's date, then the registration-date integer of it
    Zero,              // the number 0 (nobody taken yet)
    BoxOrZero,         // an empty box is first set to show "0"; then the box's text
    ZeroIfBoxEmpty,    // 0 when the box is empty; otherwise nothing (the bound box wrote it)
};

// One step of a submit, in the order the steps run.
struct WriteStep {
    Write write;
    QString control;   // the control the value comes from (none for Zero)
    QString column;    // the column written
    QString integerColumn;   // DateAndInteger: the registration-date integer's column
};

struct Button {
    QString control;
    QString caption;
};

// One label of a count line, left to right.
enum class CountRole { Text, Count, Untaken };
struct CountPart {
    QString label;
    QString text;   // the initial text ("0" for the figures)
    CountRole role;
    int width;
};

struct Navigator {
    QString control;
    QList<DBNavigator::Button> buttons;
    QStringList hints;
};

struct BrowseKind {
    QString objectName, caption;
    QSize size;
    QString strip;   // the program's picture down the left side
    Query *TDM::*query;
    DataSource *TDM::*source;
    QString crossReference;
    Selection whole;
    // The lookup of the other side: the query it narrows to one record, the
    // selection doing it (its one term's parameter takes the number), the
    // window it shows and the box holding the number.
    Query *TDM::*otherQuery;
    Selection lookupSelection;
    QString otherWindow, lookupBox;
    QString registrationWindow, detailWindow, searchWindow;
    QString timer;
    int interval;
    QVector<Field> boxes;   // read-only current-record edits
    bool labelsAbove;       // each box's caption above it, not beside it
    QVector<GridColumn> grid;
    Navigator navigator;
    QVector<CountPart> countLine;
    QString groupCaption;
    Button registerButton, details, lookup, search, viewAll;
    bool viewAllAboveGrid;
};

struct RegistrationKind {
    QString objectName, caption;
    QSize size;
    QString strip;
    Query *TDM::*query;
    QString successMessage;
    QVector<Field> inputs;
    QVector<WriteStep> writes;
    Layout layout;
    QString wishesCaption;   // the group box of the wishes inputs
    QString groupCaption;
    Button submit, close;
    bool memoScrollBar;
    // After the refresh, a new record that the query's selection (a search,
    // a lookup) does not take in leaves the grids, as a re-run selection
    // would leave it out; the whole table takes every record.
    bool keepsToSelection = false;
};

struct DetailKind {
    QString objectName, caption;
    QSize size;
    QString strip;
    Query *TDM::*query;
    DataSource *TDM::*source;
    QVector<Field> fields;   // the key box first; the rest in the order they unlock
    QVector<WriteStep> writes;
    Layout layout;
    QString wishesCaption;
    Navigator navigator;
    QString groupCaption;
    Button start, submit, remove, close;
    QString successMessage;
    // The button in the foot that opens the matching window of the record,
    // and that window.
    Button match = {};
    QString matchWindow = {};
};

struct SearchKind {
    QString objectName, caption;
    QSize size;
    QString strip;
    Query *TDM::*query;
    DataSource *TDM::*source;
    // The pattern criteria's terms, in the order of the criteria; a
    // whole-number criterion that holds something adds its own term.
    Selection search;
    QVector<Field> criteria;   // bound in this order
    int criteriaColumns;
    QVector<CountPart> countLine;
    QVector<GridColumn> grid;
    Navigator navigator;
    QString groupCaption;
    Button start, view, remove, close;
    QString detailWindow;
    QStringList hintControls;   // the two-line hint in the button group
    bool hintAsStaticText;
};

// The navigator hints of every register: first, prior, next, last and,
// when given, the refresh button's.
QStringList navigatorHints(const char *refresh);
}
