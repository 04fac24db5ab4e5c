#include "registers/screens.h"
#include "registers/history_window.h"

#include "registers/build.h"

#include "data/schema.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "ui/art.h"
#include "ui/keyboard.h"
#include "ui/record_actions.h"
#include "ui/style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>

namespace registers {

namespace {
const int Left = ScreenWindow::StripWidth + 12;
const int RowHeight = 32;
const int BoxHeight = 24;
const int LabelHeight = 18;

// The picture strip of a screen, from the program's pictures.
QString stripPath(const QString &name)
{
    initArtResources();
    return QStringLiteral(":/art/") + name + QStringLiteral(".jpg");
}

struct Place {
    QRect label, control;
};

struct Arrangement {
    QVector<Place> places;
    int bottom;   // below the last row
};

// The width an input's box needs: a list its widest item (and the detail
// windows' "不限"), a date picker a date, an edit a few characters.
int boxNeeds(const Field &f, const QFontMetrics &fm)
{
    switch (f.input) {
    case Input::List:
        return style::tightListWidth(QStringList(f.items) << QStringLiteral("不限"), fm);
    case Input::Date:
        return fm.horizontalAdvance(QStringLiteral("2004-12-28")) + 30;
    default:
        return fm.horizontalAdvance(QLatin1Char('0')) * 8;
    }
}

// Places the inputs in `columns` columns from (left, top), one row every
// RowHeight pixels, each caption right-aligned beside its box. An input
// without a caption shares the box cell of the one before it, to its right;
// a memo takes a full-width row of its own. Each column is as wide as its
// longest caption and its widest box need; the room left over is shared
// equally, so that every list shows each of its items whole.
Arrangement arrange(const QVector<Field> &fields, int left, int width, int top, int memoHeight, int columns = 2)
{
    const QFontMetrics fm(QApplication::font());
    Arrangement out{QVector<Place>(fields.size()), top};
    auto rowsOf = [columns](int filled) { return (filled + columns - 1) / columns; };

    // Where each input goes: its slot (column and row), or the input it
    // stands beside; the memos' rows.
    QVector<int> slotOf(fields.size(), -1), ownerOf(fields.size(), -1), memoRow(fields.size(), -1);
    int slot = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        if (f.input == Input::Memo) {
            memoRow[i] = rowsOf(slot);
            slot = rowsOf(slot) * columns + columns * ((memoHeight + RowHeight - 1) / RowHeight);
        } else if (f.caption.isEmpty() && i > 0 && slotOf[i - 1] >= 0) {
            ownerOf[i] = i - 1;
        } else {
            slotOf[i] = slot++;
        }
    }

    // Each column's caption width and box width.
    QVector<int> labelWidth(columns, 0), boxWidth(columns, 0);
    QVector<int> cellNeeds(fields.size(), 0);
    for (int i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        const int captionWidth = fm.horizontalAdvance(f.caption) + 2;
        if (memoRow[i] >= 0) {
            labelWidth[0] = std::max(labelWidth[0], captionWidth);
            continue;
        }
        const int owner = ownerOf[i] >= 0 ? ownerOf[i] : i;
        cellNeeds[owner] += boxNeeds(f, fm) + (ownerOf[i] >= 0 ? 4 : 0);
        if (ownerOf[i] < 0)
            labelWidth[slotOf[i] % columns] = std::max(labelWidth[slotOf[i] % columns], captionWidth);
    }
    for (int i = 0; i < fields.size(); ++i)
        if (slotOf[i] >= 0)
            boxWidth[slotOf[i] % columns] = std::max(boxWidth[slotOf[i] % columns], cellNeeds[i]);
    int needed = 0;
    for (int c = 0; c < columns; ++c)
        needed += labelWidth[c] + 4 + boxWidth[c];
    // 14 pixels between the columns, down to 6 where the boxes need them
    const int gap = columns < 2 ? 0 : std::clamp((width - needed) / (columns - 1), 6, 14);
    needed += gap * (columns - 1);
    const int spare = width - needed;
    QVector<int> columnLeft(columns, left);
    for (int c = 0; c < columns; ++c) {
        // the room left over shared equally; where there is too little, the
        // boxes give way in proportion to what they need
        boxWidth[c] = spare >= 0 ? boxWidth[c] + spare / columns
                                 : std::max(10, boxWidth[c] + spare * boxWidth[c] / std::max(1, needed));
        if (c + 1 < columns)
            columnLeft[c + 1] = columnLeft[c] + labelWidth[c] + 4 + boxWidth[c] + gap;
    }

