#include "data/quick_index.h"
#include "data/backend.h"
#include "data/engine.h"
#include "data/pinyin.h"
#include "data/schema.h"
#include "data/sql_names.h"
#include "platform/error.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace quick {
namespace {

using K = FieldKind;

// The character that stands in the file's documents for everything that
// is neither letter nor digit (a private-use character: the full-text
// engine takes it as part of a word), and that separates the forms.
constexpr char16_t kOther = 0xE000;

const char *kForms = "快速查找";
// The record of each document, with the texts of the record's short fields
// (all but the remarks) as the document was made from them: a search
// checks its candidates against them without reading the registers.
const char *kOwners = "快速查找记录";
// The table of an earlier form of the index, without those texts.
const char *kOldOwners = "快速查找号";
// Between the short fields' texts.
constexpr char16_t kFieldSeparator = 0x1F;
const char *kReadings = "快速查找读音";
// While the file's index is being built: the register and the key it has
// been built up to.
const char *kProgress = "快速查找进度";

bool digitKind(K k) { return k == K::Phone || k == K::Identity; }
bool readingKind(K k) { return k == K::Name || k == K::Street; }

// The digits of a text and a closing x, with the position in the text of each.
QString digitsOf(const QString &text, std::vector<int> *at = nullptr)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isDigit() && ch.unicode() < 128) {
            out += ch;
        } else if (ch == QLatin1Char('x') || ch == QLatin1Char('X')) {
            out += QLatin1Char('x');
        } else {
            continue;
        }
        if (at)
            at->push_back(i);
    }
    return out;
}

// A text as the file's documents keep it: lower case, neither letter nor
// digit made one character.
QString documentText(const QString &text)
{
    QString out = text.toLower();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar ch = out.at(i);
        if (ch.isHighSurrogate() || ch.isLowSurrogate())
            continue;
        if (!ch.isLetterOrNumber())
            out[i] = QChar(kOther);
    }
    return out;
}

// Adds the three-character pieces of a document to `out` (a piece made of
// nothing but separators says nothing and is left out), as views of it.
void addPieces(QStringView doc, std::vector<QStringView> &out)
{
    // Positions in code units where each character starts (a character
    // beyond the first plane takes two).
    std::vector<qsizetype> starts;
    starts.reserve(size_t(doc.size()) + 1);
    for (qsizetype i = 0; i < doc.size(); i += doc.at(i).isHighSurrogate() ? 2 : 1)
        starts.push_back(i);
    starts.push_back(doc.size());
    for (size_t i = 0; i + 3 < starts.size(); ++i) {
        const QStringView piece = doc.mid(starts[i], starts[i + 3] - starts[i]);
        if (piece.count(QChar(kOther)) < 3)
            out.push_back(piece);
    }
}

// The tokens of a remark: each Chinese character alone, and the pieces of
// each run of other characters (digits, letters, signs) closed by a
// separator. A remark is long and only searched for its own text, so its
// Chinese characters are looked up one by one and the candidates checked.
// The tokens are views of texts added to `kept`.
void addRemark(const QString &text, std::vector<QStringView> &out, std::vector<QString> &kept)
{
    kept.push_back(documentText(text));
    const QStringView doc = kept.back();
    // The runs, each closed by a separator, one after the other.
    QString runs;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype from = 0;
    const auto closeRun = [&](qsizetype to) {
        const QStringView run = doc.mid(from, to - from);
        if (!run.isEmpty() && run.count(QChar(kOther)) < run.size()) {
            spans.emplace_back(runs.size(), run.size() + 1);
            runs += run;
            runs += QChar(kOther);
        }
    };
    for (qsizetype i = 0; i < doc.size();) {
        const qsizetype n = doc.at(i).isHighSurrogate() && i + 1 < doc.size() ? 2 : 1;
        const char32_t c = n == 2 ? QChar::surrogateToUcs4(doc.at(i), doc.at(i + 1)) : doc.at(i).unicode();
        if (pinyin::isHan(c)) {
            closeRun(i);
            out.push_back(doc.mid(i, n));
            from = i + n;
        }
        i += n;
    }
    closeRun(doc.size());
    if (spans.empty())
        return;
    kept.push_back(std::move(runs));
    const QStringView all = kept.back();
    for (const auto &[at, size] : spans)
        addPieces(all.mid(at, size), out);
}

// The tokens as a document: each once, as words (in no order that means
// anything: the fastest to sort them by).
QString documentOfTokens(std::vector<QStringView> &tokens)
{
    const auto before = [](QStringView a, QStringView b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        return std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) < 0;
    };
    const auto same = [](QStringView a, QStringView b) {
        return a.size() == b.size() && std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) == 0;
    };
    std::sort(tokens.begin(), tokens.end(), before);
    tokens.erase(std::unique(tokens.begin(), tokens.end(), same), tokens.end());
    qsizetype size = 0;
    for (QStringView t : tokens)
        size += t.size() + 1;
    QString out;
    out.reserve(size);
    for (QStringView t : tokens) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += t;
    }
    return out;
}

// The full-text query of one lookup: each piece of it for three characters
// or more, the words beginning with it for two.
QString matchExpression(const QString &lookup)
{
    const QString doc = documentText(lookup);
    const std::vector<char32_t> cps = pinyin::codePoints(doc);
    if (cps.size() < 2)
        return QString();
    if (cps.size() == 2)
        return QStringLiteral("\"%1*\"").arg(doc);
    QStringList terms;
    for (size_t i = 0; i + 3 <= cps.size(); ++i) {
        const QString t = QStringLiteral("\"%1\"").arg(QString::fromUcs4(&cps[i], 3));
        if (!terms.contains(t))
            terms << t;
    }
    return terms.join(QLatin1Char(' '));
}

