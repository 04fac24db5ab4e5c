/*
 * Builds the listing screens from the kind tables and runs their actions. Each constructor lays
 * out its controls in computed rectangles and binds the data-aware ones to the kind's data source.
 * The slots then act on the kind's query. The browse, detail and search screens of one listing
 * reach that query and source through the same members, so a search also filters the browse grid,
 * and the detail screen shows whichever row the others made current. The detail screen keeps a
 * view mode and a modification mode. startModification must put the query into edit before
 * submitModification writes and posts.
 */
#include "listings/listing_screens.h"

#include "data/schema.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "ui/art.h"
#include "ui/record_actions.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

// The picture strip of a listing screen: the program's picture of its kind
// (a house with a key for rent, a tower for sale).
static QString listingStrip(Query *TDM::*query)
{
    initArtResources();
    // The picture is chosen by comparing the query member with the rental one, so any other query
    // gets the sale strip. The kinds' own strip text is not consulted here.
    return query == &TDM::Query_chuzufang ? QStringLiteral(":/art/strip_1.jpg") : QStringLiteral(":/art/strip_2.jpg");
}

namespace listing {

namespace {
// Every control starts 12 pixels right of the picture strip.
const int Left = ScreenWindow::StripWidth + 12;
const int RowHeight = 32;
// Rows are 32 pixels apart and boxes 24 high, leaving 8 pixels between rows.
const int BoxHeight = 24;

// A caption-less input keeps an empty label rectangle, and the callers add no label for it.
struct Place {
    QRect label, control;
};

// Places the inputs in two columns from `top`, one row every RowHeight
// pixels, each caption right-aligned beside its box. An input without a
// caption shares the box cell of the one before it, to its right; the memo
// takes a full-width row of its own.
QVector<Place> arrange(const QVector<Field> &fields, int width, int top, int labelWidth, int memoHeight)
{
    // One place per field, at the same index, so callers walk fields and places together.
    QVector<Place> out(fields.size());
    const int gap = 14;
    // Each column gets half the width left after the 14-pixel gap; for example, a width of 434
    // gives columns of 210.
    const int columnWidth = (width - gap) / 2;
    // Counts the cells used so far. Even slots fall in the left column and odd slots in the right,
    // and slot / 2 is the row.
    int slot = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        if (f.input == Input::Memo) {
            // A memo starts on the next whole row, because (slot + 1) / 2 rounds up. After 11
            // cells it goes on row 6, even though the right cell of row 5 is still free.
            const int y = top + ((slot + 1) / 2) * RowHeight;
            out[i].label = QRect(Left, y, labelWidth, BoxHeight);
            out[i].control = QRect(Left + labelWidth + 4, y, width - labelWidth - 4, memoHeight);
            // Moves past the memo's rows, its height rounded up to whole rows. After 12 cells, a
            // 112-pixel memo takes ceil(112 / 32) = 4 rows, so slot becomes 12 + 8 = 20.
            slot = ((slot + 1) / 2) * 2 + 2 * ((memoHeight + RowHeight - 1) / RowHeight);
            continue;
        }
        // Splits the previous box, giving it 55% and this one the rest less a 4-pixel gap; this
        // field takes no slot. For example, a 200-pixel box becomes 110 pixels, plus an 86-pixel
        // box starting 114 pixels along. A caption-less first field is placed like any other.
        if (f.caption.isEmpty() && i > 0) {
            QRect &before = out[i - 1].control;
            const int first = before.width() * 11 / 20;
            out[i].control = QRect(before.x() + first + 4, before.y(), before.width() - first - 4, BoxHeight);
            before.setWidth(first);
            continue;
        }
        const int x = Left + (slot % 2) * (columnWidth + gap);
        const int y = top + (slot / 2) * RowHeight;
        out[i].label = QRect(x, y, labelWidth, BoxHeight);
        // The box fills the rest of its column after the caption and a 4-pixel gap.
        out[i].control = QRect(x + labelWidth + 4, y, columnWidth - labelWidth - 4, BoxHeight);
        ++slot;
    }
    return out;
}

// Lists show this entry first: an empty one on the registration and search screens, "不限" on the
// detail screen.
QStringList withFirst(const QString &first, const QStringList &items)
{
    QStringList all{first};
    all << items;
    return all;
}

// Does nothing when no window carries the name.
void showNamed(const QString &name)
{
    if (FormWindow *w = FormWindow::find(name))
        w->showWindow();
}

// Returns the same label so it can be set up inline.
QLabel *captionLabel(QLabel *l)
{
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// Any input that is neither a list nor a memo is read as a line edit. Callers deal with Date
// inputs before calling this.
QString inputText(const ScreenWindow *w, const Field &f)
{
    if (f.input == Input::List)
        return w->control<QComboBox>(f.control)->currentText();
    if (f.input == Input::Memo)
        return w->control<QPlainTextEdit>(f.control)->toPlainText();
    return w->control<QLineEdit>(f.control)->text();
}

QComboBox *fixedList(QComboBox *box, const QStringList &items)
{
    box->setEditable(false);
    box->addItems(items);
    // No item is current until the user picks one, so currentText() is empty both for an unpicked
    // list and for the blank first item.
    box->setCurrentIndex(-1);
    box->setMaxVisibleItems(12);
    return box;
}
}

// --- browse ------------------------------------------------------------------------------

BrowseScreen::BrowseScreen(QWidget *owner, const BrowseKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, listingStrip(kind.query)), m_kind(kind),
      m_query(DM->*kind.query), m_clientQuery(DM->*kind.clientQuery)
{
    DataSource *source = DM->*kind.source;
    // The room right of the strip, less a 10-pixel margin. The grid gets all but 170 pixels of it,
    // and the operations column takes the 160 at the right.
    const int width = kind.size.width() - Left - 10;

    auto *grid = place(new DBGrid, this, QStringLiteral("DBGrid1"), QRect(Left, 10, width - 170, 236));
    grid->bind(source);
    grid->setColumns(kind.grid);

    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), QStringLiteral("数据操作"),
                                QRect(Left + width - 160, 4, 160, 190));
    // The four buttons sit 40 pixels apart, at 26, 66, 106 and 146, inside the 190-pixel group.
    const QList<Button> groupButtons{kind.registerButton, kind.details, kind.lookup, kind.search};
    for (int i = 0; i < groupButtons.size(); ++i)
        addButton(group, groupButtons[i].control, groupButtons[i].caption, QRect(12, 26 + i * 40, 136, 30));

    // The current record, in two columns under the grid.
    const int boxLeft[2] = {Left, Left + (width - 170) / 2 + 6};
    // Record boxes alternate left and right under the grid, which ends at 246, one row for every
    // two boxes. Each box sits 78 pixels right of its 74-pixel caption.
    const int boxWidth = (width - 170) / 2 - 6;
    for (int i = 0; i < kind.boxes.size(); ++i) {
        const Field &f = kind.boxes[i];
        const int x = boxLeft[i % 2], y = 256 + (i / 2) * RowHeight;
        addLabel(this, QStringLiteral("Label_") + f.control, f.caption, QRect(x, y, 74, BoxHeight));
        auto *box = place(new DBEdit, this, f.control, QRect(x + 78, y, boxWidth - 78, BoxHeight));
        box->bind(source, f.column);
        // The browse screen only shows the current record.
        box->setReadOnly(true);
    }

    // The navigator sits between the group, which ends at 194, and the view-all button at 248.
    auto *nav = place(new DBNavigator, this, QStringLiteral("DBNavigator1"), QRect(Left + width - 160, 210, 160, 28));
    nav->bind(source);
    nav->setButtons({DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
                     DBNavigator::Refresh},
                    kind.navigatorHints);
    addButton(this, kind.viewAll.control, kind.viewAll.caption, QRect(Left + width - 160, 248, 160, 30));

    // The count line.
    const int y = kind.size.height() - 36;
    int x = Left;
    // Lays the count labels end to end along the bottom edge, advancing x by each label's width.
    auto line = [&](const QString &name, const QString &text, int w) {
        QLabel *l = captionLabel(addLabel(this, name, text, QRect(x, y, w, 22)));
        x += w;
        return l;
    };
    line(QStringLiteral("Label_gongyou"), QStringLiteral("当前共有："), 72);
    QLabel *count = line(kind.countLabel, QStringLiteral("0"), 54);
    line(QStringLiteral("Label_danwei"), kind.countSuffix, 70);
    QLabel *untaken = line(kind.untakenLabel, QStringLiteral("0"), 54);
    line(QStringLiteral("Label_kongxianwenzi"), QStringLiteral("个空闲"), 60);
    // Only the two figures are right-aligned and styled; the text parts keep captionLabel's left
    // alignment.
    for (QLabel *l : {count, untaken}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold; padding-right: 4px;"));
    }

    // The timer is created, named and started here with the kind's interval. CountDisplay is
    // handed the query, both figure labels and the kind's cross-reference column.
    m_timer = new QTimer(this);
    m_timer->setObjectName(kind.timer);
    m_timer->setInterval(kind.interval);
    m_count = new CountDisplay(m_query, count, untaken, kind.crossReference, this);
    m_timer->start();
}