    for (int i = 0; i < fields.size(); ++i) {
        if (memoRow[i] >= 0) {
            const int y = top + memoRow[i] * RowHeight;
            out.places[i].label = QRect(left, y, labelWidth[0], BoxHeight);
            out.places[i].control = QRect(left + labelWidth[0] + 4, y, width - labelWidth[0] - 4, memoHeight);
            continue;
        }
        if (slotOf[i] < 0)
            continue;
        const int c = slotOf[i] % columns;
        const int x = columnLeft[c], y = top + (slotOf[i] / columns) * RowHeight;
        out.places[i].label = QRect(x, y, labelWidth[c], BoxHeight);
        // the cell's box, shared with the inputs beside it in proportion
        // to their needs
        int boxLeft = x + labelWidth[c] + 4;
        const int cellWidth = boxWidth[c];
        int given = 0;
        for (int j = i; j < fields.size() && (j == i || ownerOf[j] == i); ++j) {
            const bool last = j + 1 >= fields.size() || ownerOf[j + 1] != i;
            const int share = last ? cellWidth - given - (j > i ? 4 : 0)
                                   : (boxNeeds(fields[j], fm)) * cellWidth / std::max(1, cellNeeds[i]);
            if (j > i)
                boxLeft += 4;
            out.places[j].control = QRect(boxLeft, y, share, BoxHeight);
            boxLeft += share;
            given += share + (j > i ? 4 : 0);
        }
    }
    out.bottom = top + rowsOf(slot) * RowHeight;
    return out;
}

QStringList withFirst(const QString &first, const QStringList &items)
{
    QStringList all{first};
    all << items;
    return all;
}

void showNamed(const QString &name)
{
    if (FormWindow *w = FormWindow::find(name))
        w->showWindow();
}

QLabel *captionLabel(QLabel *l)
{
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QComboBox *fixedList(QComboBox *box, const QStringList &items)
{
    style::tightList(box);
    box->setEditable(false);
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setMaxVisibleItems(12);
    return box;
}

// The text a control shows, as a submit writes it.
QString inputText(const ScreenWindow *w, const QString &control)
{
    QWidget *c = w->control<QWidget>(control);
    if (auto *list = qobject_cast<QComboBox *>(c))
        return list->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(c))
        return memo->toPlainText();
    if (auto *edit = qobject_cast<QLineEdit *>(c))
        return edit->text();
    raiseError(QStringLiteral("Control '%1' holds no text").arg(control));
}

// The date a picker holds, as a submit writes it. A bound picker on a
// record without a date (a new one begun on an empty table) is blank; unless
// a date was picked it gives today's.
QDateTime pickedDate(const ScreenWindow *w, const QString &control)
{
    QWidget *c = w->control<QWidget>(control);
    if (auto *bound = qobject_cast<DBDatePicker *>(c))
        return bound->isBlank() ? QDateTime(QDate::currentDate(), QTime(0, 0)) : bound->value();
    return w->control<QDateTimeEdit>(control)->dateTime();
}

// Runs a submit's steps, in order, on the query's pending row.
void writeSteps(const ScreenWindow *w, Query *q, const QVector<WriteStep> &steps)
{
    for (const WriteStep &s : steps) {
        switch (s.write) {
        case Write::Text:
            q->setColumn(s.column, inputText(w, s.control));
            break;
        case Write::TextIfChosen: {
            const QString text = inputText(w, s.control);
            if (!text.isEmpty())
                q->setColumn(s.column, text);
            break;
        }
        case Write::DateAndInteger: {
            const QDateTime when = pickedDate(w, s.control);
            q->setColumn(s.column, when);
            q->setColumn(s.integerColumn, registrationDateInteger(when.date()));
            break;
        }
        case Write::Zero:
            q->setColumn(s.column, 0);
            break;
        case Write::BoxOrZero: {
            auto *box = w->control<QLineEdit>(s.control);
            if (box->text().isEmpty())
                box->setText(QStringLiteral("0"));
            q->setColumn(s.column, box->text());
            break;
        }
        case Write::ZeroIfBoxEmpty:
            if (w->control<QLineEdit>(s.control)->text().isEmpty())
                q->setColumn(s.column, 0);
            break;
        }
    }
}
}

