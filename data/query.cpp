#include "data/query.h"
#include "data/sql_names.h"
#include "data/errors.h"
#include "data/engine.h"
#include "data/history.h"
#include "data/schema.h"
#include "platform/error.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <cstring>

namespace {
enum CellType : uint8_t { CellNull = 0, CellInt = 1, CellReal = 2, CellText = 3 };

inline const uint32_t *offsetsOf(const char *row) { return reinterpret_cast<const uint32_t *>(row); }

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The ":name" markers of an SQL text outside string literals, distinct and
// in order of first appearance.
QStringList parameterMarkers(const QString &sql)
{
    QStringList names;
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n && sql[i] != close)
                ++i;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool seen = false;
            for (const QString &s : names)
                seen = seen || s.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen)
                names << name;
            i = j - 1;
        }
    }
    return names;
}

bool isNullValue(const QVariant &v) { return !v.isValid() || (v.isNull() && v.typeId() != QMetaType::QString); }

QVariant parseStoredDate(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt.isValid() ? QVariant(dt) : QVariant(text);
}

// Text typed for a date column: the stored form or the form in which dates
// are shown (yyyy-M-d, with H:mm:ss); an invalid value otherwise.
QDateTime dateFromText(const QString &text)
{
    const QVariant stored = parseStoredDate(text);
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime();
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-M-d H:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}
}

namespace {
// Every write that this program's queries make through one connection, in
// order: the table, the key of the row written, and the connection's change
// counter before and after. A query that read its rows at some position of
// the log learns from the entries since then which of its rows may hold old
// values, and from the counters whether anything else wrote through the
// connection meanwhile (a statement of its own, a cleanup): then the
// counters do not chain and it re-reads everything.
struct WriteEntry {
    const void *writer;   // the query that wrote
    int row;              // the writer's row at the time; -1 when it is gone
    QString table;
    QVariant key;
    qint64 before, after;
    bool reread = false;  // the writer read the row back right after writing it
};
struct WriteLog {
    quint64 first = 0;    // position of entries.front()
    std::deque<WriteEntry> entries;
    quint64 end() const { return first + entries.size(); }
};
// A query that fell further behind than this re-reads everything.
constexpr size_t kWritesKept = 256;

QHash<const Connection *, WriteLog> &writeLogs()
{
    static QHash<const Connection *, WriteLog> logs;
    return logs;
}

WriteLog &writeLogOf(Connection *c)
{
    QHash<const Connection *, WriteLog> &logs = writeLogs();
    auto it = logs.find(c);
    if (it == logs.end()) {
        it = logs.insert(c, WriteLog());
        QObject::connect(c, &QObject::destroyed, [c] { writeLogs().remove(c); });
    }
    return *it;
}

// The whole number in a cell (0 for any other).
qint64 integerCell(const char *row, int k)
{
    if (!row || k < 0)
        return 0;
    const char *cell = row + offsetsOf(row)[k];
    qint64 v = 0;
    if (uint8_t(*cell) == CellInt)
        std::memcpy(&v, cell + 1, 8);
    return v;
}

// Whether a held row carries the given key (rows being inserted carry none).
bool rowHasKey(const char *row, int k, const QVariant &key)
{
    if (!row)
        return false;
    const char *cell = row + offsetsOf(row)[k];
    if (uint8_t(*cell) == CellInt && (key.typeId() == QMetaType::LongLong || key.typeId() == QMetaType::Int)) {
        qint64 v;
        std::memcpy(&v, cell + 1, 8);
        return v == key.toLongLong();
    }
    if (uint8_t(*cell) == CellText && key.typeId() == QMetaType::QString) {
        const size_t len = offsetsOf(row)[k + 1] - offsetsOf(row)[k] - 1;
        const QByteArray want = key.toString().toUtf8();
        return size_t(want.size()) == len && std::memcmp(want.constData(), cell + 1, len) == 0;
    }
    return false;
}
}

Query::Query(Connection *connection, const QString &defaultSql, QObject *parent)
    : QObject(parent), m_conn(connection)
{
    m_sql = defaultSql;
    for (const QString &n : parameterMarkers(m_sql))
        m_params.push_back({n, QVariant()});
    if (m_conn) {
        QObject::connect(m_conn, &Connection::aboutToDisconnect, this, &Query::close);
        QObject::connect(m_conn, &Connection::remoteChanges, this, [this](const std::vector<engine::RemoteChange> &changes) {
            // Announced changes arrive from the event loop, outside any handler.
            try {
                applyRemoteChanges(changes);
            } catch (const VError &) {
                // the rows stay as they were; the next refresh reads them again
            }
        });
    }
}

Query::Query(Connection *connection, const QString &defaultSql, const QString &table, QObject *parent)
    : Query(connection, defaultSql, parent)
{
    m_table = table;
}

Query::Query(Connection *connection, const Selection &selection, QObject *parent)
    : Query(connection, embeddedSelectSql(selection), parent)
{
    m_selection = selection;
}

Query::~Query() = default;

// --- SQL text and parameters --------------------------------------------------

void Query::setSql(const QString &sql, const QString &table)
{
    close();
    m_selection = Selection();
    m_where = engine::Sql();
    m_order.clear();
    m_rowsOfTable = false;
    m_sql = sql;
    m_table = table;
    m_params.clear();
    for (const QString &n : parameterMarkers(m_sql))
        m_params.push_back({n, QVariant()});
    m_keyIndex = -2;
    m_keyColumn.clear();
}

void Query::setSelection(const Selection &selection)
{
    setSql(embeddedSelectSql(selection));
    m_selection = selection;
}

void Query::setRows(const QString &table, const engine::Sql &condition, const QString &order)
{
    setSql(QString(), table);
    m_rowsOfTable = true;
    m_where = condition;
    m_order = order;
    // The text as the file's engine reads it.
    m_sql = QStringLiteral("select * from ") + table;
    if (!condition.text.isEmpty())
        m_sql += QStringLiteral(" where ") + condition.text;
    if (!order.isEmpty())
        m_sql += QStringLiteral(" order by ") + order;
    for (const QString &n : condition.parameters) {
        bool seen = n.isEmpty();
        for (const Param &p : m_params)
            seen = seen || p.name.compare(n, Qt::CaseInsensitive) == 0;
        if (!seen)
            m_params.push_back({n, QVariant()});
    }
}

bool Query::selectsWholeTable() const
{
    if (m_selection.isValid())
        return m_selection.wholeTable();
    return m_rowsOfTable && m_where.text.isEmpty();
}

engine::Sql Query::selectText() const
{
    if (m_selection.isValid())
        return m_conn->engine().selectSql(m_selection);
    if (m_rowsOfTable)
        return rowsText();
    return engine::Sql{m_sql, {}, {}};
}