// The full-text query that finds a lookup in the remarks: each of its
// Chinese characters alone and the pieces of its other runs; empty when
// the lookup has no Chinese character (its pieces find it in the remarks'
// runs then).
QString remarkExpression(const QString &lookup)
{
    const QString doc = documentText(lookup);
    QStringList terms;
    QString run;
    bool han = false;
    const auto closeRun = [&] {
        std::vector<QStringView> pieces;
        addPieces(run, pieces);
        for (QStringView p : pieces)
            terms << QStringLiteral("\"%1\"").arg(p);
        run.clear();
    };
    for (char32_t c : doc.toUcs4()) {
        if (pinyin::isHan(c)) {
            han = true;
            closeRun();
            terms << QStringLiteral("\"%1\"").arg(QString::fromUcs4(&c, 1));
        } else {
            run += QString::fromUcs4(&c, 1);
        }
    }
    closeRun();
    if (!han)
        return QString();
    terms.removeDuplicates();
    return terms.join(QLatin1Char(' '));
}

QString likePattern(const QString &lookup)
{
    QString p = lookup;
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    p.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    p.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + p + QLatin1Char('%');
}

// The QString position of code point `n` of `text`.
int unitOf(const QString &text, int n)
{
    int i = 0;
    for (int seen = 0; i < text.size() && seen < n; ++seen)
        i += text.at(i).isHighSurrogate() ? 2 : 1;
    return i;
}

bool tableThere(Connection &c, const char *name)
{
    return c.engine().hasTable(QString::fromUtf8(name));
}

// The document of one record on the file: the pieces of the forms of its
// fields and the tokens of its remarks; and the texts of its short fields.
struct Document {
    QString tokens;
    QString texts;
};
Document documentOf(const Register &r, const Statement &row, int firstColumn)
{
    std::vector<QStringView> tokens;
    std::vector<QString> kept;   // the texts the tokens are views of
    kept.reserve(r.fields.size() * 2 + 1);
    QString forms;
    Document d;
    bool firstShort = true;
    for (size_t i = 0; i < r.fields.size(); ++i) {
        const QString text = row.text(firstColumn + int(i));
        if (r.fields[i].kind == K::Remark) {
            if (!text.isEmpty())
                addRemark(text, tokens, kept);
            continue;
        }
        if (!firstShort)
            d.texts += QChar(kFieldSeparator);
        firstShort = false;
        d.texts += QString(text).replace(QChar(kFieldSeparator), QLatin1Char(' '));
        if (text.isEmpty())
            continue;
        for (const QString &f : formsOf(r.fields[i].kind, text))
            forms += documentText(f) + QChar(kOther);
    }
    addPieces(forms, tokens);
    d.tokens = documentOfTokens(tokens);
    return d;
}

QString fieldColumns(const Register &r)
{
    QStringList cols{quotedName(r.table->keyColumn())};
    for (const Field &f : r.fields)
        cols << quotedName(f.column);
    return cols.join(QLatin1Char(','));
}

// The statements of the index's writes on the file, prepared at their first
// use on a connection and kept with what is known of its index: a
// registration then prepares none. They go when that is forgotten, which is
// before the connection's engine closes (on a disconnection, also that of a
// restore, and when the connection goes) and when its schema changes.
struct Writes {
    std::unique_ptr<Statement> forget, owner, forms;
    std::unique_ptr<Statement> rows[4];   // of each register
};

// What the file's index was found to be on this connection and schema.
struct Known {
    const engine::Backend *backend = nullptr;
    qint64 schemaVersion = -1;
    bool present = false;
    bool building = false;   // a build has not finished
    bool checked = false;    // its worn documents were counted
    Writes writes;
};
// Each connection's, kept apart so that the box's builder, on a connection
// and thread of its own, never touches the program's; the map's entries stay
// where they are while others come and go.
struct KnownIndexes {
    std::mutex lock;
    std::unordered_map<const Connection *, Known> all;
};
KnownIndexes &knownIndexes()
{
    static KnownIndexes k;
    return k;
}

Known &knownOf(Connection &c)
{
    engine::Backend &db = c.engine();
    Known *k = nullptr;
    {
        KnownIndexes &known = knownIndexes();
        const std::lock_guard<std::mutex> hold(known.lock);
        const auto [at, added] = known.all.try_emplace(&c);
        k = &at->second;
        if (added) {
            const Connection *p = &c;
            QObject::connect(&c, &Connection::aboutToDisconnect, [p] {
                KnownIndexes &known = knownIndexes();
                const std::lock_guard<std::mutex> hold(known.lock);
                known.all[p] = Known{};
            });
            QObject::connect(&c, &QObject::destroyed, [p] {
                KnownIndexes &known = knownIndexes();
                const std::lock_guard<std::mutex> hold(known.lock);
                known.all.erase(p);
            });
        }
    }
    const qint64 version = db.schemaVersion();
    if (k->backend != &db || k->schemaVersion != version) {
        *k = Known{&db, version, false, false};
        k->present = db.isServer() ? tableThere(c, kForms) : tableThere(c, kForms) && tableThere(c, kOwners);
        k->building = !db.isServer() && tableThere(c, kProgress);
    }
    return *k;
}

// Forgets the owner of a record's document.
QString forgetSql() { return QStringLiteral("DELETE FROM %1 WHERE \"登记表\" = $1 AND \"记录号\" = $2").arg(quotedName(kOwners)); }

// A statement of the index's writes, prepared at its first use on the
// connection, ready to be bound.
template <typename Text>
Statement &cached(Connection &c, std::unique_ptr<Statement> &slot, Text sql)
{
    if (slot)
        slot->reset();
    else
        slot = std::make_unique<Statement>(c, sql());
    return *slot;
}