// A count line: its labels left to right from x, the figures right-aligned
// in the figures' style. Returns the labels by role.
static QHash<CountRole, QLabel *> countLine(ScreenWindow *w, const QVector<CountPart> &parts, int x, int y,
                                            int height)
{
    QHash<CountRole, QLabel *> out;
    for (const CountPart &p : parts) {
        QLabel *l = captionLabel(w->addLabel(nullptr, p.label, p.text, QRect(x, y, p.width, height)));
        x += p.width;
        if (p.role == CountRole::Text)
            continue;
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setStyleSheet(style::countFigure());
        out.insert(p.role, l);
    }
    return out;
}

namespace {
using MakeControl = std::function<QWidget *(const Field &)>;

// The labels and controls of the fields at their places, in `parent`.
void placeFields(ScreenWindow *w, QWidget *parent, const QVector<Field> &fields, const Arrangement &a,
                 const MakeControl &make)
{
    for (int i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        if (!f.caption.isEmpty())
            w->addLabel(parent, QStringLiteral("Label_") + f.control, f.caption, a.places[i].label);
        if (QWidget *c = make(f))
            w->place(c, parent, f.control, a.places[i].control);
    }
}

// The inputs of a registration or detail form: the main area from `top`,
// then the wishes, if any, in their group box under it.
void placeForm(ScreenWindow *w, const QVector<Field> &fields, const Layout &lay, const QString &wishesCaption,
               int width, int top, const MakeControl &make)
{
    const QVector<Field> main = build::area(fields, Area::Main);
    const Arrangement a = arrange(main, Left, width, top, lay.memoHeight, lay.columns);
    placeFields(w, nullptr, main, a, make);
    const QVector<Field> wishes = build::area(fields, Area::Wishes);
    if (wishes.isEmpty())
        return;
    const Arrangement b = arrange(wishes, 10, width - 20, 20, lay.wishesMemoHeight, lay.columns);
    QGroupBox *group = w->addGroup(QStringLiteral("GroupBox_qiwang"), wishesCaption,
                                   QRect(Left, a.bottom + 2, width, b.bottom + 4));
    placeFields(w, group, wishes, b, make);
}

// An input of a registration form or a search window: a fixed-choice list
// starting with an empty item, an edit, a date picker (dated when its form
// first opens) or a memo.
QWidget *plainInput(const Field &f, bool memoScrollBar = false)
{
    switch (f.input) {
    case Input::List:
        return fixedList(new QComboBox, withFirst(QString(), f.items));
    case Input::Edit:
        return new QLineEdit;
    case Input::Date:
        return new DateEdit;
    case Input::Memo: {
        auto *memo = new QPlainTextEdit;
        memo->setTabChangesFocus(true);   // Tab leaves the memo; Ctrl+Tab types a tab
        if (memoScrollBar)
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return memo;
    }
    case Input::Key:
        break;
    }
    return nullptr;
}

// A control of a detail window, bound to the column of its field: the lists
// start with "不限" and keep a stored value that is not among their items.
QWidget *boundInput(const Field &f, DataSource *source)
{
    switch (f.input) {
    case Input::Key:
    case Input::Edit: {
        auto *box = new DBEdit;
        box->bind(source, f.column);
        box->setReadOnly(true);
        return box;
    }
    case Input::List: {
        auto *box = new DBComboBox;
        style::tightList(box);
        box->setItems(withFirst(QStringLiteral("不限"), f.items));
        box->setKeepForeignValue(true);
        box->setMaxVisibleItems(12);
        box->bind(source, f.column);
        return box;
    }
    case Input::Date: {
        auto *picker = new DBDatePicker;
        picker->bind(source, f.column);
        return picker;
    }
    case Input::Memo: {
        auto *memo = new DBMemo;
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->bind(source, f.column);
        memo->setReadOnly(true);
        return memo;
    }
    }
    return nullptr;
}
}

namespace {
MatchOpener &matchOpener()
{
    static MatchOpener opener;
    return opener;
}
}

void setMatchOpener(MatchOpener opener) { matchOpener() = std::move(opener); }

namespace {
DailyOpener &dailyOpener()
{
    static DailyOpener opener;
    return opener;
}
}

void setDailyOpener(DailyOpener opener) { dailyOpener() = std::move(opener); }