engine::Sql Query::rowsText() const
{
    if (m_selection.isValid())
        return m_conn->engine().rowsSql(m_selection);
    if (m_rowsOfTable)
        return {m_conn->engine().rowsSql(m_table, m_where.text, m_order), m_where.parameters, {}};
    return engine::Sql{m_sql, {}, {}};
}

Statement Query::selectStatement(const engine::Sql &sql) const
{
    return Statement(*m_conn, sql);
}

QStringList Query::parameterNames() const
{
    QStringList out;
    for (const Param &p : m_params)
        out << p.name;
    return out;
}

void Query::bind(const QString &name, const QVariant &value)
{
    for (Param &p : m_params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    }
    raiseError(msg::paramNotFound(name));
}

QVariant Query::parameterValue(const QString &name) const
{
    for (const Param &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    raiseError(msg::paramNotFound(name));
}

void Query::requery(const QString &sql, const Params &params, const QString &table)
{
    setSql(sql, table);
    bindAndOpen(params);
}

void Query::requery(const Selection &selection, const Params &params)
{
    setSelection(selection);
    bindAndOpen(params);
}

void Query::requeryRows(const QString &table, const engine::Sql &condition, const Params &params, const QString &order)
{
    setRows(table, condition, order);
    bindAndOpen(params);
}

void Query::bindAndOpen(const Params &params)
{
    for (const auto &p : params)
        bind(p.first, p.second);
    open();
}

void Query::bindParams(Statement &st) const
{
    const int count = st.parameterCount();
    for (int i = 1; i <= count; ++i) {
        const QString name = st.parameterName(i);
        if (name.isEmpty())
            continue;
        QVariant v;
        for (const Param &p : m_params)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                v = p.value;
        // Parameters go to the engine as text or whole numbers; a date as
        // the text it is stored as, so that it compares with stored dates.
        if (isNullValue(v))
            st.bind(i, QVariant());
        else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            st.bind(i, QVariant(storedDateTimeText(v)));
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                 v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong)
            st.bind(i, QVariant(v.toLongLong()));
        else
            st.bind(i, QVariant(v.toString()));
    }
}

// --- opening ------------------------------------------------------------------

void Query::open()
{
    if (isOpen())
        return;
    if (!m_conn)
        raiseError(QStringLiteral("Missing Connection or ConnectionString"));
    m_conn->engine();   // connected before the stamp is taken
    const quint64 logPosition = writeLogOf(m_conn).end();
    // Taken before the read: a commit that lands meanwhile makes it older
    // than the rows, never newer.
    ReadStamp stamp;
    if (!pageable() || !openPages(stamp)) {
        stamp = databaseStamp();
        // An engine that keeps row versions gives each row's as a last column.
        Statement st = selectStatement(rowsText());
        bindParams(st);
        takeColumns(st);
        std::deque<Row> rows;
        while (st.step())
            rows.push_back(readRow(st));
        m_store = std::make_unique<rows::WholeStore>(std::move(rows), [this](const char *row, const QVariant &key) {
            return rowHasKey(row, keyIndex(), key);
        });
    }
    m_readStamp = stamp;
    m_readLogPosition = logPosition;
    // Whether there is a first row, without counting the rows of a search.
    m_cursor = m_store->has(0) ? 0 : -1;
    m_buffer.clear();
    m_modified = false;
    m_state = QueryState::Browsing;
    Q_EMIT opened();
    Q_EMIT stateChanged(m_state);
    Q_EMIT cursorMoved(m_cursor);
}

void Query::takeColumns(const Statement &st)
{
    int ncols = st.columnCount();
    const bool versioned = ncols > 0 && st.columnName(ncols - 1) == QLatin1String(engine::kRowVersionColumn);
    if (versioned)
        --ncols;
    QStringList names;
    QVector<ValueType> types;
    names.reserve(ncols);
    types.reserve(ncols);
    for (int c = 0; c < ncols; ++c) {
        names << st.columnName(c);
        types << st.columnType(c);
    }
    m_columns = names;  // readRow needs the column count
    m_types = types;
    m_versioned = versioned;
}

bool Query::pageable()
{
    if (!m_paging || !m_selection.isValid())
        return false;
    const QString key = m_selection.key.isEmpty() ? m_conn->keyColumn(tableName()) : m_selection.key;
    if (key.isEmpty())
        return false;
    // A lookup of one record by its key is read whole.
    for (const Selection::Term &t : m_selection.terms)
        if (t.compare == Selection::Compare::Equal && t.column.compare(key, Qt::CaseInsensitive) == 0)
            return false;
    return m_selection.order.isEmpty() ||
           (m_selection.order.size() == 1 && m_selection.order.first().compare(key, Qt::CaseInsensitive) == 0);
}

bool Query::openPages(ReadStamp &stamp)
{
    const QString key = m_selection.key.isEmpty() ? m_conn->keyColumn(tableName()) : m_selection.key;
    rows::PagedStore::Reader reader;
    reader.read = [this](const Statement &st) { return readRow(st); };
    reader.keyOf = [this](const char *row) { return integerCell(row, m_keyIndex); };
    reader.select = [this](const QString &condition, const QString &order, const QString &after) {
        return m_conn->engine().rowsSql(tableName(), condition, order, after);
    };
    if (!m_selection.wholeTable()) {
        // The terms' select, in no order of its own: the pages put it in key order.
        Selection terms = m_selection;
        terms.order.clear();
        const engine::Sql narrowed = m_conn->engine().rowsSql(terms);
        reader.narrowed = narrowed.text;
        reader.narrowedParameters = narrowed.parameters;
        reader.bindTerms = [this](Statement &st) { bindParams(st); };
    }
    auto store = std::make_unique<rows::PagedStore>(m_conn, quotedName(tableName()), quotedName(key), std::move(reader));
    store->onSized([this] { Q_EMIT rowCountLearned(); });
    store->start();
    // Reading the highest key was an exchange with the engine: the stamp
    // taken after its answer needs none of its own.
    engine::Backend *db = m_conn->backend();
    stamp = db ? db->stampAfterAnswer() : ReadStamp();
    const std::unique_ptr<Statement> first = store->over(store->firstPageSql());
    Statement &st = *first;
    // Run first, its columns then read from its result: a server is not
    // asked to describe them in exchanges of their own.
    const bool onRow = st.step();
    takeColumns(st);
    const int k = columnIndex(key);
    if (k < 0 || m_types.value(k) != ValueType::Integer)
        return false;
    m_keyColumn = key;
    m_keyIndex = k;
    store->keepFirstPage(st, onRow);
    m_store = std::move(store);
    return true;
}

