/*
 * Finds pinyin readings of Chinese characters through ICU and uses them to split typed letters
 * into syllables, to build the index forms of a text and to find where a query matches a text. A
 * single Readings table is built on first use. It converts the two main ideograph blocks in bulk
 * with both transliterators, keeps each character's distinct plain-letter readings, and collects
 * the sorted set of all syllables seen. Characters outside those blocks are converted and cached
 * one at a time as they are asked for. isSyllablePrefix searches the sorted syllables,
 * initialsOfSplits builds on it, and forms and match look up readings code point by code point.
 */
#include "data/pinyin.h"

#include <QHash>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <set>

namespace pinyin {
namespace {

// The blocks converted at once on first use: the unified ideographs and
// their first extension hold every character of names and streets.
constexpr char32_t kBlocks[][2] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}};

// Returns null when ICU cannot build the transliterator; convert then gives no lines, so every
// reading list is empty and only literal characters match.
std::unique_ptr<icu::Transliterator> makeTransliterator(const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status))
        return nullptr;
    return t;
}

// Both directions copy UTF-16 code units, relying on QChar and UChar being 16-bit units.
QString toQString(const icu::UnicodeString &u)
{
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

icu::UnicodeString toUnicode(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

// Only non-empty runs of a to z pass, so output that kept a Han character, a space or punctuation
// is not taken as a reading.
bool plainLetters(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar ch : s)
        if (ch < QLatin1Char('a') || ch > QLatin1Char('z'))
            return false;
    return true;
}

class Readings {
public:
    Readings()
        : m_common(makeTransliterator("Han-Latin; Latin-ASCII; Lower")),
          m_names(makeTransliterator("Han-Latin/Names; Latin-ASCII; Lower"))
    {
        // One conversion per transliterator for the common blocks, a line a
        // character, rather than one call per character.
        QString all;
        std::vector<char32_t> order;
        // Each character is followed by a newline, so the converted text splits back into one line
        // per character and line i belongs to order[i]; the two blocks give 27584 lines.
        for (const auto &block : kBlocks)
            for (char32_t c = block[0]; c <= block[1]; ++c) {
                order.push_back(c);
                all += QString::fromUcs4(&c, 1);
                all += QLatin1Char('\n');
            }
        const QStringList common = convert(m_common.get(), all);
        const QStringList names = convert(m_names.get(), all);
        for (size_t i = 0; i < order.size(); ++i)
            m_known.insert(order[i], combine(common.value(qsizetype(i)), names.value(qsizetype(i))));
        // The std::set both sorts and removes duplicates, which gives the order that
        // isSyllablePrefix searches by bisection.
        std::set<QString> seen;
        for (const QStringList &r : std::as_const(m_known))
            for (const QString &s : r)
                seen.insert(s);
        m_syllables = QStringList(seen.begin(), seen.end());
    }

    // A character not yet known is converted once and cached, including an empty list for anything
    // not Han, so later lookups are hash hits.
    const QStringList &of(char32_t c)
    {
        auto it = m_known.constFind(c);
        if (it != m_known.constEnd())
            return *it;
        QStringList r;
        if (isHan(c)) {
            const QString one = QString::fromUcs4(&c, 1);
            r = combine(convert(m_common.get(), one).value(0), convert(m_names.get(), one).value(0));
        }
        return *m_known.insert(c, r);
    }

    const QStringList &syllables() const { return m_syllables; }

private:
    static QStringList convert(icu::Transliterator *t, const QString &text)
    {
        if (!t)
            return {};
        // In pieces of a few hundred lines: a conversion in place moves the
        // rest of its text at every replacement.
        QStringList out;
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Pieces of 256 lines mean 108 pieces per transliterator for the preloaded blocks; each
        // piece is split back and appended, keeping one entry per input line.
        for (qsizetype from = 0; from < lines.size(); from += 256) {
            icu::UnicodeString u = toUnicode(lines.mid(from, 256).join(QLatin1Char('\n')));
            t->transliterate(u);
            out << toQString(u).split(QLatin1Char('\n'));
        }
        return out;
    }

    // The common reading comes first and the surname reading follows only when it differs; if they
    // give dan and shan, the list is dan, shan.
    static QStringList combine(const QString &common, const QString &name)
    {
        QStringList r;
        for (QString s : {common, name}) {
            s = s.trimmed();
            if (plainLetters(s) && !r.contains(s))
                r << s;
        }
        return r;
    }

    std::unique_ptr<icu::Transliterator> m_common, m_names;
    QHash<char32_t, QStringList> m_known;
    QStringList m_syllables;
};

// A function-local static, built on the first call to readings or syllables.
Readings &table()
{
    static Readings r;
    return r;
}

}  // namespace