void writeDocument(Connection &c, Writes &w, const Register &r, qint64 key, const Document &doc)
{
    if (doc.tokens.isEmpty())
        return;
    Statement &owner = cached(c, w.owner, [] {
        return QStringLiteral("INSERT INTO %1 (\"登记表\", \"记录号\", \"文本\") VALUES ($1, $2, $3)").arg(quotedName(kOwners));
    });
    owner.bind(1, QVariant(r.number));
    owner.bind(2, QVariant(key));
    owner.bind(3, doc.texts);
    owner.step();
    const qint64 id = c.engine().lastInsertKey();
    Statement &st = cached(c, w.forms, [] { return QStringLiteral("INSERT INTO %1 (docid, \"形式\") VALUES ($1, $2)").arg(quotedName(kForms)); });
    st.bind(1, QVariant(id));
    st.bind(2, doc.tokens);
    st.step();
}

// The record's document no longer counts as its own (its pieces stay in
// the full-text table, which cannot forget them, and count as worn).
void forgetDocument(Connection &c, Writes &w, const Register &r, qint64 key)
{
    Statement &forget = cached(c, w.forget, forgetSql);
    forget.bind(1, QVariant(r.number));
    forget.bind(2, QVariant(key));
    forget.step();
}

}  // namespace

const std::vector<Register> &registers()
{
    static const std::vector<Register> all{
        {&schema::rentals(), 0, "出租房",
         {{"联系人", K::Name, 0}, {"联系电话", K::Phone, 1}, {"所处路段", K::Street, 3}, {"房产地域", K::District, 4},
          {"备注", K::Remark, 5}}},
        {&schema::sales(), 1, "出售房",
         {{"联系人", K::Name, 0}, {"联系电话", K::Phone, 1}, {"所处路段", K::Street, 3}, {"房产地域", K::District, 4},
          {"备注", K::Remark, 5}}},
        {&schema::rentSeekers(), 2, "求租人",
         {{"姓名", K::Name, 0}, {"联系电话", K::Phone, 1}, {"身份证号", K::Identity, 2}, {"期望所处路段", K::Street, 3},
          {"期望房产地域", K::District, 4}, {"备注", K::Remark, 5}, {"要求备注", K::Remark, 5}}},
        {&schema::buyers(), 3, "求购人",
         {{"姓名", K::Name, 0}, {"联系电话", K::Phone, 1}, {"身份证", K::Identity, 2}, {"期望所处路段", K::Street, 3},
          {"期望房产区域", K::District, 4}, {"备注", K::Remark, 5}, {"要求备注", K::Remark, 5}}},
    };
    return all;
}

const Register *registerOf(const TableDef &t)
{
    for (const Register &r : registers())
        if (r.table == &t)
            return &r;
    return nullptr;
}

QStringList formsOf(FieldKind kind, const QString &text)
{
    const QString lower = text.toLower();
    QStringList out{lower};
    if (digitKind(kind)) {
        const QString digits = digitsOf(text);
        if (digits.size() > 1 && digits != lower)
            out << digits;
    }
    if (readingKind(kind)) {
        const pinyin::Forms f = pinyin::forms(text);
        for (const QStringList *list : {&f.initials, &f.syllables})
            for (const QString &s : *list)
                if (!out.contains(s))
                    out << s;
    }
    return out;
}

Request request(const QString &typed)
{
    Request r;
    r.typed = typed.trimmed();
    QString letters;
    for (QChar ch : r.typed.toLower())
        if (!ch.isSpace())
            letters += ch;
    if (pinyin::codePoints(letters).size() < 2)
        return r;
    r.letters = letters;
    QString number = letters;
    number.remove(QLatin1Char('-'));
    bool isNumber = number.size() >= 2;
    for (int i = 0; i < number.size() && isNumber; ++i)
        isNumber = number.at(i).isDigit() && number.at(i).unicode() < 128 ||
                   (i == number.size() - 1 && i > 0 && number.at(i) == QLatin1Char('x'));
    if (isNumber)
        r.digits = number;
    r.pinyin = std::all_of(letters.begin(), letters.end(), [](QChar ch) {
        return ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
    });
    r.lookups << letters;
    if (!r.digits.isEmpty() && r.digits != letters)
        r.lookups << r.digits;
    if (r.pinyin)
        for (const QString &initials : pinyin::initialsOfSplits(letters))
            if (initials.size() >= 2 && !r.lookups.contains(initials))
                r.lookups << initials;
    return r;
}

namespace {

// What is matched against every field, worked out once per search.
struct Checker {
    const Request &q;
    bool spaced;   // the typed text had spaces, taken out of `letters`

    explicit Checker(const Request &r) : q(r), spaced(r.letters != r.typed.toLower()) {}

    // Where the field's text matches; false when it does not.
    bool matches(const Field &f, const QString &text, Hit &h) const
    {
        if (!q.digits.isEmpty() && digitKind(f.kind)) {
            std::vector<int> at;
            const QString digits = digitsOf(text, &at);
            const int p = int(digits.indexOf(q.digits));
            if (p >= 0) {
                h.begin = at[size_t(p)];
                h.end = at[size_t(p) + size_t(q.digits.size()) - 1] + 1;
                h.whole = digits.size() == q.digits.size();
                return true;
            }
        }
        const int p = int(text.indexOf(q.typed, 0, Qt::CaseInsensitive));
        if (p >= 0) {
            h.begin = p;
            h.end = p + int(q.typed.size());
            h.whole = q.typed.size() == text.size();
            return true;
        }
        // The readings, where a field has them; otherwise the typed text
        // without its spaces.
        const bool readings = q.pinyin && readingKind(f.kind);
        if (spaced || readings) {
            const pinyin::Match m = pinyin::match(text, q.letters, readings);
            if (m.found()) {
                h.begin = unitOf(text, m.begin);
                h.end = unitOf(text, m.end);
                h.whole = h.begin == 0 && h.end == text.size();
                return true;
            }
        }
        return false;
    }