int Query::rowsHeld() const
{
    if (!m_store)
        return 0;
    return m_store->paged() ? static_cast<const rows::PagedStore *>(m_store.get())->heldRows() : m_store->size();
}

int Query::readOn()
{
    if (m_store && !m_store->sized())
        m_store->at(m_store->known() + std::max(1, rows::paging().pageRows) - 1);
    return rowsKnown();
}

int Query::locate(const QVariant &key)
{
    if (!isOpen() || !key.isValid() || key.isNull())
        return -1;
    try {
        keyIndex();
    } catch (const VError &) {
        return -1;   // a result without a key holds no row by key
    }
    return m_store->locate(key);
}

void Query::reopenAt(const QVariant &key)
{
    close();
    open();
    const int row = locate(key);
    if (row >= 0)
        moveTo(row);
}

void Query::close()
{
    if (!isOpen())
        return;
    Q_EMIT aboutToClose();
    m_store.reset();
    m_readStamp = ReadStamp();
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_cursor = -1;
    m_columns.clear();
    m_types.clear();
    m_state = QueryState::Closed;
    Q_EMIT closed();
    Q_EMIT stateChanged(m_state);
}

void Query::requireOpen() const
{
    if (!isOpen())
        raiseError(msg::closedDataset());
}

int Query::recordCount() const
{
    requireOpen();
    return rowCount();
}

