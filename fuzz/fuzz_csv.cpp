// The CSV reader on any bytes: in whatever encoding they decode (a
// byte-order mark, UTF-8, GB18030), it returns a sheet within the import's
// limits or a message, and never crashes. Inputs that start as a workbook
// or an old Excel file are left to their own readers.
#include "fuzz/sheet_checks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("\xD0\xCF\x11\xE0"))
        return 0;
    readSheetWithinLimits(bytes);
    return 0;
}