// Spontaneous show events come from the window system, such as restoring a minimized window. Only
// a show that the program itself asks for re-runs FormShow, through runGuarded.
void BrowseScreen::showEvent(QShowEvent *e)
{
    ScreenWindow::showEvent(e);
    if (!e->spontaneous())
        runGuarded([this] { FormShow(); });
}

void BrowseScreen::FormShow() { viewAll(); }

// Replaces the shared query's SQL with the whole-table text, which also undoes any filter a search
// screen left on it.
void BrowseScreen::viewAll() { m_query->requery(m_kind.wholeTableSql); }

void BrowseScreen::registerNew()
{
    // Shows nothing when session::permitted refuses.
    if (!session::permitted(this))
        return;
    showNamed(m_kind.registrationWindow);
}

void BrowseScreen::showDetails() { showNamed(m_kind.detailWindow); }

void BrowseScreen::showSearch() { showNamed(m_kind.searchWindow); }

void BrowseScreen::lookupClient()
{
    // The box bound to the cross-reference column of the current record.
    auto *box = control<DBEdit>(m_kind.crossReferenceBox);
    if (box->text().isEmpty()) {
        // the display only: the record keeps what it holds
        const QSignalBlocker quiet(box);
        box->setText(QStringLiteral("0"));
    }
    // The client query is closed before its SQL and parameter change. It is then opened with "num"
    // set to the box's number, and only after that is the client window shown.
    m_clientQuery->close();
    m_clientQuery->setSql(m_kind.clientLookupSql);
    m_clientQuery->bind(QStringLiteral("num"), textToInteger(box->text()));
    m_clientQuery->open();
    showNamed(m_kind.clientWindow);
}