void Query::setState(QueryState s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

// --- rows ---------------------------------------------------------------------

namespace {
// One cell as it goes into a row block.
struct CellRef {
    uint8_t type;
    int64_t i;
    double d;
    const char *p;
    size_t len;
};

// Lays out the cells in one allocation: the offsets of the cells, then each
// cell as a type byte followed by its bytes.
char *buildRow(const CellRef *cells, int n)
{
    const size_t header = sizeof(uint32_t) * size_t(n + 1);
    size_t total = header;
    for (int c = 0; c < n; ++c)
        total += 1 + (cells[c].type == CellText ? cells[c].len : cells[c].type == CellNull ? 0 : 8);
    if (total > UINT32_MAX)
        raiseError(QStringLiteral("A row of more than 4 GB cannot be held"));
    char *block = static_cast<char *>(std::malloc(total));
    if (!block)
        throw std::bad_alloc();
    auto *off = reinterpret_cast<uint32_t *>(block);
    size_t pos = header;
    for (int c = 0; c < n; ++c) {
        const CellRef &cell = cells[c];
        off[c] = uint32_t(pos);
        block[pos++] = char(cell.type);
        switch (cell.type) {
        case CellInt: std::memcpy(block + pos, &cell.i, 8); pos += 8; break;
        case CellReal: std::memcpy(block + pos, &cell.d, 8); pos += 8; break;
        case CellText:
            if (cell.len)
                std::memcpy(block + pos, cell.p, cell.len);
            pos += cell.len;
            break;
        default: break;
        }
    }
    off[n] = uint32_t(pos);
    return block;
}

}

Query::Row Query::readRow(const Statement &st) const
{
    const int n = heldColumns();
    m_scratch.resize(size_t(n) * sizeof(CellRef));
    auto *cells = reinterpret_cast<CellRef *>(m_scratch.data());
    for (int c = 0; c < n; ++c) {
        CellRef &cell = cells[c];
        const engine::Cell v = st.cell(c);
        switch (v.kind) {
        case engine::Cell::Null: cell.type = CellNull; break;
        case engine::Cell::Integer: cell.type = CellInt; cell.i = v.integer; break;
        case engine::Cell::Real: cell.type = CellReal; cell.d = v.real; break;
        default:
            cell.type = CellText;
            cell.p = v.text;
            cell.len = size_t(v.size);
            break;
        }
    }
    return Row(buildRow(cells, n));
}

Query::Row Query::encodeRow(const QVector<QVariant> &values) const
{
    const int n = heldColumns();
    std::vector<QByteArray> texts(static_cast<size_t>(n));
    std::vector<CellRef> cells(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const QVariant &v = values.value(c);
        CellRef &cell = cells[size_t(c)];
        if (isNullValue(v)) {
            cell.type = CellNull;
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            cell.type = CellInt;
            cell.i = v.toLongLong();
        } else if (v.typeId() == QMetaType::Double) {
            cell.type = CellReal;
            cell.d = v.toDouble();
        } else {
            texts[size_t(c)] = (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
                                   ? storedDateTimeText(v).toUtf8()
                                   : v.toString().toUtf8();
            cell.type = CellText;
            cell.p = texts[size_t(c)].constData();
            cell.len = size_t(texts[size_t(c)].size());
        }
    }
    return Row(buildRow(cells.data(), n));
}

QVariant Query::decodeCell(const char *row, int col) const
{
    if (!row || col < 0 || col >= m_columns.size())
        return QVariant();
    const char *b = row;
    const uint32_t *off = offsetsOf(b);
    const char *cell = b + off[col];
    switch (uint8_t(*cell)) {
    case CellInt: {
        qint64 v;
        std::memcpy(&v, cell + 1, 8);
        return QVariant(qlonglong(v));
    }
    case CellReal: {
        double v;
        std::memcpy(&v, cell + 1, 8);
        return QVariant(v);
    }
    case CellText: {
        const QString t = QString::fromUtf8(cell + 1, qsizetype(off[col + 1] - off[col] - 1));
        if (m_types.value(col) == ValueType::DateTime)
            return parseStoredDate(t);
        return QVariant(t);
    }
    default:
        return QVariant();
    }
}

QVector<QVariant> Query::rowValues(int row) const
{
    QVector<QVariant> v(m_columns.size());
    const char *held = m_store->at(row);
    for (int c = 0; c < m_columns.size(); ++c)
        v[c] = decodeCell(held, c);
    return v;
}

QVariant Query::value(int row, int col) const
{
    if (!m_store || !m_store->has(row))
        return QVariant();
    if (isPendingRow(row))
        return m_buffer.value(col);
    // Read as a grid paints: a row that cannot be read shows empty.
    return decodeCell(m_store->peek(row), col);
}

bool Query::rawCell(int row, int col, RawCell &out) const
{
    if (col < 0 || col >= m_columns.size() || isPendingRow(row) || !m_store || !m_store->has(row))
        return false;
    const char *b = m_store->at(row);
    if (!b)
        return false;
    const uint32_t *off = offsetsOf(b);
    const char *cell = b + off[col];
    out = RawCell();
    switch (uint8_t(*cell)) {
    case CellInt:
        out.kind = RawCell::Integer;
        std::memcpy(&out.integer, cell + 1, 8);
        break;
    case CellReal:
        out.kind = RawCell::Real;
        std::memcpy(&out.real, cell + 1, 8);
        break;
    case CellText:
        out.kind = RawCell::Text;
        out.text = cell + 1;
        out.size = qsizetype(off[col + 1] - off[col] - 1);
        break;
    default:
        break;
    }
    return true;
}

QString Query::displayForm(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return displayDateTime(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return shortDateText(v.toDate());
    return v.toString();
}

QString Query::displayText(int row, int col) const { return displayForm(value(row, col)); }

int Query::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Query::requireColumn(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        raiseError(msg::fieldNotFound(name));
    return i;
}

QVariant Query::column(const QString &name) const
{
    const int i = requireColumn(name);
    return m_cursor < 0 ? QVariant() : value(m_cursor, i);
}

QString Query::columnText(const QString &name) const { return displayForm(column(name)); }

// --- cursor -------------------------------------------------------------------

void Query::moveCursor(int row)
{
    requireOpen();
    if (m_state == QueryState::Inserting && !m_modified && row > m_cursor) {
        // the dropped new row no longer sits before the target
        --row;
    }
    finishPending();
    if (!m_store->has(0)) {
        m_cursor = -1;
        return;
    }
    // A row past those read is read on to (a search counts its rows only
    // when the row lies beyond its end or far past what was read).
    row = std::max(row, 0);
    if (!m_store->has(row))
        row = rowCount() - 1;
    if (row == m_cursor)
        return;
    m_cursor = row;
    Q_EMIT cursorMoved(m_cursor);
}

void Query::first() { moveCursor(0); }
void Query::last()
{
    requireOpen();
    moveCursor(rowCount() - 1);
}
void Query::prior() { requireOpen(); moveCursor(m_cursor - 1); }
void Query::next() { requireOpen(); moveCursor(m_cursor + 1); }
void Query::moveTo(int row) { moveCursor(row); }

// --- editing ------------------------------------------------------------------

void Query::finishPending()
{
    if (m_state != QueryState::Inserting && m_state != QueryState::Editing)
        return;
    if (m_keeper && m_settle) {
        // The change is its window's: written only when its user says so.
        if (!hasChanges()) {
            cancel();
            return;
        }
        const std::function<void()> settle = m_settle;
        settle();
        if (m_state == QueryState::Inserting || m_state == QueryState::Editing)
            withdrawAction();
        return;
    }
    if (m_modified)
        post();
    else
        cancel();
}

bool Query::hasChanges() const
{
    if (m_state == QueryState::Inserting)
        return m_modified;
    if (m_state != QueryState::Editing || !m_modified || m_cursor < 0)
        return false;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_changed.testBit(c) && displayForm(m_buffer.value(c)) != displayForm(decodeCell(m_store->at(m_cursor), c)))
            return true;
    return false;
}

void Query::setPendingKeeper(QObject *owner, std::function<void()> settle)
{
    m_keeper = owner;
    m_settle = std::move(settle);
}

void Query::clearPendingKeeper(QObject *owner)
{
    if (m_keeper == owner) {
        m_keeper = nullptr;
        m_settle = nullptr;
    }
}

QVariant Query::currentKey()
{
    if (!isOpen() || m_cursor < 0)
        return QVariant();
    const char *row = m_store->peek(m_cursor);
    return row ? decodeCell(row, keyIndex()) : QVariant();
}

void Query::insert()
{
    requireOpen();
    finishPending();
    const int pos = m_cursor < 0 ? 0 : m_cursor;
    m_store->insert(pos, Row());
    m_cursor = pos;
    m_buffer = QVector<QVariant>(m_columns.size());
    m_changed = QBitArray(m_columns.size());
    m_modified = false;
    m_state = QueryState::Inserting;
    Q_EMIT rowInserted(pos);
    Q_EMIT cursorMoved(pos);
    Q_EMIT stateChanged(m_state);
}

void Query::edit()
{
    requireOpen();
    if (m_state == QueryState::Inserting || m_state == QueryState::Editing)
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    m_buffer = rowValues(m_cursor);
    m_store->pin(m_cursor);
    m_changed = QBitArray(m_columns.size());
    m_modified = false;
    setState(QueryState::Editing);
}

void Query::cancel()
{
    if (m_state == QueryState::Inserting) {
        const int pos = m_cursor;
        m_store->erase(pos, false);
        m_buffer.clear();
        m_modified = false;
        m_state = QueryState::Browsing;
        if (m_cursor >= 0 && !m_store->has(m_cursor))
            m_cursor = rowCount() - 1;
        Q_EMIT rowRemoved(pos);
        Q_EMIT stateChanged(m_state);
        Q_EMIT cursorMoved(m_cursor);
    } else if (m_state == QueryState::Editing) {
        m_buffer.clear();
        m_store->pin(-1);
        m_modified = false;
        m_state = QueryState::Browsing;
        Q_EMIT stateChanged(m_state);
        Q_EMIT rowChanged(m_cursor);
        // While it was edited the row kept what it was read with, whatever
        // other desks announced; once the event loop runs again it is read
        // anew, or dropped when another desk deleted it meanwhile.
        if (m_versioned && m_cursor >= 0 && m_keyIndex >= 0) {
            const QVariant key = decodeCell(m_store->at(m_cursor), m_keyIndex);
            QTimer::singleShot(0, this, [this, key] {
                if (m_state != QueryState::Browsing || !m_store)
                    return;
                try {
                    int r = m_store->find(key);
                    if (r < 0)
                        r = m_store->findGone(key);
                    if (r < 0)
                        return;
                    if (rereadRow(r)) {
                        Q_EMIT rowChanged(r);
                        return;
                    }
                    dropFromResult(r);
                } catch (const VError &) {
                    // the next refresh reads it again
                }
            });
        }
    }
}

void Query::setColumn(const QString &name, const QVariant &value)
{
    const int i = requireColumn(name);
    if (m_state != QueryState::Inserting && m_state != QueryState::Editing)
        raiseError(msg::notEditing());
    QVariant v = value;
    switch (m_types.value(i)) {
    case ValueType::Integer:
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString();
            bool ok = false;
            const qlonglong n = t.trimmed().toLongLong(&ok);
            if (t.isEmpty()) {
                // an emptied cross-reference means "none": 0
                const ColumnDef *def = schema::findColumn(tableName(), m_columns[i]);
                v = def && def->kind == ColumnKind::CrossReference ? QVariant(qlonglong(0)) : QVariant();
            } else if (ok)
                v = QVariant(n);
            // otherwise the text goes to the engine, which refuses it
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt ||
                   v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Bool) {
            v = QVariant(v.toLongLong());
        }
        break;
    case ValueType::DateTime:
        // A date that is no date is refused here, before the row buffer changes.
        if (v.typeId() == QMetaType::QDate) {
            v = v.toDate().isValid() ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : QVariant();
        } else if (v.typeId() == QMetaType::QDateTime) {
            if (!v.toDateTime().isValid())
                v = QVariant();
        } else if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString();
            if (t.isEmpty()) {
                v = QVariant();
            } else {
                const QDateTime dt = dateFromText(t);
                if (!dt.isValid())
                    raiseError(msg::notDateTime(t));
                v = QVariant(dt);
            }
        }
        break;
    case ValueType::Text:
        if (v.isValid() && !v.isNull() && v.typeId() != QMetaType::QString)
            v = QVariant(displayForm(v));
        break;
    }
    checkStorable(tableName(), m_columns[i], v);
    m_buffer[i] = v;
    m_changed.setBit(i);
    m_modified = true;
    Q_EMIT rowChanged(m_cursor);
}

