#pragma once
// Pinyin readings of Chinese characters and the matching of what a user
// types against a text: Chinese characters and other text as they are,
// Latin letters as the readings of the characters (initials "zs", whole
// syllables "zhangsan" or any mix "zsan", in either case, spaces ignored).
//
// The readings come from ICU's transliterators: "Han-Latin" (the common
// reading) and "Han-Latin/Names" (the reading as a surname: 单 shan, 曾 zeng),
// tones stripped by "Latin-ASCII". Each code point is converted alone and
// kept, so that every character's readings are known.
#include <QString>
#include <QStringList>

#include <vector>

namespace pinyin {

// Whether the code point is a Chinese character (one ICU gives a reading for).
bool isHan(char32_t c);
// The readings of one character, lower case without tones: one or two
// (a character read otherwise as a surname); empty for anything not Chinese.
const QStringList &readings(char32_t c);

// Every syllable any Chinese character is read as, sorted.
const QStringList &syllables();
// Whether `s` begins some syllable ("zh", "zhan", "a").
bool isSyllablePrefix(const QString &s);

// The splits of Latin letters into the fewest pieces each beginning a
// syllable ("zsan" -> z|san; "zhangsan" -> zhang|san, ...), as the
// initials they give ("zs"); at most `limit` of them.
QStringList initialsOfSplits(const QString &letters, int limit = 6);

// The text in code points.
std::vector<char32_t> codePoints(const QString &text);

// The forms the index keeps of a name or street: the initials and the whole
// syllables, one string each per way of reading (a character with two
// readings gives two of each); characters that are not Chinese stay as they
// are (lower case).
struct Forms {
    QStringList initials;
    QStringList syllables;
};
Forms forms(const QString &text);

// Where a typed text matches: the code points [begin, end) of the text.
struct Match {
    int begin = -1;
    int end = -1;
    bool found() const { return begin >= 0; }
};
// Matches what was typed (`query`, already lower case, spaces taken out)
// against `text`: a run of consecutive characters of the text where each
// Chinese character takes a beginning of one of its readings when the
// query has Latin letters there, and every other character is itself
// (case ignored). With `readingsToo` false only the text itself counts.
// The earliest match is given.
Match match(const QString &text, const QString &query, bool readingsToo);

}  // namespace pinyin