    // The best match among some of a record's fields (`fields`, whose
    // texts `textOf` gives by their place in it), when better than `best`.
    template <typename T>
    void best(const Register &reg, const std::vector<size_t> &fields, T textOf, Hit &best) const
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field &f = reg.fields[fields[i]];
            // Fields come best first: none after a match can beat it by more
            // than its beginning.
            if (best.rank >= 0 && f.rank * 4 >= best.score())
                break;
            const QString text = textOf(i);
            if (text.isEmpty())
                continue;
            Hit h;
            h.rank = f.rank;
            if (!matches(f, text, h) || (best.rank >= 0 && h.score() >= best.score()))
                continue;
            h.column = QString::fromUtf8(f.column);
            h.text = text;
            h.key = best.key;
            h.title = best.title;
            best = std::move(h);
        }
    }
};

// Reads the given fields of the records of `keys` (in key order), calling
// `each` with the row (its key first).
template <typename F>
void readFields(Connection &c, const Register &r, const std::vector<size_t> &fields, const std::vector<qint64> &keys, F each)
{
    QStringList cols{quotedName(r.table->keyColumn())};
    for (size_t i : fields)
        cols << quotedName(r.fields[i].column);
    constexpr size_t chunk = 500;
    for (size_t from = 0; from < keys.size(); from += chunk) {
        const size_t n = std::min(chunk, keys.size() - from);
        QStringList marks;
        for (size_t i = 0; i < n; ++i)
            marks << QStringLiteral("$%1").arg(i + 1);
        Statement st(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                            .arg(cols.join(QLatin1Char(',')), quotedName(r.table->name), quotedName(r.table->keyColumn()),
                                 marks.join(QLatin1Char(','))));
        for (size_t i = 0; i < n; ++i)
            st.bind(int(i) + 1, QVariant(keys[from + i]));
        while (st.step())
            each(st);
    }
}

}  // namespace