// Each tick is passed on to the CountDisplay made in the constructor.
void BrowseScreen::countTick() { m_count->tick(); }

// --- registration ---------------------------------------------------------------------------

RegistrationScreen::RegistrationScreen(QWidget *owner, const RegistrationKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, listingStrip(kind.query)), m_kind(kind), m_query(DM->*kind.query)
{
    const int width = kind.size.width() - Left - 14;
    // Inputs start 18 pixels down, with 96-pixel captions and a 112-pixel memo.
    const QVector<Place> places = arrange(kind.inputs, width, 18, 96, 112);
    for (int i = 0; i < kind.inputs.size(); ++i) {
        const Field &f = kind.inputs[i];
        if (!f.caption.isEmpty())
            addLabel(this, QStringLiteral("Label_") + f.control, f.caption, places[i].label);
        switch (f.input) {
        case Input::List:
            // Lists get a blank first entry and start unpicked.
            fixedList(place(new QComboBox, this, f.control, places[i].control), withFirst(QString(), f.items));
            break;
        case Input::Edit:
            place(new QLineEdit, this, f.control, places[i].control);
            break;
        case Input::Date: {
            auto *picker = place(new QDateTimeEdit, this, f.control, places[i].control);
            picker->setDisplayFormat(QStringLiteral("yyyy-M-d"));
            picker->setCalendarPopup(true);
            // The picker starts at the kind's initial date, at midnight.
            picker->setDateTime(QDateTime(kind.initialDate, QTime(0, 0)));
            break;
        }
        case Input::Memo: {
            auto *memo = place(new QPlainTextEdit, this, f.control, places[i].control);
            if (kind.memoScrollBar)
                memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            break;
        }
        // A Key field gets only its caption and no control; the registration kinds list none.
        case Input::Key:
            break;
        }
    }
    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), kind.groupCaption,
                                QRect(Left, kind.size.height() - 84, width, 70));
    // The two 150-pixel buttons sit 40 pixels apart around the group's middle: one ends at width /
    // 2 - 20 and the other starts at width / 2 + 20.
    addButton(group, kind.submit.control, kind.submit.caption, QRect(width / 2 - 170, 26, 150, 32));
    addButton(group, kind.close.control, kind.close.caption, QRect(width / 2 + 20, 26, 150, 32));
}