// A result read in pages shows its first rows before anything asks the
// engine to count them: a call armed here runs at the turn of the event loop
// after the grid's next paint (at the next turn when the grid is hidden).
class AfterPaint : public QObject {
public:
    explicit AfterPaint(QWidget *widget) : QObject(widget), m_widget(widget) { widget->installEventFilter(this); }
    void arm(std::function<void()> call)
    {
        m_call = std::move(call);
        m_armed = true;
        m_waiting = m_widget->isVisible();
        if (!m_waiting)
            fire();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (m_waiting && e->type() == QEvent::Paint) {
            m_waiting = false;
            fire();
        }
        return false;
    }
    // Whether an armed call has not run yet.
    bool armed() const { return m_armed; }

private:
    void fire()
    {
        QTimer::singleShot(0, this, guarded([this, call = std::move(m_call)] {
            m_armed = false;
            call();
        }));
    }
    QWidget *m_widget;
    std::function<void()> m_call;
    bool m_waiting = false;
    bool m_armed = false;
};

// --- browse ------------------------------------------------------------------------------

BrowseScreen::BrowseScreen(QWidget *owner, const BrowseKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, stripPath(kind.strip)), m_kind(kind),
      m_query(DM->*kind.query), m_otherQuery(DM->*kind.otherQuery)
{
    DataSource *source = DM->*kind.source;
    const int width = kind.size.width() - Left - 10;
    const int gridWidth = width - 170;
    const int side = Left + width - 160;

    // The show-all button stands above the grid or under the navigator.
    const int gridTop = kind.viewAllAboveGrid ? 44 : 10;
    if (kind.viewAllAboveGrid)
        addButton(nullptr, kind.viewAll.control, kind.viewAll.caption, QRect(Left, 8, 136, 30));
    else
        addButton(nullptr, kind.viewAll.control, kind.viewAll.caption, QRect(side, 248, 160, 30));

    const int boxRows = kind.labelsAbove ? (kind.boxes.size() + 2) / 3 : (kind.boxes.size() + 1) / 2;
    const int boxRowHeight = kind.labelsAbove ? LabelHeight + BoxHeight + 6 : RowHeight;
    const int countTop = kind.size.height() - 36;
    const int boxesTop = countTop - 12 - boxRows * boxRowHeight;
    auto *grid = place(new DBGrid, nullptr, QStringLiteral("DBGrid1"),
                       QRect(Left, gridTop, gridWidth, boxesTop - 10 - gridTop));
    m_afterPaint = new AfterPaint(grid->viewport());
    grid->bind(source);
    grid->setColumns(kind.grid);

    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), kind.groupCaption, QRect(side, 4, 160, 190));
    const QList<Button> groupButtons{kind.registerButton, kind.details, kind.lookup, kind.search};
    for (int i = 0; i < groupButtons.size(); ++i)
        addButton(group, groupButtons[i].control, groupButtons[i].caption, QRect(12, 26 + i * 40, 136, 30));

    // The current record under the grid: two columns with the captions
    // beside the boxes, or three with the captions above them.
    for (int i = 0; i < kind.boxes.size(); ++i) {
        const Field &f = kind.boxes[i];
        QRect label, box;
        if (kind.labelsAbove) {
            const int cell = gridWidth / 3;
            const int x = Left + (i % 3) * cell, y = boxesTop + (i / 3) * boxRowHeight;
            label = QRect(x, y, cell - 8, LabelHeight);
            box = QRect(x, y + LabelHeight, cell - 8, BoxHeight);
        } else {
            const int boxLeft[2] = {Left, Left + gridWidth / 2 + 6};
            const int boxWidth = gridWidth / 2 - 6;
            const int x = boxLeft[i % 2], y = boxesTop + (i / 2) * RowHeight;
            label = QRect(x, y, 74, BoxHeight);
            box = QRect(x + 78, y, boxWidth - 78, BoxHeight);
        }
        QLabel *l = addLabel(nullptr, QStringLiteral("Label_") + f.control, f.caption, label);
        if (kind.labelsAbove)
            captionLabel(l);
        auto *edit = place(new DBEdit, nullptr, f.control, box);
        edit->bind(source, f.column);
        edit->setReadOnly(true);
    }

    auto *nav = place(new DBNavigator, nullptr, kind.navigator.control, QRect(side, 210, 160, 28));
    nav->bind(source);
    nav->setButtons(kind.navigator.buttons, kind.navigator.hints);

    const auto figures = countLine(this, kind.countLine, Left, countTop, 22);

    m_timer = new QTimer(this);
    m_timer->setObjectName(kind.timer);
    m_timer->setInterval(kind.interval);
    m_count = new CountDisplay(m_query, figures.value(CountRole::Count), figures.value(CountRole::Untaken),
                               kind.crossReference, this);
    m_timer->start();
}

