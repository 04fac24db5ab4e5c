/*
 * Hashes passwords with salted PBKDF2-HMAC-SHA256 into one text that carries its own parameters,
 * reads that text back only in the exact form written, and checks a typed password against a
 * stored value. hashPassword draws a new random salt and uses the fixed count, while
 * hashPasswordWith reuses the count and salt of an existing value. passwordMatches parses the
 * stored value, derives again from the typed text with those parameters and compares in constant
 * time; a value that does not claim the form is compared as plain text.
 */
#include "data/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace {
// The static_assert keeps the count written within the range parsePasswordHash accepts, so every
// new hash can be read back by this code.
constexpr int kIterations = 120000;
static_assert(kIterations >= kMinPasswordIterations && kIterations <= kMaxPasswordIterations);
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const char kPrefix[] = "pbkdf2-sha256";

// An empty result stands for a failure reported by OpenSSL; callers turn it into no value or no
// match.
QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
                          reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data())) != 1)
        return QByteArray();
    return out;
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
}

namespace {
// For 120000 iterations this gives pbkdf2-sha256$120000$ followed by 24 base64 characters of salt
// and 44 of hash, with '$' between them.
QString formatted(int iterations, const QByteArray &salt, const QByteArray &hash)
{
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kPrefix))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}
}

QString firstAdminPassword() { return QStringLiteral("velmoria"); }

QString hashPassword(const QString &password)
{
    QByteArray salt(kSaltBytes, '\0');
    // A fresh salt on each call makes two hashes of the same password differ.
    RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes);
    return formatted(kIterations, salt, derive(password.toUtf8(), salt, kIterations, kHashBytes));
}

QString hashPasswordWith(const QString &password, const QString &parameters)
{
    // The parameters are read as a whole stored value with a hash of the right length.
    const std::optional<PasswordHash> h =
        parsePasswordHash(parameters + QLatin1Char('$') + QString::fromLatin1(QByteArray(kHashBytes, '\0').toBase64()));
    if (!h)
        return QString();
    const QByteArray hash = derive(password.toUtf8(), h->salt, h->iterations, kHashBytes);
    // A failed derivation yields an empty string, just as unacceptable parameters do.
    return hash.isEmpty() ? QString() : formatted(h->iterations, h->salt, hash);
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(kPrefix) + QLatin1Char('$'));
}

namespace {
// Decodes canonical base64 only: the text must be what encoding the bytes gives.
std::optional<QByteArray> strictBase64(const QString &text)
{
    const QByteArray in = text.toLatin1();
    if (QString::fromLatin1(in) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding the decoded bytes and comparing them with the input refuses any other spelling
    // of the same bytes, so a salt or hash has one accepted text.
    if (!decoded || decoded.decoded.toBase64() != in)
        return std::nullopt;
    return decoded.decoded;
}
}

std::optional<PasswordHash> parsePasswordHash(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(kPrefix))
        return std::nullopt;
    // Plain decimal digits, no sign, no blanks, no leading zero.
    const QString &count = parts[1];
    // Seven digits stay far inside int range and still cover the maximum of 1000000; refusing a
    // leading zero leaves each count a single spelling.
    if (count.isEmpty() || count.size() > 7 || count[0] == QLatin1Char('0'))
        return std::nullopt;
    for (QChar c : count)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int iterations = count.toInt();
    if (iterations < kMinPasswordIterations || iterations > kMaxPasswordIterations)
        return std::nullopt;
    const auto salt = strictBase64(parts[2]);
    const auto hash = strictBase64(parts[3]);
    if (!salt || !hash || salt->size() != kSaltBytes || hash->size() != kHashBytes)
        return std::nullopt;
    return PasswordHash{iterations, *salt, *hash};
}

bool passwordMatches(const QVariant &stored, const QString &typed)
{
    if (!stored.isValid() || stored.isNull())
        return false;
    const QString s = stored.toString();
    if (!isPasswordHash(s))
        return equalConstantTime(s.toUtf8(), typed.toUtf8());
    const std::optional<PasswordHash> h = parsePasswordHash(s);
    // A value that claims the hash form but fails parsing never matches, whatever is typed.
    if (!h)
        return false;
    const QByteArray got = derive(typed.toUtf8(), h->salt, h->iterations, kHashBytes);
    return !got.isEmpty() && equalConstantTime(got, h->hash);
}
