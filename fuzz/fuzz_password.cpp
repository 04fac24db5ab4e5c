// The stored-password parser: a value is taken as a hash only with exactly
// the parameters the program writes, and such a value is the canonical text
// of those parameters. A value that is no hash is compared as plain text.
#include "data/password.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = parsePasswordHash(stored);
    if (parsed) {
        if (!isPasswordHash(stored) || parsed->salt.size() != 16 || parsed->hash.size() != 32 ||
            parsed->iterations < kMinPasswordIterations || parsed->iterations > kMaxPasswordIterations)
            std::abort();
        const QString again = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                  .arg(parsed->iterations)
                                  .arg(QString::fromLatin1(parsed->salt.toBase64()), QString::fromLatin1(parsed->hash.toBase64()));
        if (again != stored)
            std::abort();
    } else if (isPasswordHash(stored)) {
        // a value of the hash form with other parameters matches nothing
        if (passwordMatches(stored, QString()) || passwordMatches(stored, stored))
            std::abort();
    } else {
        if (!passwordMatches(stored, stored))
            std::abort();
    }
    return 0;
}