namespace {

// The distinct two-character pieces of a text in lower case, as a server's
// array literal: what velmoria_quick_bigrams gives of a text holding it
// (which repeats a piece as often as the text does; the index keeps it once).
QString bigramsLiteral(const QString &text)
{
    const std::vector<char32_t> cps = pinyin::codePoints(text.toLower());
    QStringList pieces;
    for (size_t i = 0; i + 1 < cps.size(); ++i)
        pieces << QString::fromUcs4(&cps[i], 2);
    pieces.removeDuplicates();
    for (QString &p : pieces)
        p = QLatin1Char('"') + QString(p).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
            QLatin1Char('"');
    return QLatin1Char('{') + pieces.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The candidates of a search: the records whose short fields' forms hold one
// of the lookups, with the texts of those fields the index keeps; on a
// server also those whose remarks may hold the typed text, which the
// registers' own indexes find.
struct Candidates {
    std::vector<QHash<qint64, QString>> texts{registers().size()};
    std::vector<QSet<qint64>> byRemark{registers().size()};
};

Candidates fileCandidates(Connection &c, const Request &q)
{
    Candidates out;
    Statement st(c, QStringLiteral("SELECT m.\"登记表\", m.\"记录号\", m.\"文本\" FROM %1 JOIN %2 m ON m.\"号\" = %1.docid "
                                   "WHERE %1 MATCH $1")
                        .arg(quotedName(kForms), quotedName(kOwners)));
    QStringList args;
    for (const QString &lookup : q.lookups)
        args << matchExpression(lookup) << remarkExpression(lookup);
    for (const QString &arg : args) {
        if (arg.isEmpty())
            continue;
        st.reset();
        st.bind(1, arg);
        while (st.step()) {
            const qint64 reg = st.integer(0);
            if (reg >= 0 && reg < qint64(registers().size()) && !out.texts[size_t(reg)].contains(st.integer(1)))
                out.texts[size_t(reg)].insert(st.integer(1), st.text(2));
        }
    }
    return out;
}

// The server's statement of the candidates and its arguments: the forms
// looked up by their trigram index (LIKE), two characters by the index of
// their pairs of characters; the remarks by the pairs of characters of the
// typed text, in each register's own index of them.
std::pair<QString, QStringList> serverCandidatesSql(const Request &q, bool withTexts = true)
{
    QStringList args, forms;
    const auto arg = [&](const QString &value) {
        args << value;
        return QStringLiteral("$%1").arg(args.size());
    };
    for (const QString &lookup : q.lookups)
        forms << (pinyin::codePoints(lookup).size() >= 3
                      ? QStringLiteral("\"形式\" LIKE %1 ESCAPE '\\'").arg(arg(likePattern(lookup)))
                      : QStringLiteral("velmoria_quick_bigrams(\"形式\") @> %1::text[]").arg(arg(bigramsLiteral(lookup))));
    QString sql = QStringLiteral("SELECT \"登记表\", \"记录号\", %1 FROM %2 WHERE %3")
                      .arg(withTexts ? QStringLiteral("\"文本\"") : QStringLiteral("NULL"), quotedName(kForms),
                           forms.join(QStringLiteral(" OR ")));
    QStringList remarkArgs{arg(bigramsLiteral(q.letters))};
    if (q.typed.toLower() != q.letters)
        remarkArgs << arg(bigramsLiteral(q.typed));
    for (const Register &r : registers()) {
        QStringList conds;
        for (const Field &f : r.fields)
            if (f.kind == K::Remark)
                for (const QString &a : remarkArgs)
                    conds << QStringLiteral("velmoria_quick_bigrams(%1) @> %2::text[]").arg(quotedName(f.column), a);
        if (!conds.isEmpty())
            sql += QStringLiteral(" UNION ALL SELECT %1, %2, NULL FROM %3 WHERE %4")
                       .arg(r.number)
                       .arg(quotedName(r.table->keyColumn()), quotedName(r.table->name), conds.join(QStringLiteral(" OR ")));
    }
    return {sql, args};
}

Candidates serverCandidates(Connection &c, const Request &q)
{
    Candidates out;
    const auto [sql, args] = serverCandidatesSql(q);
    Statement st(c, sql);
    for (int i = 0; i < args.size(); ++i)
        st.bind(i + 1, args.at(i));
    while (st.step()) {
        const qint64 reg = st.integer(0);
        if (reg < 0 || reg >= qint64(registers().size()))
            continue;
        if (st.isNull(2))
            out.byRemark[size_t(reg)].insert(st.integer(1));
        else
            out.texts[size_t(reg)].insert(st.integer(1), st.text(2));
    }
    return out;
}

}  // namespace

QString candidatesSql(Connection &c, const QString &typed)
{
    const Request q = request(typed);
    if (q.letters.isEmpty())
        return QString();
    if (!c.engine().isServer()) {
        QStringList parts;
        for (const QString &lookup : q.lookups)
            for (QString arg : {matchExpression(lookup), remarkExpression(lookup)})
                if (!arg.isEmpty())
                    parts << QStringLiteral("SELECT m.\"登记表\", m.\"记录号\" FROM %1 JOIN %2 m ON m.\"号\" = %1.docid WHERE %1 MATCH '%3'")
                                 .arg(quotedName(kForms), quotedName(kOwners), arg.replace(QLatin1Char('\''), QStringLiteral("''")));
        return parts.join(QStringLiteral(" UNION ALL "));
    }
    auto [sql, args] = serverCandidatesSql(q, false);
    // The arguments written in: the statement runs as it is.
    for (qsizetype i = args.size(); i >= 1; --i)
        sql.replace(QStringLiteral("$%1").arg(i), QLatin1Char('\'') + QString(args.at(i - 1)).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    return sql;
}

std::vector<Found> search(Connection &c, const QString &typed, int perRegister)
{
    std::vector<Found> out;
    const Request q = request(typed);
    for (const Register &r : registers()) {
        Found f;
        f.reg = &r;
        out.push_back(f);
    }
    if (q.letters.isEmpty())
        return out;
    const bool server = c.engine().isServer();
    if (!server)
        ensure(c);
    Candidates found = server ? serverCandidates(c, q) : fileCandidates(c, q);
    // Each candidate checked against the texts of its short fields; the
    // remarks, long and the worst place to match, only of those none of
    // them matched (on the file, whose documents hold the remarks too) or
    // of those found by their remarks (on a server), read from the register.
    const Checker check(q);
    for (const Register &r : registers()) {
        std::vector<size_t> shortFields, remarks{0};   // the name too, as the title
        for (size_t i = 0; i < r.fields.size(); ++i)
            (r.fields[i].kind == K::Remark ? remarks : shortFields).push_back(i);
        const QHash<qint64, QString> &texts = found.texts[size_t(r.number)];
        std::vector<qint64> keys(texts.keyBegin(), texts.keyEnd());
        std::sort(keys.begin(), keys.end());
        std::vector<Hit> hits;
        QSet<qint64> matched;
        std::vector<qint64> rest;
        for (qint64 key : keys) {
            const QStringList kept = texts.value(key).split(QChar(kFieldSeparator));
            Hit h;
            h.rank = -1;
            h.key = key;
            h.title = kept.value(0);
            check.best(r, shortFields, [&](size_t i) { return kept.value(qsizetype(i)); }, h);
            if (h.rank >= 0) {
                matched.insert(key);
                hits.push_back(std::move(h));
            } else if (!server) {
                rest.push_back(key);
            }
        }
        for (qint64 key : found.byRemark[size_t(r.number)])
            if (!matched.contains(key))
                rest.push_back(key);
        std::sort(rest.begin(), rest.end());
        if (!rest.empty() && remarks.size() > 1) {
            const std::vector<size_t> onlyRemarks(remarks.begin() + 1, remarks.end());
            readFields(c, r, remarks, rest, [&](const Statement &row) {
                Hit h;
                h.rank = -1;
                h.key = row.integer(0);
                h.title = row.text(1);
                check.best(r, onlyRemarks, [&](size_t i) { return row.text(int(i) + 2); }, h);
                if (h.rank >= 0)
                    hits.push_back(std::move(h));
            });
        }
        std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
            return a.score() != b.score() ? a.score() < b.score() : a.key < b.key;
        });
        Found &f = out[size_t(r.number)];
        f.total = qint64(hits.size());
        if (hits.size() > size_t(std::max(perRegister, 0)))
            hits.resize(size_t(std::max(perRegister, 0)));
        f.hits = std::move(hits);
    }
    return out;
}

bool present(Connection &c) { return knownOf(c).present; }

bool ready(Connection &c)
{
    if (c.engine().isServer())
        return true;
    const Known &k = knownOf(c);
    return k.present && !k.building;
}

