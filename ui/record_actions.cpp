/*
 * Shared record handling for screens built on a Query: a guarded delete of the current record, a
 * cached count of rows whose cross-reference column is null or zero, a periodic display of that
 * count and the record count, and a lock for bound controls. UntakenCounter uses the query's
 * signals only to mark its cached engine figure stale, and it asks again lazily at the next count
 * call. CountDisplay owns its counter and reads it at each tick. Locking sets a dynamic property
 * that one shared event filter consults.
 */
#include "ui/record_actions.h"
#include "ui/style.h"

#include "data/query.h"
#include "data/sql_names.h"
#include "platform/error.h"
#include "platform/msgbox.h"
#include "platform/session.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void deleteCurrentRecord(QWidget *owner, Query *query)
{
    if (!session::permitted(owner))
        return;
    // The record the user was asked about: if another desk deletes it while
    // the question is open, the cursor stands on another one by the answer.
    const QVariant asked = query->isOpen() ? query->currentKey() : QVariant();
    if (!askYesNo(owner, QStringLiteral("提示"), QStringLiteral("注意！ 该操作将删除该数据,是否继续？")))
        return;
    // An invalid key (the query was closed when asked) skips this check; otherwise a closed query
    // or a different current key means the record asked about is gone.
    if (asked.isValid() && (!query->isOpen() || query->currentKey() != asked)) {
        notice(owner, QStringLiteral("提示"), QStringLiteral("该记录已经被其他工作站删除，没有删除任何记录。"));
        return;
    }
    if (query->recordCount() == 0) {
        notice(owner, QStringLiteral("删除出错"), QStringLiteral("记录已经为空！"));
        return;
    }
    query->open();
    query->remove();
    query->refresh();
}

// --- untaken count -------------------------------------------------------------

UntakenCounter::UntakenCounter(Query *query, const QString &column, QObject *parent)
    : QObject(parent), m_query(query), m_column(column)
{
    // Each of these signals only marks the figure stale; the engine is asked at the next count(),
    // so a burst of changes costs one query.
    for (auto signal : {&Query::opened, &Query::closed})
        connect(query, signal, this, &UntakenCounter::stale);
    connect(query, &Query::rowsRefreshed, this, &UntakenCounter::stale);
    connect(query, &Query::stateChanged, this, &UntakenCounter::stale);
    for (auto signal : {&Query::rowInserted, &Query::rowRemoved, &Query::rowChanged})
        connect(query, signal, this, &UntakenCounter::stale);
}

bool UntakenCounter::isUntaken(const QVariant &v)
{
    // Invalid or null values count as untaken.
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::LongLong)   // the stored form: a whole number
        return v.toLongLong() == 0;
    // Other types go through their display text: blank text counts as untaken, "0" or " 0 "
    // counts, and text that is not a whole number, such as "abc", does not.
    const QString t = Query::displayForm(v).trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok && n == 0;
}

int UntakenCounter::count()
{
    if (!m_query->isOpen())
        return 0;
    const int col = m_query->columnIndex(m_column);
    if (col < 0)
        return 0;
    // The row being inserted is not in the database yet, and the one being
    // edited counts with its entries: the engine counts the others.
    const QueryState state = m_query->state();
    const bool pending = state == QueryState::Inserting || state == QueryState::Editing;
    // A change in row count since the last asking also forces a new asking, even without a stale
    // mark.
    if (m_stale || m_rowsAsked != m_query->rowCount()) {
        const QString name = quotedName(m_column);
        // While editing, the current row's key is passed so the engine figure leaves it out and
        // its entries are added below; while inserting, nothing is excluded.
        const QVariant except = state == QueryState::Editing ? m_query->currentKey() : QVariant();
        try {
            m_asked = m_query->countSelected(QStringLiteral("%1 IS NULL OR %1 = 0").arg(name), except);
            m_stale = false;
            m_rowsAsked = m_query->rowCount();
        } catch (const VError &) {
            // the figure keeps what it showed; the next reading asks again
        }
    }
    const int cursor = m_query->cursor();
    // Example: the engine says 4 and a row is being inserted with the column empty, giving 5; with
    // the column set to 7, the result stays 4.
    return int(m_asked) + (pending && cursor >= 0 && isUntaken(m_query->value(cursor, col)) ? 1 : 0);
}

// --- count display --------------------------------------------------------------

CountDisplay::CountDisplay(Query *query, QLabel *countLabel, QLabel *untakenLabel,
                           const QString &crossReferenceColumn, QObject *parent)
    : QObject(parent), m_query(query), m_count(countLabel), m_untaken(untakenLabel)
{
    if (untakenLabel)
        m_counter = new UntakenCounter(query, crossReferenceColumn, this);
}

void CountDisplay::tick()
{
    // While the query is closed, the labels keep their last text.
    if (!m_query->isOpen())
        return;
    auto show = [](QLabel *label, int n) {
        const QString t = QString::number(n);
        // Text is set only when it changes, so an unchanged count causes no update; a deleted
        // label (null QPointer) is skipped.
        if (label && label->text() != t)
            label->setText(t);
    };
    show(m_count, m_query->recordCount());
    if (m_counter)
        show(m_untaken, m_counter->count());
}

// --- locking ----------------------------------------------------------------------

namespace {
const char *const kLocked = "velmoriaLocked";

class LockFilter : public QObject {
public:
    static LockFilter *instance()
    {
        // One filter serves every locked control; it is made on first use and never freed.
        static LockFilter *f = new LockFilter;
        return f;
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The filter checks the property itself, so unlocking lets everything through without
        // removing the filter.
        if (!o->property(kLocked).toBool())
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        // Only input events are swallowed; paint, focus and other events still reach the control.
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};
}

void setControlLocked(QWidget *control, bool locked)
{
    if (!control)
        return;
    control->setProperty(kLocked, locked);
    // Only edits, memos and spin boxes have a read-only mode; combo boxes rely on the filter
    // alone.
    if (auto *e = qobject_cast<QLineEdit *>(control))
        e->setReadOnly(locked);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(control))
        m->setReadOnly(locked);
    else if (auto *s = qobject_cast<QAbstractSpinBox *>(control))
        s->setReadOnly(locked);
    // Spin boxes get both read-only and the filter; remove-then-install lets repeated calls reuse
    // the same filter.
    if (qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractSpinBox *>(control)) {
        control->removeEventFilter(LockFilter::instance());
        control->installEventFilter(LockFilter::instance());
    }
}

// A null control counts as unlocked.
bool isControlLocked(const QWidget *control) { return control && control->property(kLocked).toBool(); }

void showFocusHighlight(QWidget *control, bool focused) { style::showFocusHighlight(control, focused); }