int Query::keyIndex()
{
    if (m_keyIndex == -2) {
        m_keyColumn = m_selection.key.isEmpty() ? m_conn->keyColumn(tableName()) : m_selection.key;
        m_keyIndex = m_keyColumn.isEmpty() ? -1 : columnIndex(m_keyColumn);
    }
    if (m_keyIndex < 0)
        raiseError(QStringLiteral("Insufficient key column information for updating or refreshing"));
    return m_keyIndex;
}

bool Query::rereadRow(int row)
{
    const int k = keyIndex();
    const char *held = m_store->at(row);
    const QVariant key = held ? decodeCell(held, k) : QVariant();
    Statement st(*m_conn, rowByKeySql());
    st.bind(1, key);
    if (!st.step())
        return false;  // gone from the database: keep what we hold
    if (!columnsMatch(st))
        return false;
    m_store->set(row, readRow(st));
    return true;
}

QString Query::rowByKeySql() const
{
    return tableRowsSql(quotedName(m_keyColumn) + QStringLiteral(" = $1"), QString());
}

QString Query::tableRowsSql(const QString &condition, const QString &order) const
{
    // Rows read again as they were first read: with their versions, or,
    // for a text run as given, as the text gives them.
    if (m_versioned || m_selection.isValid() || m_rowsOfTable)
        return m_conn->engine().rowsSql(tableName(), condition, order);
    QString sql = QStringLiteral("SELECT * FROM ") + quotedName(tableName());
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

bool Query::columnsMatch(const Statement &st) const { return st.columnCount() == heldColumns(); }

Query::Row Query::rowAsWritten(const Statement &st) const
{
    // Only a row with the columns held and its version, in that order.
    if (!m_versioned || !columnsMatch(st) || st.columnName(heldColumns() - 1) != QLatin1String(engine::kRowVersionColumn))
        return Row();
    for (int c = 0; c < m_columns.size(); ++c)
        if (st.columnName(c) != m_columns[c])
            return Row();
    return readRow(st);
}

QVariant Query::rowVersion(int row) const
{
    if (!m_versioned || !m_store->has(row))
        return QVariant();
    const char *b = m_store->at(row);
    if (!b)
        return QVariant();
    const uint32_t *off = offsetsOf(b);
    const int col = int(m_columns.size());
    const char *cell = b + off[col];
    if (uint8_t(*cell) == CellText)
        return QVariant(QString::fromUtf8(cell + 1, qsizetype(off[col + 1] - off[col] - 1)));
    if (uint8_t(*cell) == CellInt) {
        qint64 v;
        std::memcpy(&v, cell + 1, 8);
        return QVariant(qlonglong(v));
    }
    return QVariant();
}

void Query::post()
{
    if (m_state != QueryState::Inserting && m_state != QueryState::Editing)
        raiseError(msg::notEditing());
    const QString table = tableName();
    const int k = keyIndex();
    if (m_state == QueryState::Editing && !m_modified) {
        m_buffer.clear();
        setState(QueryState::Browsing);
        return;
    }
    QStringList cols;
    QVector<int> idx;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_changed.testBit(c)) {
            cols << quotedName(m_columns[c]);
            idx << c;
        }
    QVariant key;
    Row returned;   // the row as stored, where the engine hands it back
    engine::Backend &db = m_conn->engine();
    // Text that is no whole number, left in a number column: the file's
    // engine refuses it by the column's named check; a server refuses the
    // parameter without naming the column, so it is refused here in the
    // same words first.
    if (db.isServer())
        for (int c : idx)
            if (m_types.value(c) == ValueType::Integer && m_buffer[c].typeId() == QMetaType::QString)
                raiseError(refusedValueSentence() + QStringLiteral("\n%1 must be a whole number: \"%2\"")
                                                        .arg(m_columns[c], m_buffer[c].toString()));
    const qint64 changesBefore = db.totalChanges();
    // A register's record is written together with its history.
    const TableDef *journaled = history::registerOf(table);
    if (journaled && !history::keptHere(*m_conn))
        journaled = nullptr;
    std::optional<history::WriteScope> scope;
    if (journaled)
        scope.emplace(*m_conn);
    if (m_state == QueryState::Inserting) {
        QString sql;
        if (cols.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedName(table));
        } else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << db.marker(i + 1);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedName(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        Statement st(*m_conn, db.rowsReturned(engine::Sql{sql, {}, {}}, table, true));
        for (int i = 0; i < idx.size(); ++i)
            st.bind(i + 1, m_buffer[idx[i]]);
        if (st.step())
            returned = rowAsWritten(st);
        if (m_types.value(k) == ValueType::Integer && !m_changed.testBit(k))
            key = QVariant(qlonglong(db.lastInsertKey()));
        else
            key = m_buffer[k];
        if (journaled)
            history::record(*m_conn, *journaled, key, history::registeredAction());
    } else {
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral(" = ") + db.marker(int(sets.size()) + 1);
        const QVariant oldKey = decodeCell(m_store->at(m_cursor), k);
        // Where the engine keeps row versions, the row is written only as it
        // was read: a change made meanwhile elsewhere is never overwritten unseen.
        const QString versionCondition = m_versioned ? db.rowVersionCondition(int(idx.size()) + 2) : QString();
        QString where = quotedName(m_keyColumn) + QStringLiteral(" = ") + db.marker(int(idx.size()) + 1);
        if (!versionCondition.isEmpty())
            where += QStringLiteral(" AND ") + versionCondition;
        Statement st(*m_conn, db.rowsReturned(engine::Sql{QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                              .arg(quotedName(table), sets.join(QLatin1Char(',')), where),
                                                          {}, {}},
                                              table, false));
        for (int i = 0; i < idx.size(); ++i)
            st.bind(i + 1, m_buffer[idx[i]]);
        st.bind(idx.size() + 1, oldKey);
        if (!versionCondition.isEmpty())
            st.bind(idx.size() + 2, rowVersion(m_cursor));
        if (st.step())
            returned = rowAsWritten(st);
        if (st.rowsChanged() == 0) {
            if (!versionCondition.isEmpty()) {
                QStringList changed;
                for (int c : idx)
                    changed << m_columns[c];
                refuseStaleEdit(changed);
            }
            const QString notFound =
                QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");
            if (!rereadRow(m_cursor))
                endEditOfVanishedRow(notFound);
            raiseError(notFound);
        }
        key = m_changed.testBit(k) ? m_buffer[k] : oldKey;
        if (journaled) {
            std::vector<history::ColumnChange> changes;
            for (int c : idx) {
                const QVariant before = decodeCell(m_store->at(m_cursor), c);
                if (history::keptText(before) != history::keptText(m_buffer[c]))
                    changes.push_back({m_columns[c], before, m_buffer[c]});
            }
            if (!changes.empty())
                history::record(*m_conn, *journaled, key, history::modifiedAction(), changes);
        }
    }
    if (scope)
        scope->commit();
    recordWrite(key, changesBefore, m_cursor);
    QVector<QVariant> values = std::move(m_buffer);
    m_buffer.clear();
    m_modified = false;
    m_state = QueryState::Browsing;
    if (returned) {
        // The engine handed the row back as it stored it.
        m_store->set(m_cursor, std::move(returned));
        writeLogOf(m_conn).entries.back().reread = true;
    } else {
        // The change is written: the row now holds what the database holds.
        values[k] = key;
        m_store->set(m_cursor, encodeRow(values));
        try {
            // Read back at once: a refresh need not read this row again.
            if (rereadRow(m_cursor))
                writeLogOf(m_conn).entries.back().reread = true;
        } catch (const VError &) {
            // the row was written; what we hold from the buffer stands
        }
    }
    m_store->pin(-1);
    Q_EMIT stateChanged(m_state);
    Q_EMIT rowChanged(m_cursor);
}