void RegistrationScreen::highlight(QWidget *w, bool focused) { showFocusHighlight(w, focused); }

void RegistrationScreen::submit()
{
    Query *q = m_query;
    // Both kinds open their table query when it is closed.
    q->open();
    q->insert();
    try {
        // Stays a null QDateTime if the inputs hold no Date field.
        QDateTime when;
        for (const Field &f : m_kind.inputs) {
            if (f.input == Input::Date) {
                when = control<QDateTimeEdit>(f.control)->dateTime();
                continue;
            }
            const QString text = inputText(this, f);
            // An empty input is written only when its field is marked Write::Always. Otherwise an
            // unpicked list or an empty edit leaves its column as the new row has it.
            if (f.write == Write::Always || !text.isEmpty())
                q->setColumn(f.column, text);
        }
        // The date, its integer form and a 0 cross-reference are set after the inputs, over
        // anything the loop wrote to those columns.
        q->setColumn(QStringLiteral("登记日期"), when);
        q->setColumn(QStringLiteral("登记日期整数"), registrationDateInteger(when.date()));
        q->setColumn(m_kind.crossReference, 0);
        q->post();
    } catch (...) {
        // No half-made row stays behind in any grid; the inputs stay for
        // another attempt and the error is shown by the guard.
        if (q->state() == QueryState::Inserting)
            q->cancel();
        throw;
    }
    // The refresh and the notice happen only after a successful post. The inputs keep their
    // values.
    q->refresh();
    notice(this, QStringLiteral("提示"), m_kind.successMessage);
}

// --- detail -----------------------------------------------------------------------------------

