// The ":name" markers of an SQL text: every name found is a run of name
// characters that stands after a ":" in the text, and no name comes twice.
#include "data/query.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Query q(nullptr, sql);
    const QStringList names = q.parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString &n = names[i];
        if (n.isEmpty() || !sql.contains(QLatin1Char(':') + n))
            std::abort();
        for (QChar c : n)
            if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
                std::abort();
        for (int j = 0; j < i; ++j)
            if (names[j].compare(n, Qt::CaseInsensitive) == 0)
                std::abort();
    }
    // replacing the text rebuilds the same list
    q.setSql(sql);
    if (q.parameterNames() != names)
        std::abort();
    return 0;
}