namespace {

// Whether more than half of the file's documents are left from changed
// records: those inserted minus those owned.
bool worn(Connection &c)
{
    Statement st(c, QStringLiteral("SELECT (SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = $1), "
                                   "(SELECT count(*) FROM %1)")
                        .arg(quotedName(kOwners)));
    st.bind(1, QString::fromUtf8(kOwners));
    st.step();
    const qint64 written = st.integer(0), owned = st.integer(1);
    return written - owned > owned + 1000;
}

// Where a build of the file's index stands (the register and the key it
// has written up to); nothing when none is on.
using Progress = std::optional<std::pair<qint64, qint64>>;
Progress progressOf(Connection &c)
{
    if (!tableThere(c, kProgress))
        return std::nullopt;
    Statement st(c, QStringLiteral("SELECT \"登记表\", \"记录号\" FROM %1").arg(quotedName(kProgress)));
    if (!st.step())
        return std::nullopt;
    return std::make_pair(st.integer(0), st.integer(1));
}

}  // namespace

bool needsBuild(Connection &c)
{
    if (c.engine().isServer())
        return false;
    Known &k = knownOf(c);
    if (!k.present || k.building)
        return true;
    if (k.checked)
        return false;
    k.checked = true;
    return worn(c);
}

void startBuild(Connection &c)
{
    c.inTransaction([&] {
        const bool there = tableThere(c, kForms) && tableThere(c, kOwners);
        if (there && tableThere(c, kProgress))
            return;   // a build left off, or another desk's: it goes on where it stands
        if (there && !worn(c))
            return;   // built meanwhile, by another desk
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(kForms)));
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(kOwners)));
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(kOldOwners)));
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(kProgress)));
        // Without the sizes of the documents that only ranking reads
        // (matchinfo=fts3): a write then leaves two tables fewer to update.
        c.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts4(content=\"\", matchinfo=fts3, \"形式\", tokenize=unicode61)")
                   .arg(quotedName(kForms)));
        c.exec(QStringLiteral("CREATE TABLE %1 (\"号\" INTEGER PRIMARY KEY AUTOINCREMENT, \"登记表\" INTEGER NOT NULL, "
                              "\"记录号\" INTEGER NOT NULL, \"文本\" TEXT NOT NULL)")
                   .arg(quotedName(kOwners)));
        c.exec(QStringLiteral("CREATE INDEX %1 ON %2 (\"登记表\", \"记录号\")")
                   .arg(quotedName(QString::fromUtf8(kOwners) + QStringLiteral("_1")), quotedName(kOwners)));
        c.exec(QStringLiteral("CREATE TABLE %1 (\"登记表\" INTEGER NOT NULL, \"记录号\" INTEGER NOT NULL)").arg(quotedName(kProgress)));
        Statement st(c, QStringLiteral("INSERT INTO %1 VALUES (0, $1)").arg(quotedName(kProgress)));
        st.bind(1, QVariant(std::numeric_limits<qint64>::min()));
        st.step();
    });
}

bool buildSome(Connection &c, int records)
{
    bool done = false;
    // A step writes more pages than the engine keeps in memory by default;
    // written out before the commit, they would shut every other desk out
    // of the file (readers too) for the rest of the step. They are kept in
    // memory until the commit instead.
    const bool spill = [&] {
        Statement st(c, QStringLiteral("PRAGMA cache_spill"));
        return st.step() && st.integer(0) != 0;
    }();
    c.exec(QStringLiteral("PRAGMA cache_spill = false"));
    const auto restore = qScopeGuard([&] {
        if (!spill)
            return;
        try {
            c.exec(QStringLiteral("PRAGMA cache_spill = true"));
        } catch (const VError &) {
            // the step's own failure, if any, is the one raised; the
            // setting only makes a later large write use more memory
        }
    });
    c.inTransaction([&] {
        if (!tableThere(c, kProgress)) {
            done = true;
            return;
        }
        Writes &w = knownOf(c).writes;
        qint64 reg = 0, after = 0;
        {
            Statement st(c, QStringLiteral("SELECT \"登记表\", \"记录号\" FROM %1").arg(quotedName(kProgress)));
            if (st.step()) {
                reg = st.integer(0);
                after = st.integer(1);
            }
        }
        int left = records;
        while (left > 0 && reg < qint64(registers().size())) {
            const Register &r = registers()[size_t(reg)];
            // The records after the last one written, in key order; each
            // one's documents replaced, as a write of the program does:
            // a record written meanwhile by the program ends up the same.
            Statement rows(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 > $1 ORDER BY %3 LIMIT $2")
                                  .arg(fieldColumns(r), quotedName(r.table->name), quotedName(r.table->keyColumn())));
            rows.bind(1, QVariant(after));
            rows.bind(2, QVariant(left));
            int n = 0;
            while (rows.step()) {
                const qint64 key = rows.integer(0);
                forgetDocument(c, w, r, key);
                writeDocument(c, w, r, key, documentOf(r, rows, 1));
                after = key;
                ++n;
            }
            left -= n;
            if (left > 0) {   // the register is done
                ++reg;
                after = std::numeric_limits<qint64>::min();
            }
        }
        {
            // The pieces written so far merged a little at each step, eight
            // of a level into one of the next, as they come: the engine
            // then never merges sixteen large ones at once at a later step
            // (which wrote the merged piece whole before freeing the sixteen,
            // and left their pages free in the file).
            c.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('merge=%2,8')").arg(quotedName(kForms)).arg(std::max(16, records / 2)));
        }
        if (reg >= qint64(registers().size())) {
            // Every record written: the pieces the steps left are merged, a
            // few pages at a time, into one, so that a registration later
            // merges only its own small pieces, not those of the build.
            bool merged = false;
            for (int i = 0; i < std::max(1, records / 25) && !merged; ++i) {
                const qint64 before = c.engine().totalChanges();
                c.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('merge=64,2')").arg(quotedName(kForms)));
                merged = c.engine().totalChanges() - before < 2;
            }
            if (merged) {
                c.exec(QStringLiteral("DROP TABLE %1").arg(quotedName(kProgress)));
                done = true;
                return;
            }
        }
        {
            Statement st(c, QStringLiteral("UPDATE %1 SET \"登记表\" = $1, \"记录号\" = $2").arg(quotedName(kProgress)));
            st.bind(1, QVariant(reg));
            st.bind(2, QVariant(after));
            st.step();
        }
    });
    if (done) {
        Known &k = knownOf(c);
        k.checked = true;
    }
    return done;
}

