#pragma once
// Where a query keeps the rows of its result. Row indices are positions in
// the result as the query shows it; a row is one block made by the query
// (its cells, then the row version where the engine keeps one).
//
// Two stores stand behind the same calls: the whole result held in memory
// (any query), and pages of it (a query of a whole table, or of a table
// narrowed by filter terms, read in the order of its integer key): only the
// pages near what was last read are held, each read by key order from its
// neighbour (a keyset) or, for a far jump, by its position; the number of
// rows comes from the engine. The first rows, and those of a jump to an
// end, are read as a screen's worth; the pages read on from them are full.
//
// The paged result is the selected rows up to the highest key the table
// held when it was read (rows other desks add later come in as they are
// announced), less the rows taken out of it, with the rows this query added
// (and those announced) standing where they were put, as the whole result
// has them. A paged result counts its rows only when its size is first
// asked or its end is reached by reading on: its first rows come without a
// walk over every row it selects. A row of a narrowed result that is
// written again stays where it stands, whether it still meets the terms or
// not, as the whole result keeps it.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class Statement;

namespace rows {

struct Free {
    void operator()(char *p) const { std::free(p); }
};
using Row = std::unique_ptr<char, Free>;

// Whether the queries that can hold pages do so, and their sizes. Read
// from VELMORIA_PAGED ("0" or "1") and VELMORIA_PAGE_ROWS at first use;
// tests set them directly.
struct Paging {
    bool on = true;
    int pageRows = 200;
    int pagesKept = 8;
    // Rows a grid shows on one screen: the first rows and a jump to an end
    // read this many (at most a page).
    int screenRows = 50;
};
Paging &paging();

class Store {
public:
    virtual ~Store() = default;
    virtual bool paged() const = 0;
    virtual int size() const = 0;
    // Whether size() answers without asking the engine to count.
    virtual bool sized() const { return true; }
    // The rows known to stand in the result without counting them: size()
    // once it is known, otherwise the rows read so far (never fewer as
    // pages are let go).
    virtual int known() const { return size(); }
    // Called once when a store that had not counted its rows learns their
    // number (asked, or its end read), whatever call made it learn it.
    void onSized(std::function<void()> call) { m_onSized = std::move(call); }
    // Whether there is a row at i; a store that has not counted its rows
    // yet reads on to tell, without counting.
    virtual bool has(int i) { return i >= 0 && i < size(); }
    // The row at i, read when it is not held; null for a row being
    // inserted. Raises what the engine raises. The row stays valid until
    // the store changes or two more rows are read.
    virtual const char *at(int i) = 0;
    // The same without raising: null when the row cannot be read.
    const char *peek(int i) noexcept;
    virtual void set(int i, Row row) = 0;
    // A row (null for one being inserted) put in at position pos.
    virtual void insert(int pos, Row row) = 0;
    // Takes the row at pos out of the result; `stays` when it remains in
    // the database (dropped from the result only).
    virtual void erase(int pos, bool stays) = 0;
    // The position of the row with this key, -1 when the result has none.
    virtual int find(const QVariant &key) = 0;
    // The same for a row the cursor is to be moved to: a store that has
    // not counted its rows reads on to it rather than counting.
    virtual int locate(const QVariant &key) { return find(key); }
    // The same for a row another desk deleted from the database.
    virtual int findGone(const QVariant &key) { return find(key); }
    // Keeps the row at i as it is now while it is being edited (a paged
    // store would otherwise read it anew); -1 lets go.
    virtual void pin(int i) { (void)i; }

protected:
    void tellSized() const
    {
        if (m_onSized)
            m_onSized();
    }

private:
    std::function<void()> m_onSized;
};

// The whole result in memory.
class WholeStore final : public Store {
public:
    using KeyMatch = std::function<bool(const char *row, const QVariant &key)>;
    WholeStore(std::deque<Row> rows, KeyMatch keyMatch) : m_rows(std::move(rows)), m_keyMatch(std::move(keyMatch)) {}
    bool paged() const override { return false; }
    int size() const override { return int(m_rows.size()); }
    const char *at(int i) override { return m_rows[size_t(i)].get(); }
    void set(int i, Row row) override { m_rows[size_t(i)] = std::move(row); }
    void insert(int pos, Row row) override { m_rows.insert(m_rows.begin() + pos, std::move(row)); }
    void erase(int pos, bool) override { m_rows.erase(m_rows.begin() + pos); }
    int find(const QVariant &key) override;

private:
    std::deque<Row> m_rows;
    KeyMatch m_keyMatch;
};

// Pages of a whole table in the order of its integer key.
class PagedStore final : public Store {
public:
    struct Reader {
        // One row of a statement as the query holds it.
        std::function<Row(const Statement &)> read;
        // The key of a held row.
        std::function<qint64(const char *)> keyOf;
        // The engine's select of the table's rows that meet a condition, in
        // an order, with what follows it (a LIMIT).
        std::function<QString(const QString &condition, const QString &order, const QString &after)> select;
        // For a table narrowed by filter terms: the engine's select of the
        // narrowed rows (as select() gives it), and what binds its named
        // parameters; empty for the whole table.
        QString narrowed;
        // The names of its parameters in order, as the engine wrote them.
        QStringList narrowedParameters;
        std::function<void(Statement &)> bindTerms;
    };
    // `table` and `key` as they stand in SQL (quoted).
    PagedStore(Connection *connection, const QString &table, const QString &key, Reader reader);