DetailScreen::DetailScreen(QWidget *owner, const DetailKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, listingStrip(kind.query)), m_kind(kind), m_query(DM->*kind.query)
{
    DataSource *source = DM->*kind.source;
    const int width = kind.size.width() - Left - 14;
    // Fields start 14 pixels down, with 96-pixel captions and an 84-pixel memo, which takes three
    // rows.
    const QVector<Place> places = arrange(kind.fields, width, 14, 96, 84);
    for (int i = 0; i < kind.fields.size(); ++i) {
        const Field &f = kind.fields[i];
        if (!f.caption.isEmpty())
            addLabel(this, QStringLiteral("Label_") + f.control, f.caption, places[i].label);
        switch (f.input) {
        case Input::Key:
        case Input::Edit: {
            auto *box = place(new DBEdit, this, f.control, places[i].control);
            box->bind(source, f.column);
            // Read-only at first; setMode unlocks every box except the key's.
            box->setReadOnly(true);
            break;
        }
        case Input::List: {
            auto *box = place(new DBComboBox, this, f.control, places[i].control);
            box->setItems(withFirst(QStringLiteral("不限"), f.items));
            box->setKeepForeignValue(true);
            box->setMaxVisibleItems(12);
            box->bind(source, f.column);
            break;
        }
        case Input::Date: {
            auto *picker = place(new DBDatePicker, this, f.control, places[i].control);
            picker->bind(source, f.column);
            break;
        }
        case Input::Memo: {
            auto *memo = place(new DBMemo, this, f.control, places[i].control);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->bind(source, f.column);
            memo->setReadOnly(true);
            break;
        }
        }
    }
    const int bottom = kind.size.height();
    // The navigator sits 108 pixels from the bottom, above the 62-pixel group that starts 72
    // pixels from the bottom.
    auto *nav = place(new DBNavigator, this, QStringLiteral("DBNavigator1"), QRect(Left, bottom - 108, 170, 28));
    nav->bind(source);
    nav->setButtons({DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
                     DBNavigator::Refresh},
                    kind.navigatorHints);
    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), QStringLiteral("数据操作"),
                                QRect(Left, bottom - 72, width, 62));
    const QList<Button> buttons{kind.start, kind.submit, kind.remove, kind.close};
    // The width less 24 is split into four equal shares, each button 12 pixels narrower than its
    // share. A width of 424 gives 100-pixel steps and 88-pixel buttons.
    const int step = (width - 24) / 4;
    for (int i = 0; i < buttons.size(); ++i)
        addButton(group, buttons[i].control, buttons[i].caption, QRect(12 + i * step, 22, step - 12, 30));

    // Every state change of the shared query is watched, so a post, cancel or move made by another
    // window ends a pending modification.
    connect(m_query, &Query::stateChanged, this, [this] { queryStateChanged(); });
    // The screen opens in view mode.
    setMode(false);
}

// The key box is left out, so it stays read-only in both modes.
QList<QWidget *> DetailScreen::lockableControls() const
{
    QList<QWidget *> out;
    for (const Field &f : m_kind.fields)
        if (f.input != Input::Key)
            out << control<QWidget>(f.control);
    return out;
}

// View mode: every control but the key box read-only (the date picker
// too), "提交修改" off, navigator on; modification mode the reverse.
void DetailScreen::setMode(bool modifying)
{
    m_modifying = modifying;
    for (QWidget *w : lockableControls())
        setControlLocked(w, !modifying);
    control<QWidget>(m_kind.submit.control)->setEnabled(modifying);
    control<QWidget>(QStringLiteral("DBNavigator1"))->setEnabled(!modifying);
}

// When another window posts, drops, moves, refreshes or re-queries the
// shared query, the pending change is gone: back to view mode, showing what
// the query now holds.
void DetailScreen::queryStateChanged()
{
    // Nothing to do in view mode. It also returns while submitModification runs, whose own post
    // and refresh would otherwise end modification mode partway through.
    if (!m_modifying || m_submitting)
        return;
    const QueryState s = m_query->state();
    if (s != QueryState::Editing && s != QueryState::Inserting)
        setMode(false);
}

void DetailScreen::highlight(QWidget *w, bool focused) { showFocusHighlight(w, focused); }

void DetailScreen::startModification()
{
    if (!session::permitted(this))
        return;
    // The controls are unlocked before the query goes into edit. If opening or editing throws,
    // setMode(false) locks them again before the error propagates.
    for (QWidget *w : lockableControls())
        setControlLocked(w, false);
    try {
        m_query->open();
        m_query->edit();
    } catch (...) {
        setMode(false);
        throw;
    }
    // Modification mode starts only once edit() has succeeded. m_modifying is still false during
    // edit(), so queryStateChanged ignores that change.
    setMode(true);
}