void build(Connection &c)
{
    if (c.engine().isServer()) {
        c.inTransaction([&] { c.exec(QString::fromUtf8(serverRebuildSql())); });
        return;
    }
    // Made anew, whatever was there, in steps taken back to back.
    c.inTransaction([&] {
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(kProgress)));
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(kForms)));
    });
    startBuild(c);
    while (!buildSome(c, 5000)) {
    }
}

bool buildInSteps(Connection &c, int records, const std::function<bool()> &stopped)
{
    using Clock = std::chrono::steady_clock;
    // After each step the file is left to the other writers for longer than
    // a desk waiting for it waits before it tries again (the engine's waits
    // grow to 100 ms): the program's writes, and other desks', get in
    // between the steps.
    constexpr auto room = std::chrono::milliseconds(110);
    // A build that another desk's steps move on is left to it, and taken
    // over when they have stopped for this long (that desk closed).
    constexpr auto silence = std::chrono::seconds(3);
    const auto rest = [&](Clock::duration d) {
        for (const auto end = Clock::now() + d; Clock::now() < end;) {
            if (stopped && stopped())
                return;
            std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), room));
        }
    };
    startBuild(c);
    Progress left = progressOf(c), seen = left;   // as this desk left it, as last seen
    Clock::time_point seenAt = Clock::now();
    while (!stopped || !stopped()) {
        const Progress now = progressOf(c);
        if (now && now != left) {   // another desk's step
            if (now != seen) {
                seen = now;
                seenAt = Clock::now();
            }
            if (Clock::now() - seenAt < silence) {
                rest(room);
                continue;
            }
        }
        if (buildSome(c, records))
            return true;
        left = seen = progressOf(c);
        seenAt = Clock::now();
        rest(room);
    }
    return false;
}

void ensure(Connection &c)
{
    if (needsBuild(c))
        buildInSteps(c, 5000);
}

void refreshRecord(Connection &c, const TableDef &t, qint64 key)
{
    const Register *r = registerOf(t);
    if (!r || c.engine().isServer())
        return;
    Known &k = knownOf(c);
    if (!k.present)
        return;
    Writes &w = k.writes;
    forgetDocument(c, w, *r, key);
    std::optional<Document> doc;
    {
        Statement &row = cached(c, w.rows[r->number], [&] {
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1").arg(fieldColumns(*r), quotedName(t.name), quotedName(t.keyColumn()));
        });
        // Read to its end before the writes, whatever is raised meanwhile: a
        // statement kept open would hold the file.
        struct Done {
            Statement &st;
            ~Done() { st.reset(); }
        } done{row};
        row.bind(1, QVariant(key));
        if (row.step())
            doc = documentOf(*r, row, 1);
    }
    if (doc)
        writeDocument(c, w, *r, key, *doc);
}

void forgetRegister(Connection &c, const TableDef &t)
{
    const Register *r = registerOf(t);
    if (!r || c.engine().isServer() || !knownOf(c).present)
        return;
    Statement st(c, QStringLiteral("DELETE FROM %1 WHERE \"登记表\" = $1").arg(quotedName(kOwners)));
    st.bind(1, QVariant(r->number));
    st.step();
}

