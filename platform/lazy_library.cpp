/*
 * Resolves a function in a shared library, opening the library with dlopen on the first request
 * for it.
 */
#include "platform/lazy_library.h"
#include "platform/error.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace lazy_library {

namespace {
struct Loaded {
    void *handle = nullptr;
    QString failure;
};
}

void *symbol(const char *library, const char *name)
{
    static std::mutex mutex;
    static std::map<std::string, Loaded> loaded;
    void *handle;
    QString failure;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The first caller for a library opens it under the lock. A failure is cached with
        // dlerror's text, so each later call raises the same message without trying dlopen again.
        auto [it, first] = loaded.try_emplace(library);
        if (first) {
            it->second.handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
            if (!it->second.handle)
                it->second.failure = QString::fromLocal8Bit(dlerror());
        }
        handle = it->second.handle;
        failure = it->second.failure;
    }
    if (!handle)
        raiseError(QStringLiteral("The library %1 cannot be loaded: %2").arg(QString::fromLatin1(library), failure));
    void *f = dlsym(handle, name);
    if (!f)
        raiseError(QStringLiteral("The library %1 has no %2").arg(QString::fromLatin1(library), QString::fromLatin1(name)));
    return f;
}
}