bool isHan(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

const QStringList &readings(char32_t c)
{
    static const QStringList none;
    // Code points below U+2E80 return the shared empty list without building the table.
    if (c < 0x2E80)
        return none;
    return table().of(c);
}

const QStringList &syllables() { return table().syllables(); }

bool isSyllablePrefix(const QString &s)
{
    const QStringList &all = syllables();
    // lower_bound finds the first syllable not less than s; if any syllable starts with s, this
    // one does, because all of them sort right after s.
    const auto it = std::lower_bound(all.begin(), all.end(), s);
    return it != all.end() && it->startsWith(s);
}

QStringList initialsOfSplits(const QString &letters, int limit)
{
    // fewest[i]: the fewest pieces that split letters[i..]; -1 where none do.
    const int n = int(letters.size());
    std::vector<int> fewest(size_t(n) + 1, -1);
    fewest[size_t(n)] = 0;
    std::vector<std::vector<int>> next(size_t(n) + 1);
    // Filled from the end. For "zsan", if n, an and san begin syllables and zs does not:
    // fewest[3]=1, fewest[2]=1, fewest[1]=1 by san, and fewest[0]=2 by z, so next[0] holds 1 and
    // the initials are "zs".
    for (int i = n - 1; i >= 0; --i) {
        for (int len = 1; i + len <= n && len <= 6; ++len) {
            const int rest = fewest[size_t(i + len)];
            if (rest < 0 || !isSyllablePrefix(letters.mid(i, len)))
                continue;
            if (fewest[size_t(i)] < 0 || rest + 1 < fewest[size_t(i)]) {
                fewest[size_t(i)] = rest + 1;
                next[size_t(i)].clear();
            }
            if (rest + 1 == fewest[size_t(i)])
                next[size_t(i)].push_back(i + len);
        }
    }
    QStringList out;
    if (fewest[0] < 0)
        return out;
    // Walk the fewest-piece splits; their initials, each once.
    std::vector<std::pair<int, QString>> todo{{0, QString()}};
    while (!todo.empty() && out.size() < limit) {
        auto [at, initials] = todo.back();
        todo.pop_back();
        if (at == n) {
            if (!out.contains(initials))
                out << initials;
            continue;
        }
        for (int to : next[size_t(at)])
            todo.push_back({to, initials + letters.at(at)});
    }
    return out;
}

std::vector<char32_t> codePoints(const QString &text)
{
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    for (char32_t c : text.toUcs4())
        out.push_back(c);
    return out;
}

Forms forms(const QString &text)
{
    const std::vector<char32_t> cps = codePoints(text.toLower());
    size_t ways = 1;
    // ways is the largest reading count of any character. Each pass takes reading way modulo that
    // character's count, so passes number at most ways rather than every combination of readings.
    for (char32_t c : cps)
        ways = std::max<size_t>(ways, size_t(readings(c).size()));
    Forms f;
    for (size_t way = 0; way < ways; ++way) {
        QString initials, whole;
        for (char32_t c : cps) {
            const QStringList &r = readings(c);
            if (r.isEmpty()) {
                const QString self = QString::fromUcs4(&c, 1);
                initials += self;
                whole += self;
                continue;
            }
            const QString &one = r.at(qsizetype(way % size_t(r.size())));
            initials += one.at(0);
            whole += one;
        }
        if (!f.initials.contains(initials))
            f.initials << initials;
        if (!f.syllables.contains(whole))
            f.syllables << whole;
    }
    return f;
}

namespace {

// Only the text side is lowered, since the query already arrives in lower case.
bool sameChar(char32_t a, char32_t b) { return a == b || char32_t(u_tolower(UChar32(a))) == b; }

// Only failures are reused from memo; a success is walked again, because `end` has to be set along
// the path that succeeds.
struct Matcher {
    const std::vector<char32_t> &text;
    const std::vector<char32_t> &query;
    bool readingsToo;
    // 0 unknown, 1 matches, 2 does not; by (character, query position).
    std::vector<unsigned char> memo;

    // Whether query[j..] is matched by the characters from i on; `end`
    // gets the character after the match.
    bool from(size_t i, size_t j, size_t &end)
    {
        if (j == query.size()) {
            end = i;
            return true;
        }
        if (i == text.size())
            return false;
        unsigned char &known = memo[i * (query.size() + 1) + j];
        if (known == 2)
            return false;
        bool ok = false;
        if (sameChar(text[i], query[j]))
            ok = from(i + 1, j + 1, end);
        // Readings are tried only when the literal character fails and the query letter is a to z.
        if (!ok && readingsToo && query[j] >= U'a' && query[j] <= U'z') {
            for (const QString &r : readings(text[i])) {
                // Each beginning of the reading that the query continues with.
                for (qsizetype len = 1; len <= r.size() && j + size_t(len) <= query.size(); ++len) {
                    if (char32_t(r.at(len - 1).unicode()) != query[j + size_t(len) - 1])
                        break;
                    if (from(i + 1, j + size_t(len), end)) {
                        ok = true;
                        break;
                    }
                }
                if (ok)
                    break;
            }
        }
        known = ok ? 1 : 2;
        return ok;
    }
};

}  // namespace

Match match(const QString &text, const QString &query, bool readingsToo)
{
    Match m;
    if (query.isEmpty())
        return m;
    const std::vector<char32_t> t = codePoints(text);
    const std::vector<char32_t> q = codePoints(query);
    // One memo serves every start, because the result of from(i, j) does not depend on where the
    // match began.
    Matcher matcher{t, q, readingsToo, std::vector<unsigned char>((t.size() + 1) * (q.size() + 1), 0)};
    for (size_t i = 0; i < t.size(); ++i) {
        size_t end = 0;
        if (matcher.from(i, 0, end)) {
            m.begin = int(i);
            m.end = int(end);
            return m;
        }
    }
    return m;
}

}  // namespace pinyin