void BrowseScreen::showEvent(QShowEvent *e)
{
    ScreenWindow::showEvent(e);
    if (!e->spontaneous())
        runGuarded([this] { FormShow(); });
}

void BrowseScreen::FormShow() { viewAll(); }

void BrowseScreen::viewAll()
{
    m_query->requery(m_kind.whole);
    if (!m_query->rowCountKnown())
        m_afterPaint->arm([this] {
            if (m_query->isOpen())
                countTick();
        });
}

void BrowseScreen::registerNew()
{
    if (!session::permitted(this))
        return;
    showNamed(m_kind.registrationWindow);
}

void BrowseScreen::showDetails() { showNamed(m_kind.detailWindow); }

void BrowseScreen::showSearch() { showNamed(m_kind.searchWindow); }

void BrowseScreen::lookupOtherSide()
{
    auto *box = control<DBEdit>(m_kind.lookupBox);
    if (box->text().isEmpty()) {
        // the display only: the record keeps what it holds
        const QSignalBlocker quiet(box);
        box->setText(QStringLiteral("0"));
    }
    m_otherQuery->close();
    m_otherQuery->setSelection(m_kind.lookupSelection);
    m_otherQuery->bind(m_kind.lookupSelection.terms.first().parameter, textToInteger(box->text()));
    m_otherQuery->open();
    showNamed(m_kind.otherWindow);
}

void BrowseScreen::countTick()
{
    // The count line waits for the grid's first rows to be painted.
    if (!m_afterPaint->armed())
        m_count->tick();
}

// --- registration ---------------------------------------------------------------------------

RegistrationScreen::RegistrationScreen(QWidget *owner, const RegistrationKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, stripPath(kind.strip)), m_kind(kind),
      m_query(DM->*kind.query)
{
    const int width = kind.size.width() - Left - 14;
    const bool wide = kind.layout.columns == 2;
    placeForm(this, kind.inputs, kind.layout, kind.wishesCaption, width, wide ? 18 : 10,
              [&kind](const Field &f) { return plainInput(f, kind.memoScrollBar); });

    // The two buttons in their group at the foot.
    const int footHeight = wide ? 70 : 50;
    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), kind.groupCaption,
                                QRect(Left, kind.size.height() - footHeight - 14 + (wide ? 0 : 8), width, footHeight));
    const int buttonTop = wide ? 26 : 18, buttonHeight = wide ? 32 : 26;
    addButton(group, kind.submit.control, kind.submit.caption, QRect(width / 2 - 170, buttonTop, 150, buttonHeight));
    addButton(group, kind.close.control, kind.close.caption, QRect(width / 2 + 20, buttonTop, 150, buttonHeight));
}

void RegistrationScreen::highlight(QWidget *w, bool focused) { showFocusHighlight(w, focused); }

void RegistrationScreen::showEvent(QShowEvent *e)
{
    ScreenWindow::showEvent(e);
    if (!e->spontaneous() && !m_dated)
        runGuarded([this] { dateToday(); });
}

// The form's first opening in a run dates its picker today; from then on
// it keeps the last date picked.
void RegistrationScreen::dateToday()
{
    m_dated = true;
    for (const Field &f : m_kind.inputs)
        if (f.input == Input::Date)
            control<QDateTimeEdit>(f.control)->setDate(QDate::currentDate());
}

void RegistrationScreen::submit()
{
    Query *q = m_query;
    // The table query is opened when it is closed; its selection stays.
    q->open();
    q->insert();
    try {
        writeSteps(this, q, m_kind.writes);
        q->post();
    } catch (...) {
        // No half-made row stays behind in any grid; the inputs stay for
        // another attempt and the error is shown by the guard.
        if (q->state() == QueryState::Inserting)
            q->cancel();
        throw;
    }
    q->refresh();
    if (m_kind.keepsToSelection && !q->rowInSelection(q->cursor()))
        q->dropFromResult(q->cursor());
    notice(this, QStringLiteral("提示"), m_kind.successMessage);
}

// --- detail -----------------------------------------------------------------------------------