void Query::remove()
{
    requireOpen();
    if (m_state == QueryState::Inserting) {
        cancel();
        return;
    }
    if (isEmpty())
        raiseError(msg::emptyDataset());
    if (m_state == QueryState::Editing)
        cancel();
    const int k = keyIndex();
    const QVariant key = decodeCell(m_store->at(m_cursor), k);
    bool goneBefore = false;
    {
        const qint64 changesBefore = m_conn->engine().totalChanges();
        // A register's record goes to the recycle bin, and into the
        // history, in the transaction of its deletion.
        const TableDef *journaled = history::registerOf(tableName());
        if (journaled && !history::keptHere(*m_conn))
            journaled = nullptr;
        std::optional<history::WriteScope> scope;
        QByteArray content;
        if (journaled) {
            scope.emplace(*m_conn);
            content = history::recordContent(*m_conn, *journaled, key);
        }
        // Where the engine keeps row versions, only the row as it was read
        // is deleted: a change made meanwhile elsewhere is shown first.
        const QString versionCondition = m_versioned ? m_conn->engine().rowVersionCondition(2) : QString();
        QString where = quotedName(m_keyColumn) + QStringLiteral(" = $1");
        if (!versionCondition.isEmpty())
            where += QStringLiteral(" AND ") + versionCondition;
        Statement st(*m_conn, QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedName(tableName()), where));
        st.bind(1, key);
        if (!versionCondition.isEmpty())
            st.bind(2, rowVersion(m_cursor));
        st.step();
        goneBefore = st.rowsChanged() == 0;
        if (journaled && !goneBefore) {
            history::keepInBin(*m_conn, *journaled, key, content);
            history::record(*m_conn, *journaled, key, history::deletedAction());
        }
        if (scope)
            scope->commit();
        recordWrite(key, changesBefore, -1);
        if (goneBefore && !versionCondition.isEmpty() && rereadRow(m_cursor)) {
            Q_EMIT rowChanged(m_cursor);
            raiseError(QStringLiteral("该记录在您读取之后已经被其他工作站修改，没有删除。\n"
                                      "现在显示的是它现在的内容；核对后如仍要删除，请再删除一次。"));
        }
    }
    const int pos = m_cursor;
    m_store->erase(pos, false);
    if (m_cursor >= 0 && !m_store->has(m_cursor))
        m_cursor = rowCount() - 1;
    Q_EMIT rowRemoved(pos);
    Q_EMIT cursorMoved(m_cursor);
    // Somebody else deleted it first: it is gone either way, but the user
    // learns that the deletion was not his.
    if (goneBefore && m_conn->engine().isServer())
        raiseError(QStringLiteral("该记录已经被其他工作站删除。"));
}

bool Query::rowInSelection(int row)
{
    requireOpen();
    if (!m_store->has(row))
        return false;
    const int k = keyIndex();
    Statement st = selectStatement(overSelectionSql(QStringLiteral("1"), quotedName(m_keyColumn) + QStringLiteral(" = ") + extraMarker(), true));
    bindParams(st);
    st.bind(st.parameterCount(), decodeCell(m_store->at(row), k));
    return st.step();
}

engine::Sql Query::overSelectionSql(const QString &what, const QString &condition, bool extra) const
{
    engine::Sql sql = selectText();
    sql.text = QStringLiteral("SELECT %1 FROM (%2) AS s WHERE %3").arg(what, sql.text, condition);
    if (extra)
        sql.parameters << QString();
    return sql;
}

QString Query::extraMarker() const
{
    // A text of the file's engine numbers a "?" after its own parameters.
    if (m_selection.isValid())
        return m_conn->engine().marker(int(m_selection.parameterNames().size()) + 1);
    if (m_rowsOfTable)
        return m_conn->engine().marker(int(m_where.parameters.size()) + 1);
    return QStringLiteral("?");
}

qint64 Query::countSelected(const QString &condition, const QVariant &except)
{
    if (!m_conn)
        raiseError(QStringLiteral("Missing Connection or ConnectionString"));
    QStringList terms;
    if (!condition.isEmpty())
        terms << QLatin1Char('(') + condition + QLatin1Char(')');
    const bool leaveOut = except.isValid() && !except.isNull();
    if (leaveOut) {
        const QString key = !m_keyColumn.isEmpty()        ? m_keyColumn
                            : !m_selection.key.isEmpty() ? m_selection.key
                                                         : m_conn->keyColumn(tableName());
        if (key.isEmpty())
            raiseError(QStringLiteral("Insufficient key column information for updating or refreshing"));
        terms << quotedName(key) + QStringLiteral(" <> ") + extraMarker();
    }
    // Without a condition, the bare count the engine takes from its
    // smallest index.
    engine::Sql sql;
    if (!terms.isEmpty()) {
        sql = overSelectionSql(QStringLiteral("count(*)"), terms.join(QStringLiteral(" AND ")), leaveOut);
    } else if (m_selection.isValid() && m_selection.wholeTable()) {
        sql.text = QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(m_selection.table));
    } else {
        sql = selectText();
        sql.text = QStringLiteral("SELECT count(*) FROM (%1) AS s").arg(sql.text);
    }
    Statement st = selectStatement(sql);
    bindParams(st);
    if (leaveOut)
        st.bind(st.parameterCount(), except);
    return st.step() ? st.integer(0) : 0;
}

