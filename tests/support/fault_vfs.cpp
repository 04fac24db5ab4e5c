/*
 * Wraps the default engine file layer so that every file opened through it forwards each call to a
 * file of the default layer, which lives in the same block right after the wrapper. Reads, writes
 * and syncs first ask strike, which counts down the shared counter that armFault sets and fails
 * only the chosen operation, once, with the chosen code; disarmFault stops the counting and
 * reports whether it fired. registerFaultLayer must run before a connection opens a file by this
 * layer's name.
 */
#include "tests/support/fault_vfs.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
sqlite3_vfs g_layer;
sqlite3_vfs *g_base = nullptr;
sqlite3_io_methods g_methods;

std::atomic<bool> g_armed{false};
std::atomic<int> g_left{0};
std::atomic<bool> g_fired{false};
FaultOn g_on = FaultOn::Write;
int g_code = SQLITE_IOERR;

// The engine allocates szOsFile bytes per open file; registerFaultLayer sets that to this struct
// plus the default layer's size, so `real` can point into the same block.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file *real;   // the default layer's file, right after this struct
};

sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<FaultFile *>(f)->real; }

// Whether this operation is the one to fail.
bool strike(FaultOn on)
{
    if (!g_armed.load() || on != g_on)
        return false;
    // fetch_sub returns the value before the decrement, so with nth 3 the calls see 3, 2, 1 and
    // only the third fails; with nth 0 or less the value never equals 1, so nothing fires.
    if (g_left.fetch_sub(1) == 1) {
        g_armed = false;
        g_fired = true;
        return true;
    }
    return false;
}

int xClose(sqlite3_file *f)
{
    sqlite3_file *r = real(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return rc;
}
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off)
{
    if (strike(FaultOn::Read))
        return g_code;
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
int xWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    if (strike(FaultOn::Write))
        return g_code;
    return real(f)->pMethods->xWrite(real(f), buf, n, off);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int xSync(sqlite3_file *f, int flags)
{
    if (strike(FaultOn::Sync))
        return g_code;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *ff = reinterpret_cast<FaultFile *>(f);
    // ff + 1 is the spare room reserved by szOsFile above, where the default layer builds its own
    // file.
    ff->real = reinterpret_cast<sqlite3_file *>(ff + 1);
    // The engine calls xClose only when pMethods is set, so it stays null unless the default
    // layer's open left something that needs closing.
    ff->base.pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, ff->real, flags, outFlags);
    if (ff->real->pMethods)
        ff->base.pMethods = &g_methods;   // xClose must run even when the open failed
    return rc;
}
}

void registerFaultLayer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        // Copying the default layer keeps all its other entries (delete, access, randomness and so
        // on) and its app data; only xOpen and the name differ.
        g_layer = *g_base;
        g_layer.zName = "velmoria-fault";
        g_layer.szOsFile = int(sizeof(FaultFile)) + g_base->szOsFile;
        g_layer.xOpen = xOpen;
        g_layer.pNext = nullptr;
        // Version 1 methods only: no shared memory, which the rollback
        // journal does not use.
        std::memset(&g_methods, 0, sizeof g_methods);
        g_methods.iVersion = 1;
        g_methods.xClose = xClose;
        g_methods.xRead = xRead;
        g_methods.xWrite = xWrite;
        g_methods.xTruncate = xTruncate;
        g_methods.xSync = xSync;
        g_methods.xFileSize = xFileSize;
        g_methods.xLock = xLock;
        g_methods.xUnlock = xUnlock;
        g_methods.xCheckReservedLock = xCheckReservedLock;
        g_methods.xFileControl = xFileControl;
        g_methods.xSectorSize = xSectorSize;
        g_methods.xDeviceCharacteristics = xDeviceCharacteristics;
        // Registering with 0 leaves the default layer as the default, so only connections that ask
        // for this layer by name go through it.
        sqlite3_vfs_register(&g_layer, 0);
    });
}

void armFault(FaultOn on, int nth, int code)
{
    g_on = on;
    g_code = code;
    g_fired = false;
    // The count is set before arming, so strike never sees the layer armed with the previous
    // count.
    g_left = nth;
    g_armed = true;
}

bool disarmFault()
{
    g_armed = false;
    return g_fired.load();
}
