#pragma once
// The administrator password is kept as a salted PBKDF2-HMAC-SHA256 hash whose
// parameters stand beside it in the same text:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
// A value in that form counts only with exactly the parameters this program
// writes: a 16-byte salt, a 32-byte hash, canonical base64 and an iteration
// count within a fixed range. Any other value that starts with the form's
// name never matches, whatever is typed. A stored value not in that form (set
// by hand with a database tool) is compared as plain text, so an
// administrator can still reset it that way.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

QString hashPassword(const QString &password);
// The stored value `password` gives with the parameters of a stored hash
// ("pbkdf2-sha256$<iterations>$<salt>", the value without its hash part);
// empty when they are not exactly the ones this program writes.
QString hashPasswordWith(const QString &password, const QString &parameters);
// Exact, case-sensitive, constant-time comparison; a null stored value refuses.
bool passwordMatches(const QVariant &stored, const QString &typed);
// Whether the value claims the hash form (starts with its name and "$").
bool isPasswordHash(const QString &stored);

struct PasswordHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};
// The parameters of a value in the hash form, when they are exactly the
// ones this program writes; nothing otherwise.
std::optional<PasswordHash> parsePasswordHash(const QString &stored);
// The range of iteration counts accepted.
constexpr int kMinPasswordIterations = 100000;
constexpr int kMaxPasswordIterations = 1000000;

// The first password of the shipped administrator database.
QString firstAdminPassword();
