#include "data/row_store.h"
#include "data/engine.h"
#include "platform/error.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <optional>

namespace rows {

Paging &paging()
{
    static Paging p = [] {
        Paging o;
        const QByteArray on = qgetenv("VELMORIA_PAGED");
        if (!on.isEmpty())
            o.on = on != "0";
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("VELMORIA_PAGE_ROWS", &ok);
        if (ok && n > 0)
            o.pageRows = n;
        return o;
    }();
    return p;
}

const char *Store::peek(int i) noexcept
{
    try {
        return at(i);
    } catch (...) {
        return nullptr;   // shown empty; the next operation on the row meets the failure
    }
}

int WholeStore::find(const QVariant &key)
{
    for (int r = 0; r < int(m_rows.size()); ++r)
        if (m_keyMatch(m_rows[size_t(r)].get(), key))
            return r;
    return -1;
}

// --- pages ------------------------------------------------------------------------

namespace {
// At least the pages of two rows read one after the other and the one read
// next stay held, whatever reading in between brings in.
int pagesKept() { return std::max(4, paging().pagesKept); }
int pageRows() { return std::max(2, paging().pageRows); }
// The first rows, and those of a far jump: a screen's worth, at most a page.
int screenRows() { return std::clamp(paging().screenRows, 2, pageRows()); }
}

PagedStore::PagedStore(Connection *connection, const QString &table, const QString &key, Reader reader)
    : m_conn(connection), m_table(table), m_key(key), m_reader(std::move(reader))
{
}

void PagedStore::start()
{
    m_excluded.clear();
    m_added.clear();
    m_pages.clear();
    m_pinned = -1;
    m_pinnedRow.reset();
    m_knownEnd = 0;
    m_knownEndKey = 0;
    // The rows are counted when their number is first asked, or when their
    // end is read: the first rows come without a walk over the table.
    Statement st(*m_conn, QStringLiteral("SELECT max(%1) FROM %2").arg(m_key, m_table));
    m_maxKey = st.step() && !st.isNull(0) ? st.integer(0) : 0;
    m_baseCount = 0;
    m_countKnown = false;
}

std::unique_ptr<Statement> PagedStore::over(const QString &sql)
{
    // The terms' select is the engine's own text, with its parameters named
    // as the engine wrote them.
    auto st = narrowed() ? std::make_unique<Statement>(*m_conn, engine::Sql{sql, m_reader.narrowedParameters})
                         : std::make_unique<Statement>(*m_conn, sql);
    if (narrowed() && m_reader.bindTerms)
        m_reader.bindTerms(*st);
    return st;
}

void PagedStore::learnedCount(int n)
{
    m_baseCount = n;
    m_countKnown = true;
    // Rows deleted since the pages were read: their positions no longer hold.
    if (m_knownEnd > m_baseCount)
        m_pages.clear();
    tellSized();
}

int PagedStore::counted()
{
    if (!m_countKnown)
        learnedCount(int(countInDatabase()));
    return m_baseCount;
}

int PagedStore::countedQuietly() const
{
    if (m_countKnown)
        return m_baseCount;
    try {
        return const_cast<PagedStore *>(this)->counted();
    } catch (...) {
        return knownRows();   // counted at the next asking
    }
}

int PagedStore::size() const { return countedQuietly() + int(m_added.size()); }

int PagedStore::known() const { return (m_countKnown ? m_baseCount : m_knownEnd) + int(m_added.size()); }

bool PagedStore::has(int i)
{
    if (i < 0)
        return false;
    if (m_countKnown)
        return i < size();
    try {
        return baseRow(i) != nullptr || i < size();
    } catch (...) {
        return false;
    }
}

QString PagedStore::baseCondition() const
{
    QString c = QStringLiteral("%1 <= %2").arg(m_key).arg(m_maxKey);
    if (!m_excluded.empty()) {
        QStringList keys;
        keys.reserve(qsizetype(m_excluded.size()));
        for (qint64 k : m_excluded)
            keys << QString::number(k);
        c += QStringLiteral(" AND %1 NOT IN (%2)").arg(m_key, keys.join(QLatin1Char(',')));
    }
    return c;
}

QString PagedStore::source() const
{
    return narrowed() ? QStringLiteral("(%1) AS s").arg(m_reader.narrowed) : m_table;
}

QString PagedStore::baseSql(const QString &condition, const QString &order, const QString &after) const
{
    QString where = baseCondition();
    if (!condition.isEmpty())
        where += QStringLiteral(" AND ") + condition;
    if (narrowed())
        return QStringLiteral("SELECT * FROM (%1) AS s WHERE %2 ORDER BY %3 %4").arg(m_reader.narrowed, where, order, after);
    return m_reader.select(where, order, after);
}

QString PagedStore::firstPageSql() const
{
    return baseSql(QString(), m_key, QStringLiteral("LIMIT %1").arg(screenRows()));
}

void PagedStore::keepFirstPage(Statement &st, bool onRow)
{
    Page p{0, {}, 0, 0, 0};
    for (bool row = onRow; row; row = st.step())
        p.rows.push_back(m_reader.read(st));
    if (!m_countKnown && int(p.rows.size()) < screenRows())
        learnedCount(int(p.rows.size()));   // every row it selects
    if (p.rows.empty())
        return;
    if (m_countKnown && int(p.rows.size()) > m_baseCount)
        p.rows.resize(size_t(m_baseCount));
    keep(std::move(p));
}

qint64 PagedStore::countInDatabase()
{
    if (narrowed()) {
        const std::unique_ptr<Statement> st =
            over(QStringLiteral("SELECT count(*) FROM (%1) AS s WHERE %2").arg(m_reader.narrowed, baseCondition()));
        return st->step() ? st->integer(0) : 0;
    }
    // A bare count(*), which the engine takes from its smallest index, less
    // the rows above the highest key and those taken out, each found by key.
    QString sql = QStringLiteral("SELECT (SELECT count(*) FROM %1) - (SELECT count(*) FROM %1 WHERE %2 > %3)")
                      .arg(m_table, m_key)
                      .arg(m_maxKey);
    if (!m_excluded.empty()) {
        QStringList keys;
        keys.reserve(qsizetype(m_excluded.size()));
        for (qint64 k : m_excluded)
            keys << QString::number(k);
        sql += QStringLiteral(" - (SELECT count(*) FROM %1 WHERE %2 IN (%3))").arg(m_table, m_key, keys.join(QLatin1Char(',')));
    }
    Statement st(*m_conn, sql);
    return st.step() ? st.integer(0) : 0;
}

bool PagedStore::rowsStand()
{
    if (m_countKnown)
        return countInDatabase() == m_baseCount;
    if (m_knownEnd == 0)
        return true;
    // Uncounted, only the rows read so far have positions to lose.
    const std::unique_ptr<Statement> st =
        over(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 AND %3 <= %4").arg(source(), baseCondition(), m_key).arg(m_knownEndKey));
    return st->step() && st->integer(0) == m_knownEnd;
}

void PagedStore::forgetPages()
{
    m_pages.clear();
    for (Added &a : m_added)
        if (!a.pending)
            a.row.reset();
}

int PagedStore::heldRows() const
{
    int n = 0;
    for (const Page &p : m_pages)
        n += int(p.rows.size());
    return n;
}

int PagedStore::addedAt(int i, int *base) const
{
    int before = 0;
    for (size_t a = 0; a < m_added.size(); ++a) {
        if (m_added[a].pos == i)
            return int(a);
        if (m_added[a].pos > i)
            break;
        ++before;
    }
    *base = i - before;
    return -1;
}

const char *PagedStore::at(int i)
{
    if (i == m_pinned)
        return m_pinnedRow.get();
    int b = 0;
    const int a = addedAt(i, &b);
    if (a >= 0) {
        Added &x = m_added[size_t(a)];
        if (x.pending)
            return nullptr;
        if (!x.row)
            x.row = readByKey(x.key);
        return x.row.get();
    }
    return baseRow(b);
}

PagedStore::Page *PagedStore::pageOf(int b)
{
    for (Page &p : m_pages)
        if (b >= p.start && b < p.start + int(p.rows.size()))
            return &p;
    return nullptr;
}

const char *PagedStore::baseRow(int b)
{
    if (b < 0 || (m_countKnown && b >= m_baseCount))
        return nullptr;
    Page *p = pageOf(b);
    if (!p) {
        readAround(b);
        p = pageOf(b);
        if (!p)
            return nullptr;   // the table holds fewer rows than were counted
    }
    p->used = ++m_clock;
    return p->rows[size_t(b - p->start)].get();
}

// A row near a held page is read on from it by key; a far one by its position,
// counted from the nearer end.
void PagedStore::readAround(int b)
{
    const int n = pageRows();
    const int near = 2 * n;
    if (!m_countKnown && b >= m_knownEnd) {
        // Uncounted, the rows are read on from the last one known while the
        // row is near it; meeting the end counts them, and so does a row
        // far beyond it.
        for (int round = 0; round < 4 && !m_countKnown && !pageOf(b) && m_knownEnd > 0; ++round) {
            if (b - m_knownEnd >= near)
                break;
            readForward(Page{m_knownEnd, {}, m_knownEndKey, m_knownEndKey, 0});
        }
        if (pageOf(b) || counted() <= b)
            return;
    }
    // Uncounted, a row among those known is read by its position from the start.
    const int rows = m_countKnown ? m_baseCount : m_knownEnd;
    for (int round = 0; round < 4 && !pageOf(b); ++round) {
        const Page *before = nullptr;
        const Page *after = nullptr;
        for (const Page &p : m_pages) {
            if (p.start + int(p.rows.size()) <= b)
                before = &p;
            else if (p.start > b && !after)
                after = &p;
        }
        const int gapBefore = before ? b - (before->start + int(before->rows.size())) : INT_MAX;
        const int gapAfter = after ? after->start - b : INT_MAX;
        if (gapBefore < near && gapBefore <= gapAfter) {
            readForward(*before);
            continue;
        }
        if (gapAfter <= near) {
            readBackward(*after);
            continue;
        }
        // Far from every page: a screen's worth around the row, by its
        // position (reading on from it then reads full pages).
        const int m = screenRows();
        const bool fromEnd = m_countKnown && b >= rows / 2;
        int start = std::max(0, b - m / 2);
        int end = std::min(rows, start + m);
        if (rows - b <= m) {
            end = rows;
            start = std::max(0, end - m);
        }
        Page p{0, {}, 0, 0, 0};
        if (!fromEnd) {
            const std::unique_ptr<Statement> st =
                over(baseSql(QString(), m_key, QStringLiteral("LIMIT %1 OFFSET %2").arg(end - start).arg(start)));
            while (st->step())
                p.rows.push_back(m_reader.read(*st));
            p.start = start;
        } else {
            const std::unique_ptr<Statement> st = over(baseSql(
                QString(), m_key + QStringLiteral(" DESC"), QStringLiteral("LIMIT %1 OFFSET %2").arg(end - start).arg(rows - end)));
            while (st->step())
                p.rows.push_back(m_reader.read(*st));
            std::reverse(p.rows.begin(), p.rows.end());
            p.start = end - int(p.rows.size());
        }
        if (p.rows.empty())
            return;
        keep(std::move(p));
    }
}

bool PagedStore::readForward(const Page &from)
{
    const int start = from.start + int(from.rows.size());
    const qint64 after = from.lastKey;
    int room = m_countKnown ? m_baseCount - start : INT_MAX;
    for (const Page &p : m_pages)
        if (p.start >= start)
            room = std::min(room, p.start - start);
    room = std::min(room, pageRows());
    if (room <= 0)
        return false;
    const std::unique_ptr<Statement> st =
        over(baseSql(QStringLiteral("%1 > %2").arg(m_key).arg(after), m_key, QStringLiteral("LIMIT %1").arg(room)));
    Page p{start, {}, 0, 0, 0};
    while (st->step())
        p.rows.push_back(m_reader.read(*st));
    const bool full = int(p.rows.size()) == room;
    const int end = start + int(p.rows.size());
    if (!p.rows.empty())
        keep(std::move(p));
    if (!full && !m_countKnown)
        learnedCount(end);   // the end: every row is read
    return full;
}

void PagedStore::readBackward(const Page &from)
{
    const int end = from.start;
    const qint64 before = from.firstKey;
    int room = end;
    for (const Page &p : m_pages)
        if (p.start + int(p.rows.size()) <= end)
            room = std::min(room, end - (p.start + int(p.rows.size())));
    room = std::min(room, pageRows());
    if (room <= 0)
        return;
    const std::unique_ptr<Statement> st =
        over(baseSql(QStringLiteral("%1 < %2").arg(m_key).arg(before), m_key + QStringLiteral(" DESC"), QStringLiteral("LIMIT %1").arg(room)));
    Page p{0, {}, 0, 0, 0};
    while (st->step())
        p.rows.push_back(m_reader.read(*st));
    std::reverse(p.rows.begin(), p.rows.end());
    p.start = end - int(p.rows.size());
    if (!p.rows.empty())
        keep(std::move(p));
}

void PagedStore::keep(Page page)
{
    const int start = page.start, end = page.start + int(page.rows.size());
    page.firstKey = m_reader.keyOf(page.rows.front().get());
    page.lastKey = m_reader.keyOf(page.rows.back().get());
    page.used = ++m_clock;
    if (!m_countKnown && end > m_knownEnd) {
        m_knownEnd = end;
        m_knownEndKey = page.lastKey;
    }
    m_pages.erase(std::remove_if(m_pages.begin(), m_pages.end(),
                                 [&](const Page &p) { return p.start < end && p.start + int(p.rows.size()) > start; }),
                  m_pages.end());
    const quint64 newest = page.used;
    m_pages.insert(std::upper_bound(m_pages.begin(), m_pages.end(), start,
                                    [](int s, const Page &p) { return s < p.start; }),
                   std::move(page));
    while (int(m_pages.size()) > pagesKept()) {
        auto oldest = m_pages.end();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
            if (it->used != newest && (oldest == m_pages.end() || it->used < oldest->used))
                oldest = it;
        m_pages.erase(oldest);
    }
}

void PagedStore::exclude(qint64 key)
{
    if (key > m_maxKey)
        return;   // beyond the table's rows as read: never among them
    const auto it = std::lower_bound(m_excluded.begin(), m_excluded.end(), key);
    if (it == m_excluded.end() || *it != key)
        m_excluded.insert(it, key);
}

bool PagedStore::excluded(qint64 key) const
{
    return std::binary_search(m_excluded.begin(), m_excluded.end(), key);
}

Row PagedStore::readByKey(qint64 key)
{
    Statement st(*m_conn, m_reader.select(m_key + QStringLiteral(" = $1"), QString(), QString()));
    st.bind(1, QVariant(qlonglong(key)));
    return st.step() ? m_reader.read(st) : Row();
}

void PagedStore::set(int i, Row row)
{
    if (i == m_pinned) {
        m_pinnedRow = std::move(row);
        return;
    }
    int b = 0;
    const int a = addedAt(i, &b);
    if (a >= 0) {
        Added &x = m_added[size_t(a)];
        x.pending = false;
        if (row) {
            x.key = m_reader.keyOf(row.get());
            exclude(x.key);
        }
        x.row = std::move(row);
        return;
    }
    if (narrowed() && row) {
        // Written again, the row may no longer meet the terms: it keeps its
        // place among the rows the query holds by key, as the whole result
        // keeps it, and leaves those the terms select.
        const qint64 key = m_reader.keyOf(row.get());
        dropBase(b);
        exclude(key);
        const auto it = std::upper_bound(m_added.begin(), m_added.end(), i,
                                         [](int p, const Added &a) { return p < a.pos; });
        m_added.insert(it, Added{i, key, false, std::move(row)});
        return;
    }
    if (Page *p = pageOf(b)) {
        p->rows[size_t(b - p->start)] = std::move(row);
        if (b == p->start && p->rows.front())
            p->firstKey = m_reader.keyOf(p->rows.front().get());
        if (b == p->start + int(p->rows.size()) - 1 && p->rows.back())
            p->lastKey = m_reader.keyOf(p->rows.back().get());
    }
}

void PagedStore::insert(int pos, Row row)
{
    counted();
    for (Added &x : m_added)
        if (x.pos >= pos)
            ++x.pos;
    if (m_pinned >= pos)
        ++m_pinned;
    Added x{pos, 0, !row, std::move(row)};
    if (x.row) {
        x.key = m_reader.keyOf(x.row.get());
        exclude(x.key);
    }
    const auto it = std::upper_bound(m_added.begin(), m_added.end(), pos,
                                     [](int p, const Added &a) { return p < a.pos; });
    m_added.insert(it, std::move(x));
}

void PagedStore::dropBase(int b)
{
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (b >= it->start && b < it->start + int(it->rows.size())) {
            it->rows.erase(it->rows.begin() + (b - it->start));
            if (it->rows.empty()) {
                it = m_pages.erase(it);
                continue;
            }
            if (it->rows.front())
                it->firstKey = m_reader.keyOf(it->rows.front().get());
            if (it->rows.back())
                it->lastKey = m_reader.keyOf(it->rows.back().get());
        } else if (it->start > b) {
            --it->start;
        }
        ++it;
    }
    if (m_countKnown)
        --m_baseCount;
    if (b < m_knownEnd)
        --m_knownEnd;
}

void PagedStore::erase(int pos, bool stays)
{
    std::optional<qint64> key;
    if (pos == m_pinned) {
        if (m_pinnedRow)
            key = m_reader.keyOf(m_pinnedRow.get());
        m_pinned = -1;
        m_pinnedRow.reset();
    } else if (m_pinned > pos) {
        --m_pinned;
    }
    int b = 0;
    const int a = addedAt(pos, &b);
    // Uncounted, a row among those read leaves without a count; one past
    // them (dropped from the result only) is counted first.
    if (a < 0 && !m_countKnown && b >= m_knownEnd)
        counted();
    if (a >= 0) {
        m_added.erase(m_added.begin() + a);
    } else if (b >= 0 && b < (m_countKnown ? m_baseCount : m_knownEnd)) {
        if (!key) {
            // Its key stays out of the rows: a row left in the database is
            // read for it (the rows around it are unchanged), while a row
            // gone from it is never read again, its place taken by the next.
            if (const Page *p = pageOf(b); p && p->rows[size_t(b - p->start)])
                key = m_reader.keyOf(p->rows[size_t(b - p->start)].get());
            else if (stays)
                if (const char *r = baseRow(b))
                    key = m_reader.keyOf(r);
        }
        dropBase(b);
        if (key)
            exclude(*key);
    }
    for (Added &x : m_added)
        if (x.pos > pos)
            --x.pos;
}

int PagedStore::position(int b) const
{
    for (const Added &x : m_added) {
        if (x.pos > b)
            break;
        ++b;
    }
    return b;
}

bool PagedStore::findHeld(const QVariant &key, qint64 &k, int &pos) const
{
    bool ok = false;
    k = key.toLongLong(&ok);
    pos = -1;
    if (!ok || key.isNull())
        return true;
    for (const Added &x : m_added)
        if (!x.pending && x.key == k) {
            pos = x.pos;
            return true;
        }
    if (m_pinned >= 0 && m_pinnedRow && m_reader.keyOf(m_pinnedRow.get()) == k) {
        pos = m_pinned;
        return true;
    }
    if (k > m_maxKey || excluded(k))
        return true;
    for (const Page &p : m_pages)
        if (k >= p.firstKey && k <= p.lastKey)
            for (size_t r = 0; r < p.rows.size(); ++r)
                if (p.rows[r] && m_reader.keyOf(p.rows[r].get()) == k) {
                    pos = position(p.start + int(r));
                    return true;
                }
    return false;
}

int PagedStore::find(const QVariant &key) { return findAt(key, false); }

int PagedStore::locate(const QVariant &key) { return findAt(key, true); }

int PagedStore::findAt(const QVariant &key, bool readTo)
{
    qint64 k = 0;
    int pos = -1;
    if (findHeld(key, k, pos))
        return pos;
    // Among the rows: its position is the number of rows before it.
    const std::unique_ptr<Statement> st =
        over(QStringLiteral("SELECT count(*), max(CASE WHEN %1 = %2 THEN 1 ELSE 0 END) FROM %3 WHERE %4 AND %1 <= %2")
                 .arg(m_key)
                 .arg(k)
                 .arg(source(), baseCondition()));
    if (!st->step() || st->integer(1) != 1)
        return -1;
    const int b = int(st->integer(0)) - 1;
    if (!m_countKnown && b >= m_knownEnd) {
        // Past the rows read: a row to be moved to is read on from by key
        // (the rows before it are then known to stand there); otherwise the
        // rows are counted.
        if (!readTo) {
            counted();
        } else {
            readFrom(b, k);
            return position(b);
        }
    }
    return b < (m_countKnown ? m_baseCount : m_knownEnd) ? position(b) : -1;
}

void PagedStore::readFrom(int b, qint64 key)
{
    const std::unique_ptr<Statement> st =
        over(baseSql(QStringLiteral("%1 >= %2").arg(m_key).arg(key), m_key, QStringLiteral("LIMIT %1").arg(screenRows())));
    Page p{b, {}, 0, 0, 0};
    while (st->step())
        p.rows.push_back(m_reader.read(*st));
    const int end = b + int(p.rows.size());
    const bool full = int(p.rows.size()) == screenRows();
    if (!p.rows.empty())
        keep(std::move(p));
    if (!full && !m_countKnown)
        learnedCount(end);   // the end: every row is known
}

int PagedStore::findGone(const QVariant &key)
{
    qint64 k = 0;
    int pos = -1;
    if (findHeld(key, k, pos))
        return pos;
    // Not held: it was among the rows when the table now holds fewer than
    // were counted (uncounted: fewer up to the last row read, the rows past
    // it having no position yet); it stood after the rows with smaller keys.
    if (m_countKnown ? countInDatabase() >= m_baseCount : k > m_knownEndKey || rowsStand())
        return -1;
    const std::unique_ptr<Statement> st =
        over(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 AND %3 < %4").arg(source(), baseCondition(), m_key).arg(k));
    if (!st->step())
        return -1;
    const int b = int(st->integer(0));
    return b < (m_countKnown ? m_baseCount : m_knownEnd) ? position(b) : -1;
}

void PagedStore::pin(int i)
{
    if (i < 0) {
        if (m_pinned < 0)
            return;
        const int at = m_pinned;
        m_pinned = -1;
        Row row = std::move(m_pinnedRow);
        if (row)
            set(at, std::move(row));
        return;
    }
    if (m_pinned == i)
        return;
    pin(-1);
    const char *r = at(i);
    if (!r)
        return;
    int b = 0;
    const int a = addedAt(i, &b);
    Row *slot = nullptr;
    if (a >= 0)
        slot = &m_added[size_t(a)].row;
    else if (Page *p = pageOf(b))
        slot = &p->rows[size_t(b - p->start)];
    if (!slot || !*slot)
        return;
    // The page keeps a copy's place: the row as read stays with the pin.
    m_pinnedRow = std::move(*slot);
    m_pinned = i;
}
}