void Query::dropFromResult(int row)
{
    requireOpen();
    if (m_state == QueryState::Inserting || m_state == QueryState::Editing)
        raiseError(QStringLiteral("Dataset not in browse mode"));
    if (!m_store->has(row))
        return;
    m_store->erase(row, true);
    if (m_cursor >= 0 && !m_store->has(m_cursor))
        m_cursor = rowCount() - 1;
    Q_EMIT rowRemoved(row);
    Q_EMIT cursorMoved(m_cursor);
}

Query::ReadStamp Query::databaseStamp() const
{
    engine::Backend *db = m_conn ? m_conn->backend() : nullptr;
    return db ? db->stamp() : ReadStamp();
}

void Query::recordWrite(const QVariant &key, qint64 changesBefore, int row)
{
    WriteLog &log = writeLogOf(m_conn);
    log.entries.push_back({this, row, tableName(), key, changesBefore, m_conn->engine().totalChanges()});
    while (log.entries.size() > kWritesKept) {
        log.entries.pop_front();
        ++log.first;
    }
}

// When nobody but this program's own queries wrote since the rows were read
// (no commit of another connection, the same schema, and every change of
// this connection one of the logged writes), only the rows those writes
// touched can differ from the file: re-read just them. False when that
// cannot be told; the caller then re-reads everything.
bool Query::refreshTouchedRows(const ReadStamp &now)
{
    if (!m_readStamp.valid() || !now.valid() || now.dataVersion != m_readStamp.dataVersion ||
        now.schemaVersion != m_readStamp.schemaVersion)
        return false;
    const WriteLog &log = writeLogOf(m_conn);
    if (m_readLogPosition < log.first || m_readLogPosition > log.end())
        return false;
    const QString table = tableName();
    qint64 changes = m_readStamp.changes;
    std::vector<std::pair<QVariant, int>> touched;   // key, the row it was written at
    for (quint64 pos = m_readLogPosition; pos < log.end(); ++pos) {
        const WriteEntry &e = log.entries[size_t(pos - log.first)];
        if (e.before != changes)
            return false;    // something else wrote in between
        changes = e.after;
        if (e.writer == this && e.reread)
            continue;     // our row holds what the write left
        if (e.key.isValid() && e.table.compare(table, Qt::CaseInsensitive) == 0)
            touched.emplace_back(e.key, e.writer == this ? e.row : -1);
    }
    if (changes != now.changes)
        return false;
    std::vector<int> rows;   // the rows re-read
    if (!touched.empty()) {
        const int k = keyIndex();
        Statement st(*m_conn, rowByKeySql());
        if (!columnsMatch(st))
            return false;
        const int n = rowCount();
        auto reread = [&](int row, const QVariant &key) {
            st.reset();
            st.bind(1, key);
            if (st.step()) {
                m_store->set(row, readRow(st));
                rows.push_back(row);
            }
            // gone from the database: keep what we hold
        };
        for (const auto &[key, hint] : touched) {
            // Our own write is usually still where we made it; otherwise,
            // or for another query's write, the row is looked for by key.
            if (hint >= 0 && hint < n && rowHasKey(m_store->at(hint), k, key)) {
                reread(hint, key);
                continue;
            }
            const int r = m_store->find(key);
            if (r >= 0)
                reread(r, key);
        }
        // A page holds no row another query deleted: the rows are counted again.
        if (m_store->paged() && !static_cast<rows::PagedStore *>(m_store.get())->rowsStand())
            return false;
    }
    m_readStamp = now;
    m_readLogPosition = log.end();
    for (int row : rows)
        Q_EMIT rowChanged(row);
    return true;
}

