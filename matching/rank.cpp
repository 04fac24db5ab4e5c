/*
 * Ranks one record against every record of the other side of its pair, reading that table in
 * keyset pages rather than all at once. Each row's key and cross-reference are read first; only
 * free rows become candidates. The candidate's shown columns and attribute texts go into the
 * ranking's spool, and its verdicts come from judge, with a small per-attribute memo of texts
 * already judged. Ranking::listed then filters and orders the stored candidates by the ticked
 * criteria without reading the table again, and shown and texts read the spooled fields back in
 * the order rank appended them.
 */
#include "matching/rank.h"
#include "data/sql_names.h"

#include "data/engine.h"
#include "data/row_store.h"


#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace matching {

namespace {

// The judgements of one attribute already made against the fixed record,
// by the other record's texts (value, then unit after a separator).
class Memo {
public:
    // The verdict remembered for `key`, or nullptr.
    const Verdict *find(const char *key, int size) const
    {
        // A linear scan comparing size first, then bytes; a verdict is only valid for the fixed
        // record and settings of the one rank call that owns the memo.
        for (const Entry &e : m_entries)
            if (int(e.key.size()) == size && std::memcmp(e.key.data(), key, size_t(size)) == 0)
                return &e.verdict;
        return nullptr;
    }
    // At 64 entries the memo stops growing; texts beyond that are judged afresh every time they
    // occur.
    bool full() const { return m_entries.size() >= 64; }
    void add(const char *key, int size, Verdict v) { m_entries.push_back({std::string(key, size_t(size)), v}); }

private:
    struct Entry {
        std::string key;
        Verdict verdict;
    };
    std::vector<Entry> m_entries;
};

// A view only: the text is owned by the engine's row or by the per-column number buffer, not by
// the Cell.
struct Cell {
    const char *text;
    int size;
};
// A cell's text as the engine holds it; a number in its text form, kept
// per column until the column is read again.
Cell cell(const Statement &st, int col)
{
    const engine::Cell v = st.cell(col);
    if (v.kind == engine::Cell::Text)
        return {v.text, int(v.size)};
    if (v.kind == engine::Cell::Null)
        return {"", 0};
    // Holds the text form of non-text cells, one string per column, so the returned pointer stays
    // valid until the same column is read again; rank reads a value and its unit from different
    // columns, so both views stay valid together.
    static thread_local std::vector<std::string> numbers;
    if (numbers.size() <= size_t(col))
        numbers.resize(size_t(col) + 1);
    numbers[size_t(col)] = st.text(col).toStdString();
    return {numbers[size_t(col)].data(), int(numbers[size_t(col)].size())};
}

bool cellUntaken(const Statement &st, int col)
{
    // An integer 0 or a null counts as nobody; any other kind goes through its text, so " 0 " or
    // an empty string also count as untaken.
    const engine::Cell v = st.cell(col);
    switch (v.kind) {
    case engine::Cell::Null: return true;
    case engine::Cell::Integer: return v.integer == 0;
    default: {
        const Cell c = cell(st, col);
        return isUntaken(QByteArray::fromRawData(c.text, c.size));
    }
    }
}
}

QStringList shownColumns(Pair, Side otherSide)
{
    // The pair is not consulted: both pairs show the same columns for a given side.
    if (otherSide == Side::Listing)
        return {QStringLiteral("所处路段"), QStringLiteral("联系人"), QStringLiteral("联系电话")};
    return {QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("联系电话")};
}

QString Ranking::shown(const Candidate &c, int column) const
{
    // skipTo counts fields from the start of the record, so column 0 is the first shown column.
    return QString::fromUtf8(Spool::Fields(pool.record(c.texts)).skipTo(column));
}

Texts Ranking::texts(const Candidate &c) const
{
    Spool::Fields fields(pool.record(c.texts));
    // Skips the shown columns; rank appends exactly two fields per attribute (an empty unit where
    // there is no unit column), so value and unit always alternate after them.
    for (int i = 0; i < shownColumns; ++i)
        fields.next();
    Texts out;
    for (int i = 0; i < AttributeCount; ++i) {
        out.value[i] = fields.next().toByteArray();
        out.unit[i] = fields.next().toByteArray();
    }
    return out;
}