    // Reads the highest key now, holding nothing; the rows are counted later.
    void start();
    // The first page's statement, for its columns; its rows are then kept
    // by keepFirstPage.
    QString firstPageSql() const;
    // A statement of this store's text, with the terms' parameters bound.
    std::unique_ptr<Statement> over(const QString &sql);
    // Keeps the rows of the first page's statement, run already: standing
    // on its first row (onRow), or past its end.
    void keepFirstPage(Statement &st, bool onRow);

    // The selected rows up to the highest key, less those taken out, as
    // the engine counts them now.
    qint64 countInDatabase();
    // Whether the rows whose positions are known still number what they
    // did when read (none deleted since without a word): counted, the
    // engine counts every selected row; uncounted, those up to the last
    // row read.
    bool rowsStand();
    // Forgets every page (the next reads read again).
    void forgetPages();

    bool paged() const override { return true; }
    int size() const override;
    bool sized() const override { return m_countKnown; }
    int known() const override;
    bool has(int i) override;
    const char *at(int i) override;
    void set(int i, Row row) override;
    void insert(int pos, Row row) override;
    void erase(int pos, bool stays) override;
    int find(const QVariant &key) override;
    int locate(const QVariant &key) override;
    int findGone(const QVariant &key) override;
    void pin(int i) override;

    // For tests: the rows held now.
    int heldRows() const;

private:
    struct Page {
        int start;                 // position among the table's rows
        std::vector<Row> rows;
        qint64 firstKey, lastKey;
        quint64 used;
    };
    // A row this query put in (or an announced one) at its own position.
    struct Added {
        int pos;
        qint64 key;     // 0 while it is being inserted
        bool pending;
        Row row;        // null: to be read by key
    };

    // The selected rows that meet `condition` too (empty: no more), in
    // `order`, with `after` (a LIMIT) following.
    QString baseSql(const QString &condition, const QString &order, const QString &after) const;
    QString baseCondition() const;
    bool narrowed() const { return !m_reader.narrowed.isEmpty(); }
    // What the rows are selected from: the table, or the narrowed select.
    QString source() const;
    // Takes the row at b out of the rows the terms select (and the pages).
    void dropBase(int b);
    // The number of selected rows, counted when not known yet. The const
    // form never raises: unknown, it answers the rows known so far.
    int counted();
    int countedQuietly() const;
    // Rows known to stand in the result before any count (the pages read
    // on from the first).
    int knownRows() const { return m_knownEnd; }
    // The count is now known: what follows from it.
    void learnedCount(int n);
    // The index among the added rows at position i, or -1; `base` gets the
    // position among the table's rows otherwise.
    int addedAt(int i, int *base) const;
    const char *baseRow(int b);
    Page *pageOf(int b);
    // False when it read fewer rows than it asked for (the end is reached).
    bool readForward(const Page &from);
    void readBackward(const Page &from);
    void readAround(int b);
    void keep(Page page);
    void exclude(qint64 key);
    bool excluded(qint64 key) const;
    // The position in the result of the row at b among the table's rows.
    int position(int b) const;
    // Finds a key among the rows held; false when only the engine can tell.
    bool findHeld(const QVariant &key, qint64 &k, int &pos) const;
    int findAt(const QVariant &key, bool readTo);
    // Reads a screen's worth from the row with this key, at b, past the
    // rows read so far.
    void readFrom(int b, qint64 key);
    Row readByKey(qint64 key);

    Connection *m_conn;
    QString m_table, m_key;
    Reader m_reader;
    qint64 m_maxKey = 0;
    int m_baseCount = 0;
    bool m_countKnown = true;
    // Uncounted: the rows known to stand in the result (read so far), and
    // the key of the last of them, from which reading goes on.
    int m_knownEnd = 0;
    qint64 m_knownEndKey = 0;
    std::vector<qint64> m_excluded;   // sorted
    std::vector<Added> m_added;       // by position
    std::vector<Page> m_pages;        // by start, none overlapping
    quint64 m_clock = 0;
    int m_pinned = -1;
    Row m_pinnedRow;
};
}