DetailScreen::DetailScreen(QWidget *owner, const DetailKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, stripPath(kind.strip)), m_kind(kind),
      m_query(DM->*kind.query)
{
    DataSource *source = DM->*kind.source;
    const int width = kind.size.width() - Left - 14;

    const Layout &lay = kind.layout;
    placeForm(this, kind.fields, lay, kind.wishesCaption, width, lay.columns == 2 ? 14 : 8,
              [source](const Field &f) { return boundInput(f, source); });

    // The navigator over the buttons' group, or beside it.
    const int bottom = kind.size.height();
    const QRect navPlace = lay.footInOneRow ? QRect(Left, bottom - 42, 170, 28) : QRect(Left, bottom - 108, 170, 28);
    const QRect groupPlace = lay.footInOneRow ? QRect(Left + 180, bottom - 60, width - 180, 52)
                                              : QRect(Left, bottom - 72, width, 62);
    auto *nav = place(new DBNavigator, nullptr, kind.navigator.control, navPlace);
    nav->bind(source);
    nav->setButtons(kind.navigator.buttons, kind.navigator.hints);
    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), kind.groupCaption, groupPlace);
    const QList<Button> buttons{kind.start, kind.submit, kind.remove, kind.close};
    const int step = (groupPlace.width() - 24) / 4;
    const int buttonTop = lay.footInOneRow ? 18 : 22, buttonHeight = lay.footInOneRow ? 28 : 30;
    for (int i = 0; i < buttons.size(); ++i)
        addButton(group, buttons[i].control, buttons[i].caption,
                  QRect(12 + i * step, buttonTop, step - 12, buttonHeight));
    // The way to the matching window, in the foot, clear of the specified
    // controls: right in the navigator's row, or over the navigator where
    // the foot is one row.
    if (!kind.match.control.isEmpty()) {
        QRect at = lay.footInOneRow ? QRect(Left, navPlace.y() - 28, 170, 26)
                                    : QRect(Left + width - 150, navPlace.y(), 150, navPlace.height());
        // The follow-ups and viewings of the record beside it: left of it,
        // or sharing its place over the navigator.
        const QRect dailyAt =
            lay.footInOneRow ? QRect(at.x(), at.y(), 84, at.height()) : QRect(at.x() - 126, at.y(), 120, at.height());
        if (lay.footInOneRow)
            at = QRect(at.x() + 86, at.y(), 84, at.height());
        QPushButton *match = addButton(nullptr, kind.match.control, kind.match.caption, at);
        connect(match, &QAbstractButton::clicked, this, guarded([this](bool) { showMatches(); }));
        QPushButton *daily = addButton(nullptr, QStringLiteral("button_genjin"), QStringLiteral("跟进看房 &G"), dailyAt);
        connect(daily, &QAbstractButton::clicked, this, guarded([this](bool) { showDaily(); }));
    }
    // The record's history, left of the follow-ups (it stood over them in
    // the navigator's row, hiding them).
    {
        const QRect at = lay.footInOneRow ? QRect(Left + 180, navPlace.y() - 28, 110, 26)
                                          : QRect(Left + width - 382, navPlace.y(), 100, navPlace.height());
        QPushButton *shown = addButton(nullptr, QStringLiteral("button_history"), QStringLiteral("修改记录 &H"), at);
        connect(shown, &QAbstractButton::clicked, this, guarded([this](bool) { showHistory(); }));
    }

    connect(m_query, &Query::stateChanged, this, [this] { queryStateChanged(); });
    connect(m_query, &Query::currentRowDeletedElsewhere, this, [this] { recordDeletedElsewhere(); });
    setMode(false);
}

void DetailScreen::showHistory()
{
    if (!m_query->isOpen() || m_query->isEmpty()) {
        notice(this, QStringLiteral("提示"), QStringLiteral("记录已经为空！"));
        return;
    }
    if (!m_history)
        m_history = new HistoryWindow(this, m_query);
    m_history->showRecord();
    m_history->showWindow();
}

QList<QWidget *> DetailScreen::lockableControls() const
{
    if (m_lockable.isEmpty())
        for (const Field &f : m_kind.fields)
            if (f.input != Input::Key)
                m_lockable << control<QWidget>(f.control);
    return m_lockable;
}

// View mode: every control but the key box read-only (the date picker
// too), the submit button off, navigator on; modification mode the reverse.
void DetailScreen::setMode(bool modifying)
{
    m_modifying = modifying;
    for (QWidget *w : lockableControls())
        setControlLocked(w, !modifying);
    control<QWidget>(m_kind.submit.control)->setEnabled(modifying);
    control<QWidget>(m_kind.navigator.control)->setEnabled(!modifying);
    // While modifying, the entries are this window's: nothing else writes them.
    if (modifying)
        m_query->setPendingKeeper(this, [this] { settleForAnotherWindow(); });
    else
        m_query->clearPendingKeeper(this);
}