void Query::refresh()
{
    requireOpen();
    finishPending();
    // What other desks wrote and the event loop has not yet brought in is
    // applied first, row by row: the rows can then stay as they are.
    m_conn->deliverAnnouncements();
    if (!m_store->has(0)) {
        Q_EMIT rowsRefreshed(true);
        return;
    }
    const ReadStamp stamp = databaseStamp();
    if (refreshTouchedRows(stamp)) {
        Q_EMIT rowsRefreshed(false);
        return;
    }
    if (m_store->paged()) {
        refreshPages(stamp);
        return;
    }
    const int k = keyIndex();
    if (m_types.value(k) != ValueType::Integer) {
        for (int r = 0; r < rowCount(); ++r)
            rereadRow(r);
        m_readStamp = stamp;
        Q_EMIT rowsRefreshed(true);
        return;
    }
    std::vector<std::pair<qint64, int>> keys;
    keys.reserve(size_t(rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant v = decodeCell(m_store->at(r), k);
        if (v.typeId() == QMetaType::LongLong)
            keys.emplace_back(v.toLongLong(), r);
    }
    const QString table = quotedName(tableName());
    const QString key = quotedName(m_keyColumn);
    qint64 maxKey = 0;
    {
        Statement st(*m_conn, QStringLiteral("SELECT max(%1) FROM %2").arg(key, table));
        if (st.step())
            maxKey = st.integer(0);
    }
    if (qint64(keys.size()) * 4 < maxKey) {
        // A small share of the table (a search, a lookup): each row by its key.
        Statement st(*m_conn, rowByKeySql());
        if (!columnsMatch(st))
            raiseError(QStringLiteral("The table's columns no longer match the query"));
        for (const auto &[value, row] : keys) {
            st.reset();
            st.bind(1, QVariant(qlonglong(value)));
            if (st.step())
                m_store->set(row, readRow(st));
            // gone from the database: keep what we hold
        }
    } else {
        // Most of the table: one read in key order, merged with the keys we hold.
        std::sort(keys.begin(), keys.end());
        Statement st(*m_conn, tableRowsSql(QString(), key));
        if (!columnsMatch(st))
            raiseError(QStringLiteral("The table's columns no longer match the query"));
        size_t i = 0;
        while (i < keys.size() && st.step()) {
            const qint64 current = st.integer(k);
            while (i < keys.size() && keys[i].first < current)
                ++i;  // gone from the database: keep what we hold
            while (i < keys.size() && keys[i].first == current) {
                m_store->set(keys[i].second, readRow(st));
                ++i;
            }
        }
    }
    m_readStamp = stamp;
    m_readLogPosition = writeLogOf(m_conn).end();
    Q_EMIT rowsRefreshed(true);
}

// The pages are read again as they are next shown. Where the rows of the
// table no longer number what the result holds (another desk deleted some
// without a word reaching this one), the result is read again from the
// start, on the record the cursor stood at.
void Query::refreshPages(const ReadStamp &stamp)
{
    auto *pages = static_cast<rows::PagedStore *>(m_store.get());
    pages->forgetPages();
    if (!pages->rowsStand()) {
        reopenAt(currentKey());
        return;
    }
    m_readStamp = stamp;
    m_readLogPosition = writeLogOf(m_conn).end();
    Q_EMIT rowsRefreshed(true);
}

// --- several desks ---------------------------------------------------------------

void Query::refuseStaleEdit(const QStringList &changedColumns)
{
    const int row = m_cursor;
    const QVector<QVariant> entries = m_buffer;
    QVector<QVariant> read(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        read[c] = decodeCell(m_store->at(row), c);
    if (!rereadRow(row)) {
        // Deleted elsewhere: nothing can take the entries any more. The user
        // learns why, and the register goes on without the row.
        endEditOfVanishedRow(QStringLiteral("该记录已经被其他工作站删除，您的修改没有保存。\n"
                                            "Row cannot be located for updating. Some values may have been changed since it was last read"));
    }
    // The row as it now stands, with what the user really changed kept over
    // it: a second save applies his changes to what the other desk left,
    // and never writes back the old values of what he did not touch.
    QStringList lines;
    for (int c = 0; c < m_columns.size(); ++c) {
        const QVariant now = decodeCell(m_store->at(row), c);
        const bool edited = m_changed.testBit(c) && changedColumns.contains(m_columns[c]) &&
                            displayForm(entries.value(c)) != displayForm(read.value(c));
        if (!edited) {
            m_buffer[c] = now;
            m_changed.clearBit(c);
            continue;
        }
        if (displayForm(now) != displayForm(entries.value(c)))
            lines << QStringLiteral("%1：现在是“%2”，您输入的是“%3”")
                         .arg(m_columns[c], displayForm(now), displayForm(entries.value(c)));
    }
    m_modified = m_changed.count(true) > 0;
    Q_EMIT rowChanged(row);
    raiseError(QStringLiteral("该记录在您读取之后已经被其他工作站修改，您的修改没有保存。\n%1%2"
                              "其他内容已显示为现在的值；您输入的内容仍然保留，核对后再次保存即可。")
                   .arg(lines.join(QLatin1Char('\n')), lines.isEmpty() ? QString() : QStringLiteral("\n")));
}

void Query::endEditOfVanishedRow(const QString &message)
{
    const int row = m_cursor;
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_state = QueryState::Browsing;
    m_store->erase(row, false);
    if (m_cursor >= 0 && !m_store->has(m_cursor))
        m_cursor = rowCount() - 1;
    Q_EMIT stateChanged(m_state);
    Q_EMIT rowRemoved(row);
    Q_EMIT cursorMoved(m_cursor);
    raiseError(message);
}

void Query::applyRemoteChanges(const std::vector<engine::RemoteChange> &changes)
{
    if (!isOpen() || changes.empty())
        return;
    const ReadStamp now = databaseStamp();
    // The rows were current before these changes: after them they are again.
    const bool wasCurrent = m_readStamp.valid() && m_readStamp.dataVersion == now.dataVersion - qint64(changes.size());
    const QString table = tableName();
    std::vector<const engine::RemoteChange *> mine;
    for (const engine::RemoteChange &c : changes)
        if (c.table.compare(table, Qt::CaseInsensitive) == 0)
            mine.push_back(&c);
    const bool pending = m_state == QueryState::Inserting || m_state == QueryState::Editing;
    if (mine.empty()) {
        if (wasCurrent)
            m_readStamp.dataVersion = now.dataVersion;
        return;
    }
    const int k = keyIndex();
    const bool replaced = std::any_of(mine.begin(), mine.end(),
                                      [](const engine::RemoteChange *c) { return c->kind == engine::RemoteChange::Replaced; });
    if ((mine.size() > 1000 || replaced) && !pending) {
        // A whole register changed at once (a cleanup, a restore): read it again.
        reopenAt(m_cursor >= 0 ? decodeCell(m_store->at(m_cursor), k) : QVariant());
        return;
    }
    const bool wholeTable = selectsWholeTable();
    for (const engine::RemoteChange *c : mine) {
        if (c->kind == engine::RemoteChange::Replaced)
            continue;   // the rows stay behind the database: the next refresh reads them again
        const QVariant key(qlonglong{c->key});
        const int row = c->kind == engine::RemoteChange::Deleted ? m_store->findGone(key) : m_store->find(key);
        // The row being edited keeps the version it was read with: its save
        // then learns of the other desk's change instead of overwriting it.
        if (row >= 0 && pending && row == m_cursor) {
            if (c->kind == engine::RemoteChange::Deleted)
                Q_EMIT currentRowDeletedElsewhere();
            continue;
        }
        if (c->kind == engine::RemoteChange::Deleted) {
            if (row < 0)
                continue;
            m_store->erase(row, false);
            const bool cursorMoves = row <= m_cursor;
            const bool current = row == m_cursor;
            if (row < m_cursor || (m_cursor >= 0 && !m_store->has(m_cursor)))
                --m_cursor;
            Q_EMIT rowRemoved(row);
            if (cursorMoves)
                Q_EMIT cursorMoved(m_cursor);
            if (current)
                Q_EMIT currentRowDeletedElsewhere();
            continue;
        }
        if (row >= 0) {
            if (rereadRow(row))
                Q_EMIT rowChanged(row);
            continue;
        }
        // A new row: held when the query's selection takes it in.
        if (!wholeTable) {
            Statement in = selectStatement(overSelectionSql(QStringLiteral("1"), quotedName(m_keyColumn) + QStringLiteral(" = ") + extraMarker(), true));
            bindParams(in);
            in.bind(in.parameterCount(), QVariant(qlonglong{c->key}));
            if (!in.step())
                continue;
        }
        Statement st(*m_conn, rowByKeySql());
        st.bind(1, QVariant(qlonglong{c->key}));
        if (!st.step() || !columnsMatch(st))
            continue;
        m_store->insert(rowCount(), readRow(st));
        const int pos = rowCount() - 1;
        const bool wasEmpty = m_cursor < 0;
        if (wasEmpty)
            m_cursor = 0;
        Q_EMIT rowInserted(pos);
        if (wasEmpty)
            Q_EMIT cursorMoved(m_cursor);
    }
    if (wasCurrent && !replaced)
        m_readStamp.dataVersion = now.dataVersion;
}