QVector<int> Ranking::listed(const std::array<bool, AttributeCount> &ticked, bool showDismissed, Funnel *funnel) const
{
    Funnel f;
    // The candidates count every row of the other table, taken ones included, whereas passing and
    // the per-attribute counts cover only the rows listed.
    f.candidates = candidates;
    QVector<int> out;
    // When the ranked record is itself taken, nothing is listed and every count but the candidates
    // stays 0.
    if (!recordTaken) {
        for (int i = 0; i < int(free.size()); ++i) {
            const Candidate &c = free[size_t(i)];
            if (c.dismissed && !showDismissed)
                continue;
            bool kept = true;
            for (int a = 0; a < AttributeCount && kept; ++a)
                kept = !(ticked[a] && c.verdicts[a] == Verdict::Misses);
            if (!kept)
                continue;
            // every count below the candidates describes the rows listed
            ++f.passing;
            for (int a = 0; a < AttributeCount; ++a) {
                if (c.verdicts[a] == Verdict::Fits)
                    ++f.fits[a];
                else if (c.verdicts[a] == Verdict::Near)
                    ++f.near[a];
            }
            out << i;
        }
    }
    // Highest score first; equal scores fall back to the smaller key, so the order is stable
    // between calls.
    std::sort(out.begin(), out.end(), [this](int a, int b) {
        const Candidate &x = free[size_t(a)], &y = free[size_t(b)];
        return x.score != y.score ? x.score > y.score : x.key < y.key;
    });
    if (funnel)
        *funnel = f;
    return out;
}

QString rankingSql(Pair pair, Side other)
{
    const PairTables &t = tables(pair);
    // The column order here is the one rank's column indexes assume: changing one without the
    // other misreads every attribute.
    QStringList cols{quotedName(other == Side::Listing ? t.listingKey : t.clientKey),
                     quotedName(other == Side::Listing ? t.listingTaken : t.clientTaken)};
    for (const QString &s : shownColumns(pair, other))
        cols << quotedName(s);
    for (const AttributeDef &d : attributes(pair)) {
        cols << quotedName(other == Side::Listing ? d.listingColumn : d.wishColumn);
        const QString unit = other == Side::Listing ? d.listingUnit : d.wishUnit;
        if (!unit.isEmpty())
            cols << quotedName(unit);
    }
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(cols.join(QStringLiteral(", ")), quotedName(other == Side::Listing ? t.listingTable : t.clientTable));
}