void DetailScreen::submitModification()
{
    Query *q = m_query;
    // While this flag is set, queryStateChanged ignores the state changes this method causes. The
    // guard clears it on every exit, normal or thrown, and then re-checks. If the query is still
    // editing or inserting, as it may be after a failing post, the screen stays in modification
    // mode.
    m_submitting = true;
    const auto done = qScopeGuard([this] {
        m_submitting = false;
        queryStateChanged();
    });
    QDateTime when;
    for (const Field &f : m_kind.fields) {
        if (f.input == Input::Date) {
            auto *picker = control<DBDatePicker>(f.control);
            // A record without a date (a new one begun on an empty table)
            // shows a blank picker; unless a date was picked it takes today's.
            when = picker->isBlank() ? QDateTime(QDate::currentDate(), QTime(0, 0)) : picker->value();
            continue;
        }
        // The key is never written. The memo and the cross-reference column are written after the
        // loop, in the order the kind asks for.
        if (f.input == Input::Key || f.input == Input::Memo || f.column == m_kind.crossReference)
            continue;
        const QString text = inputText(this, f);
        // Edits are always written, so emptying one clears its column. Lists are written only when
        // the kind writes empty lists, when the field is marked Always, or when something is
        // picked.
        if (f.input == Input::Edit || m_kind.writeEmptyLists || f.write == Write::Always || !text.isEmpty())
            q->setColumn(f.column, text);
    }
    q->setColumn(QStringLiteral("登记日期"), when);
    q->setColumn(QStringLiteral("登记日期整数"), registrationDateInteger(when.date()));

    auto *box = control<DBEdit>(m_kind.crossReferenceBox);
    // Read by its fixed name, so both detail kinds must name their memo "DBMemo_beizhu".
    const QString memo = control<QPlainTextEdit>(QStringLiteral("DBMemo_beizhu"))->toPlainText();
    // Sale order: an empty box is first set to show "0", its text is written, and then the
    // remarks.
    if (m_kind.crossReferenceFromBox) {
        if (box->text().isEmpty())
            box->setText(QStringLiteral("0"));
        q->setColumn(m_kind.crossReference, box->text());
        q->setColumn(QStringLiteral("备注"), memo);
    } else {
        // Rental order: the remarks, then 0 only for an empty box. A number typed in the box is
        // left to the bound box.
        q->setColumn(QStringLiteral("备注"), memo);
        if (box->text().isEmpty())
            q->setColumn(m_kind.crossReference, 0);
    }
    // The notice follows a successful post; if post throws, none of the lines below run.
    q->post();
    notice(this, QStringLiteral("提示"), QStringLiteral("修改成功！"));
    q->refresh();
    // Back to view mode before the scope guard fires, so its queryStateChanged call returns at
    // once.
    setMode(false);
}

void DetailScreen::deleteRecord() { deleteCurrentRecord(this, m_query); }

// --- search -----------------------------------------------------------------------------------