QByteArray serverSchemaSql()
{
    // The forms of one field: the text, its digits, the initials and
    // syllables of each way of reading it (a character with two readings
    // is read by the first of both in the first way, by the second in the
    // second), separated by the unit separator.
    QByteArray sql = R"SQL(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE TABLE IF NOT EXISTS "快速查找读音" ("字" text PRIMARY KEY, "读音" text[] NOT NULL);
CREATE TABLE IF NOT EXISTS "快速查找" ("登记表" smallint NOT NULL, "记录号" bigint NOT NULL, "形式" text NOT NULL,
                                      PRIMARY KEY ("登记表", "记录号"));
ALTER TABLE "快速查找" ADD COLUMN IF NOT EXISTS "文本" text NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS "快速查找_1" ON "快速查找" USING gin ("形式" gin_trgm_ops);
CREATE OR REPLACE FUNCTION velmoria_quick_bigrams(t text) RETURNS text[] LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $f$
  SELECT ARRAY(SELECT substr(l, i, 2) FROM lower(t) l, generate_series(1, length(l) - 1) i)
$f$;
CREATE INDEX IF NOT EXISTS "快速查找_2" ON "快速查找" USING gin (velmoria_quick_bigrams("形式"));
CREATE OR REPLACE FUNCTION velmoria_quick_forms(kind int, t text) RETURNS text LANGUAGE plpgsql STABLE AS $f$
DECLARE l text; d text; ch text; rd text[]; out text; two boolean := false;
        ini0 text := ''; syl0 text := ''; ini1 text := ''; syl1 text := '';
BEGIN
  IF coalesce(t, '') = '' THEN RETURN NULL; END IF;
  l := lower(t);
  out := l;
  IF kind IN (1, 2) THEN
    d := regexp_replace(l, '[^0-9x]', '', 'g');
    IF d <> l AND length(d) > 1 THEN out := out || chr(31) || d; END IF;
  END IF;
  IF kind IN (0, 3) THEN
    FOREACH ch IN ARRAY regexp_split_to_array(l, '') LOOP
      SELECT r."读音" INTO rd FROM "快速查找读音" r WHERE r."字" = ch;
      IF rd IS NULL THEN
        ini0 := ini0 || ch; syl0 := syl0 || ch; ini1 := ini1 || ch; syl1 := syl1 || ch;
      ELSE
        ini0 := ini0 || left(rd[1], 1); syl0 := syl0 || rd[1];
        ini1 := ini1 || left(rd[cardinality(rd)], 1); syl1 := syl1 || rd[cardinality(rd)];
        two := two OR cardinality(rd) > 1;
      END IF;
    END LOOP;
    out := out || chr(31) || ini0 || chr(31) || syl0;
    IF two THEN out := out || chr(31) || ini1 || chr(31) || syl1; END IF;
  END IF;
  RETURN out;
END $f$;
)SQL";
    // A record's document: the forms of its short fields (the remarks are
    // found by their registers' own indexes); and those fields' texts.
    sql += "CREATE OR REPLACE FUNCTION velmoria_quick_document(reg int, j jsonb) RETURNS text LANGUAGE plpgsql STABLE AS $f$\n"
           "BEGIN\n";
    QByteArray texts = "CREATE OR REPLACE FUNCTION velmoria_quick_texts(reg int, j jsonb) RETURNS text LANGUAGE plpgsql "
                       "IMMUTABLE AS $f$\nBEGIN\n";
    for (const Register &r : registers()) {
        QStringList parts, plain;
        for (const Field &f : r.fields) {
            if (f.kind == K::Remark)
                continue;
            parts << QStringLiteral("velmoria_quick_forms(%1, j ->> '%2')").arg(int(f.kind)).arg(QString::fromUtf8(f.column));
            plain << QStringLiteral("replace(coalesce(j ->> '%1', ''), chr(31), ' ')").arg(QString::fromUtf8(f.column));
        }
        sql += QStringLiteral("  IF reg = %1 THEN RETURN concat_ws(chr(31), %2); END IF;\n")
                   .arg(r.number)
                   .arg(parts.join(QStringLiteral(", ")))
                   .toUtf8();
        texts += QStringLiteral("  IF reg = %1 THEN RETURN concat_ws(chr(31), %2); END IF;\n")
                     .arg(r.number)
                     .arg(plain.join(QStringLiteral(", ")))
                     .toUtf8();
    }
    sql += "  RETURN NULL;\nEND $f$;\n";
    sql += texts + "  RETURN NULL;\nEND $f$;\n";
    // The remarks: each register's own index of their pairs of characters.
    for (const Register &r : registers())
        for (const Field &f : r.fields)
            if (f.kind == K::Remark)
                sql += QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (velmoria_quick_bigrams(%3));\n")
                           .arg(quotedName(QString::fromUtf8(r.table->name) + QStringLiteral("_快速查找_") + QString::fromUtf8(f.column)),
                                quotedName(r.table->name), quotedName(f.column))
                           .toUtf8();
    sql += R"SQL(
CREATE OR REPLACE FUNCTION velmoria_quick_write() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE reg int := TG_ARGV[0]::int; doc text;
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM "快速查找" WHERE "登记表" = reg AND "记录号" = (to_jsonb(OLD) ->> TG_ARGV[1])::bigint;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    doc := velmoria_quick_document(reg, to_jsonb(NEW));
    IF coalesce(doc, '') <> '' THEN
      INSERT INTO "快速查找" ("登记表", "记录号", "形式", "文本")
      VALUES (reg, (to_jsonb(NEW) ->> TG_ARGV[1])::bigint, doc, velmoria_quick_texts(reg, to_jsonb(NEW)))
      ON CONFLICT ("登记表", "记录号") DO UPDATE SET "形式" = EXCLUDED."形式", "文本" = EXCLUDED."文本";
    END IF;
  END IF;
  RETURN NULL;
END $f$;
)SQL";
    for (const Register &r : registers())
        sql += QStringLiteral("CREATE OR REPLACE TRIGGER velmoria_quick AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                              "EXECUTE FUNCTION velmoria_quick_write('%2', '%3');\n")
                   .arg(quotedName(r.table->name))
                   .arg(r.number)
                   .arg(r.table->keyColumn())
                   .toUtf8();
    return sql;
}

QByteArray serverReadingsSql()
{
    QByteArray sql = "INSERT INTO \"快速查找读音\" VALUES ";
    bool first = true;
    const std::pair<char32_t, char32_t> blocks[] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}};
    for (const auto &[from, to] : blocks)
        for (char32_t c = from; c <= to; ++c) {
            const QStringList &r = pinyin::readings(c);
            if (r.isEmpty())
                continue;
            if (!first)
                sql += ',';
            first = false;
            sql += "('" + QString::fromUcs4(&c, 1).toUtf8() + "','{" + r.join(QLatin1Char(',')).toUtf8() + "}')";
        }
    sql += " ON CONFLICT DO NOTHING;\n";
    return sql;
}

QByteArray serverRebuildSql()
{
    QByteArray sql;
    for (const Register &r : registers()) {
        if (!sql.isEmpty())
            sql += " UNION ALL ";
        sql += QStringLiteral("SELECT %1 AS reg, %2 AS key, velmoria_quick_document(%1, to_jsonb(t)) AS doc, "
                              "velmoria_quick_texts(%1, to_jsonb(t)) AS texts FROM %3 t")
                   .arg(r.number)
                   .arg(quotedName(r.table->keyColumn()), quotedName(r.table->name))
                   .toUtf8();
    }
    return "DELETE FROM \"快速查找\"; INSERT INTO \"快速查找\" (\"登记表\", \"记录号\", \"形式\", \"文本\") SELECT * FROM (" + sql +
           ") d WHERE coalesce(d.doc, '') <> ''";
}

}  // namespace quick