Ranking rank(Connection &c, Pair pair, Side side, qint64 key, const QByteArray &ownCrossReference, const Texts &own,
             const Settings &s, const QHash<qint64, Mark> &marks)
{
    Ranking r;
    r.pair = pair;
    r.side = side;
    r.key = key;
    r.own = own;
    // The record's own cross-reference decides whether listed shows anything at all.
    r.recordTaken = !isUntaken(ownCrossReference);

    const Side other = side == Side::Listing ? Side::Client : Side::Listing;
    const auto &attrs = attributes(pair);
    r.shownColumns = int(shownColumns(pair, other).size());

    // key, cross-reference, the shown columns, then value and unit of each
    // attribute (the unit column only where there is one).
    std::array<int, AttributeCount> valueCol{}, unitCol{};
    // For rent with the other side a house: 0 key, 1 taken, 2 to 4 shown, 5 to 13 the nine values,
    // and 14 the rent's unit, the only unit column.
    int col = 2 + r.shownColumns;
    for (int a = 0; a < AttributeCount; ++a) {
        const AttributeDef &d = attrs[a];
        valueCol[a] = col++;
        unitCol[a] = (other == Side::Listing ? d.listingUnit : d.wishUnit).isEmpty() ? -1 : col++;
    }
    // The other table in pages of its key order, as many rows a page as a
    // register query keeps: never its whole result at once (a server would
    // hand over every row in one piece).
    const PairTables &t = tables(pair);
    const QString keyColumn = quotedName(other == Side::Listing ? t.listingKey : t.clientKey);
    // At least one row a page, even if the paging settings are zero.
    const int pageRows = std::max(1, rows::paging().pageRows * rows::paging().pagesKept);
    Statement st(c, rankingSql(pair, other) +
                        QStringLiteral(" WHERE %1 > $1 ORDER BY %1 LIMIT %2").arg(keyColumn).arg(pageRows));
    // Starting below every key makes the first page begin at the table's start.
    qint64 last = std::numeric_limits<qint64>::min();
    int onPage = 0;
    bool reading = false;
    // Steps within the current page; when it runs out, a full page means more may follow, so the
    // statement is reset and rebound to the last key read. A last page that is exactly full costs
    // one more query that returns no row.
    auto step = [&] {
        if (reading) {
            if (st.step()) {
                ++onPage;
                return true;
            }
            if (onPage < pageRows)
                return false;   // the page was not full: no rows after it
            st.reset();
        }
        // the next page, after the last key read
        st.bind(1, last);
        reading = true;
        onPage = 0;
        if (!st.step())
            return false;
        ++onPage;
        return true;
    };

    // One memo per attribute, since the same text can judge differently under different
    // attributes.
    std::array<Memo, AttributeCount> memo;
    // An attribute the record leaves blank is unknown with every other record.
    std::array<bool, AttributeCount> ownBlank{};
    for (int a = 0; a < AttributeCount; ++a)
        ownBlank[a] = isBlank(own.value[a]);
    // Reused across rows to avoid allocating a key per cell.
    std::string key_;
    while (step()) {
        ++r.candidates;
        // The key is taken before the taken check so the next page still starts after rows that
        // are skipped.
        last = st.integer(0);
        if (!cellUntaken(st, 1))
            continue;
        Candidate cand;
        cand.key = last;
        const auto m = marks.constFind(cand.key);
        if (m != marks.constEnd()) {
            cand.dismissed = m->dismissed;
            cand.offered = m->offered;
        }
        // The pool's record count before appending names the record these fields are about to
        // form.
        cand.texts = r.pool.records();
        for (int i = 0; i < r.shownColumns; ++i) {
            const Cell v = cell(st, 2 + i);
            r.pool.appendField(QByteArrayView(v.text, v.size));
        }
        for (int a = 0; a < AttributeCount; ++a) {
            const Cell v = cell(st, valueCol[a]);
            const Cell u = unitCol[a] >= 0 ? cell(st, unitCol[a]) : Cell{"", 0};
            r.pool.appendField(QByteArrayView(v.text, v.size));
            // The unit is appended even when empty, keeping two fields per attribute for texts().
            r.pool.appendField(QByteArrayView(u.text, u.size));
            // judge would give Unknown for a blank own text anyway; this skips building the key
            // and the memo lookup.
            if (ownBlank[a]) {
                cand.verdicts[a] = Verdict::Unknown;
                continue;
            }
            // The 0x1f separator keeps value "ab" with unit "c" apart from value "a" with unit
            // "bc".
            key_.assign(v.text, size_t(v.size));
            key_.push_back('\x1f');
            key_.append(u.text, size_t(u.size));
            if (const Verdict *known = memo[a].find(key_.data(), int(key_.size()))) {
                cand.verdicts[a] = *known;
                continue;
            }
            const QByteArray value = QByteArray::fromRawData(v.text, v.size), unit = QByteArray::fromRawData(u.text, u.size);
            // judge always takes the house's texts first, so the own texts go first only when the
            // ranked record is the house.
            const Verdict verdict = side == Side::Listing
                                        ? judge(pair, a, s, own.value[a], own.unit[a], value, unit)
                                        : judge(pair, a, s, value, unit, own.value[a], own.unit[a]);
            cand.verdicts[a] = verdict;
            if (!memo[a].full())
                memo[a].add(key_.data(), int(key_.size()), verdict);
        }
        // endRecord closes the candidate's record after all its fields; finish seals the pool once
        // no row remains.
        r.pool.endRecord();
        cand.score = score(cand.verdicts, s);
        r.free.push_back(cand);
    }
    r.pool.finish();
    return r;
}
}