// When another window posts, drops, moves, refreshes or re-queries the
// shared query, the pending change is gone: back to view mode, showing what
// the query now holds.
void DetailScreen::queryStateChanged()
{
    if (!m_modifying || m_submitting)
        return;
    const QueryState s = m_query->state();
    if (s != QueryState::Editing && s != QueryState::Inserting)
        setMode(false);
}

void DetailScreen::highlight(QWidget *w, bool focused) { showFocusHighlight(w, focused); }

void DetailScreen::startModification()
{
    if (m_recordGone)
        return tellRecordGone();
    if (!session::permitted(this))
        return;
    for (QWidget *w : lockableControls())
        setControlLocked(w, false);
    try {
        m_query->open();
        m_query->edit();
    } catch (...) {
        setMode(false);
        throw;
    }
    setMode(true);
}

void DetailScreen::saveModification()
{
    m_submitting = true;
    const auto done = qScopeGuard([this] {
        m_submitting = false;
        queryStateChanged();
    });
    writeSteps(this, m_query, m_kind.writes);
    m_query->post();
    notice(this, QStringLiteral("提示"), m_kind.successMessage);
}

void DetailScreen::submitModification()
{
    saveModification();
    m_query->refresh();
    setMode(false);
}

BoxAnswer DetailScreen::askAboutEntries()
{
    if (!m_modifying || !m_query->hasChanges())
        return BoxAnswer::Ok;
    return messageBox(this, QStringLiteral("提示"), QStringLiteral("%1中的修改还没有保存，是否保存？").arg(m_kind.caption),
                      BoxIcon::Information, BoxButtons::SaveDiscardCancel);
}

void DetailScreen::closeEvent(QCloseEvent *e)
{
    bool closes = false;
    runGuarded([this, &closes] {
        switch (askAboutEntries()) {
        case BoxAnswer::Save:
            submitModification();
            break;
        case BoxAnswer::Discard:
            m_query->cancel();   // the record stays as stored
            break;
        case BoxAnswer::Ok:
            break;
        default:
            return;   // the window stays open with its entries
        }
        closes = true;
    });
    // A save that failed keeps the window open too: its error has been shown.
    if (!closes) {
        e->ignore();
        return;
    }
    ScreenWindow::closeEvent(e);
}

void DetailScreen::settleForAnotherWindow()
{
    switch (askAboutEntries()) {
    case BoxAnswer::Save:
        saveModification();
        break;
    case BoxAnswer::Discard:
    case BoxAnswer::Ok:
        m_query->cancel();
        break;
    default:
        withdrawAction();
    }
}

// Told at once while the window is shown, from the event loop: the record
// it showed is gone, and it now shows another or, while that record was
// being modified, the modification ends. Hidden, it shows whatever is
// current when it is shown again.
void DetailScreen::recordDeletedElsewhere()
{
    if (!isVisible())
        return;
    m_recordGone = true;
    m_goneKey = m_query->state() == QueryState::Editing ? m_query->currentKey() : QVariant();
    QTimer::singleShot(0, this, guarded([this] { tellRecordGone(); }));
}

void DetailScreen::tellRecordGone()
{
    if (!m_recordGone)
        return;
    m_recordGone = false;
    const bool stillEdited = m_goneKey.isValid() && m_query->state() == QueryState::Editing &&
                             m_query->currentKey() == m_goneKey;
    if (stillEdited) {
        notice(this, QStringLiteral("提示"), QStringLiteral("该记录已经被其他工作站删除，您的修改无法保存。"));
        m_query->cancel();   // the row leaves the result with the edit
        return;
    }
    notice(this, QStringLiteral("提示"),
           m_query->isOpen() && m_query->cursor() >= 0
               ? QStringLiteral("该记录已经被其他工作站删除。\n窗口现在显示的是另一条记录，请核对后再操作。")
               : QStringLiteral("该记录已经被其他工作站删除。"));
}

void DetailScreen::deleteRecord()
{
    if (m_recordGone)
        return tellRecordGone();
    deleteCurrentRecord(this, m_query);
}

void DetailScreen::showDaily()
{
    if (dailyOpener())
        dailyOpener()(this);
}

void DetailScreen::showMatches()
{
    if (matchOpener())
        matchOpener()(this, m_kind.matchWindow);
}

// --- search -----------------------------------------------------------------------------------