SearchScreen::SearchScreen(QWidget *owner, const SearchKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, listingStrip(kind.query)), m_kind(kind), m_query(DM->*kind.query)
{
    DataSource *source = DM->*kind.source;
    const int width = kind.size.width() - Left - 14;
    QLabel *heading = captionLabel(addLabel(this, QStringLiteral("Label_tiaojian"), QStringLiteral("请选择查询条件"),
                                            QRect(Left, 6, 200, 22)));
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // Criteria start 32 pixels down with 96-pixel captions; there are no memos, so the memo height
    // is 0.
    const QVector<Place> places = arrange(kind.criteria, width, 32, 96, 0);
    for (int i = 0; i < kind.criteria.size(); ++i) {
        const Field &f = kind.criteria[i];
        if (!f.caption.isEmpty())
            addLabel(this, QStringLiteral("Label_") + f.control, f.caption, places[i].label);
        // Lists start unpicked behind a blank entry; every other criterion is a plain line edit.
        if (f.input == Input::List)
            fixedList(place(new QComboBox, this, f.control, places[i].control), withFirst(QString(), f.items));
        else
            place(new QLineEdit, this, f.control, places[i].control);
    }

    // The grid starts below half the criteria, rounded up, counted by fields rather than by cells.
    // Both kinds give (12 + 1) / 2 = (11 + 1) / 2 = 6 rows, so top = 32 + 192 + 2 = 226.
    const int top = 32 + ((places.size() + 1) / 2) * RowHeight + 2;
    const int bottom = kind.size.height();
    // The grid leaves 176 pixels on the right for the group and 46 below for the navigator and the
    // count line. A 470-pixel window gives it a height of 470 - 226 - 46 = 198 pixels.
    auto *grid = place(new DBGrid, this, QStringLiteral("DBGrid1"), QRect(Left, top, width - 176, bottom - top - 46));
    grid->bind(source);
    grid->setColumns(kind.grid);
    auto *nav = place(new DBNavigator, this, QStringLiteral("DBNavigator1"), QRect(Left, bottom - 38, 136, 28));
    nav->bind(source);
    // No Refresh button here, unlike the browse and detail navigators.
    nav->setButtons({DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last},
                    kind.navigatorHints);
    // The count line starts 160 pixels in, past the 136-pixel navigator.
    int x = Left + 160;
    auto line = [&](const QString &name, const QString &text, int w) {
        QLabel *l = captionLabel(addLabel(this, name, text, QRect(x, bottom - 36, w, 24)));
        x += w;
        return l;
    };
    line(QStringLiteral("Label_gongzhaodao"), QStringLiteral("共找到："), 60);
    QLabel *count = line(kind.countLabel, QStringLiteral("0"), 50);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold; padding-right: 4px;"));
    line(QStringLiteral("Label_tiaojilu"), QStringLiteral("条记录"), 60);

    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), QStringLiteral("查询操作"),
                                QRect(Left + width - 166, top - 6, 166, bottom - top - 4));
    const QList<Button> buttons{kind.start, kind.view, kind.remove, kind.close};
    // Buttons sit 38 pixels apart, at 24, 62, 100 and 138; the two hint lines follow at 186 and
    // 206.
    for (int i = 0; i < buttons.size(); ++i)
        addButton(group, buttons[i].control, buttons[i].caption, QRect(14, 24 + i * 38, 138, 30));
    const QStringList hint{QStringLiteral("如要进行数据修"), QStringLiteral("改点击详细信息")};
    for (int i = 0; i < 2; ++i) {
        // Reads exactly two hint names from the kind, so hintControls must hold at least two.
        QLabel *l = captionLabel(addLabel(group, kind.hintControls[i], hint[i], QRect(14, 186 + i * 20, 138, 20)));
        if (kind.hintAsStaticText)
            l->setFrameStyle(QFrame::NoFrame);
        l->setStyleSheet(QStringLiteral("color: #303080;"));
    }
}

void SearchScreen::search()
{
    Query *q = m_query;
    // The query is closed before its SQL is replaced and every criterion is bound.
    q->close();
    q->setSql(m_kind.searchSql);
    // Each criterion's text goes between two '%' signs, so an empty or unpicked box binds "%%".
    for (const Field &f : m_kind.criteria)
        q->bind(f.parameter, QString(QLatin1Char('%') + inputText(this, f) + QLatin1Char('%')));
    q->open();
    // The count is the number of rows the new query returns, taken once when it opens.
    control<QLabel>(m_kind.countLabel)->setText(QString::number(q->recordCount()));
    q->refresh();
}

// The detail window shares the query and source, so it opens on the row current in this grid.
void SearchScreen::view() { showNamed(m_kind.detailWindow); }

void SearchScreen::deleteRecord() { deleteCurrentRecord(this, m_query); }
}
