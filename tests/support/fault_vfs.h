#pragma once
// A file layer for the engine (a VFS over the default one) that makes the
// Nth write, the Nth sync or the Nth read after it is armed fail, once, with
// the engine code the test chooses ("disk full" or an I/O error). A
// connection uses it through Connection::setFileLayer(kFaultLayer).
#include <QString>

inline const QString kFaultLayer = QStringLiteral("velmoria-fault");

enum class FaultOn { Write, Sync, Read };

// Registers the layer with the engine (once; later calls do nothing).
void registerFaultLayer();
// The `nth` (1-based) operation of kind `on` from now on fails with `code`
// (an engine result code such as SQLITE_FULL or SQLITE_IOERR_WRITE).
void armFault(FaultOn on, int nth, int code);
// Stops counting; returns whether the armed fault was given.
bool disarmFault();