SearchScreen::SearchScreen(QWidget *owner, const SearchKind &kind)
    : ScreenWindow(owner, kind.objectName, kind.caption, kind.size, stripPath(kind.strip)), m_kind(kind),
      m_query(DM->*kind.query)
{
    DataSource *source = DM->*kind.source;
    const int width = kind.size.width() - Left - 14;
    QLabel *heading = captionLabel(addLabel(nullptr, QStringLiteral("Label_tiaojian"), QStringLiteral("请选择查询条件"),
                                            QRect(Left, 6, 200, 22)));
    heading->setStyleSheet(style::heading());
    const Arrangement a = arrange(kind.criteria, Left, width, 32, 0, kind.criteriaColumns);
    placeFields(this, nullptr, kind.criteria, a, [](const Field &f) { return plainInput(f); });

    const int top = a.bottom + 2;
    const int bottom = kind.size.height();
    auto *grid = place(new DBGrid, nullptr, QStringLiteral("DBGrid1"), QRect(Left, top, width - 176, bottom - top - 46));
    m_afterPaint = new AfterPaint(grid->viewport());
    grid->bind(source);
    grid->setColumns(kind.grid);
    auto *nav = place(new DBNavigator, nullptr, kind.navigator.control, QRect(Left, bottom - 38, 136, 28));
    nav->bind(source);
    nav->setButtons(kind.navigator.buttons, kind.navigator.hints);
    countLine(this, kind.countLine, Left + 160, bottom - 36, 24);

    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), kind.groupCaption,
                                QRect(Left + width - 166, top - 6, 166, bottom - top - 4));
    // The buttons one under the other, as far apart as the group allows, the
    // hint under them.
    const QList<Button> buttons{kind.start, kind.view, kind.remove, kind.close};
    const int step = qMin(38, (group->height() - 24 - 40 - 12) / 4);
    for (int i = 0; i < buttons.size(); ++i)
        addButton(group, buttons[i].control, buttons[i].caption, QRect(14, 24 + i * step, 138, 30));
    const QStringList hint{QStringLiteral("如要进行数据修"), QStringLiteral("改点击详细信息")};
    for (int i = 0; i < 2; ++i) {
        QLabel *l = captionLabel(
            addLabel(group, kind.hintControls[i], hint[i], QRect(14, 24 + 4 * step + 10 + i * 20, 138, 20)));
        if (kind.hintAsStaticText)
            l->setFrameStyle(QFrame::NoFrame);
        l->setStyleSheet(style::hintLine());
    }
    // Enter in a criterion starts the search as the search button does.
    auto *start = control<QPushButton>(kind.start.control);
    for (const Field &f : kind.criteria)
        keyboard::enterPresses(control<QWidget>(f.control), start);
}

void SearchScreen::search()
{
    // A number criterion that holds something adds its term; its text must
    // be a whole number before anything is searched.
    Selection selection = m_kind.search;
    Query::Params numbers;
    for (const Field &f : m_kind.criteria) {
        if (f.match != Match::WholeNumber)
            continue;
        const QString text = inputText(this, f.control);
        if (text.isEmpty())
            continue;
        numbers.emplace_back(f.parameter, textToInteger(text));
        selection.terms << f.term;
    }
    Query *q = m_query;
    q->close();
    q->setSelection(selection);
    for (const Field &f : m_kind.criteria)
        if (f.match == Match::Pattern)
            q->bind(f.parameter, QString(QLatin1Char('%') + inputText(this, f.control) + QLatin1Char('%')));
    for (const auto &[name, value] : numbers)
        q->bind(name, value);
    q->open();
    ++m_searches;
    if (q->rowCountKnown()) {
        showFound();
    } else {
        // Its first rows are shown first; the count, which the engine finds
        // by reading every row the search selects, follows them.
        showFound(QString());
        m_afterPaint->arm([this, search = m_searches] {
            if (search == m_searches && m_query->isOpen())   // not searched again, nor closed
                showFound();
        });
    }
    q->refresh();
}

void SearchScreen::showFound() { showFound(QString::number(m_query->recordCount())); }

void SearchScreen::showFound(const QString &text)
{
    for (const CountPart &p : m_kind.countLine)
        if (p.role == CountRole::Count)
            control<QLabel>(p.label)->setText(text);
}

void SearchScreen::view() { showNamed(m_kind.detailWindow); }

void SearchScreen::deleteRecord() { deleteCurrentRecord(this, m_query); }
}
