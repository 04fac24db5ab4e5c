// The saved-report loader on any bytes: it returns a report or a message,
// never crashes, and a report it returns saves to bytes that load again.
// Half of the inputs are taken as the content of a file whose header and
// checksum are right, so that the fuzzer reaches the content's parser.
#include "reportengine/report.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

using rpt::Report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        // a well-formed envelope around the fuzzed content
        const QByteArray magic("VMREPORT\r\n\x1a\n", 12);   // the saved-report file's first bytes
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        QDataStream s(&buf);
        s.writeRawData(magic.constData(), int(magic.size()));
        s << quint32(Report::formatVersion) << quint64(bytes.size());
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        s.writeRawData(hash.constData(), int(hash.size()));
        s.writeRawData(bytes.constData(), int(bytes.size()));
        bytes = out;
    }
    QString error;
    const auto report = Report::deserialize(bytes, &error);
    if (!report && error.isEmpty())
        std::abort();
    if (report && !Report::deserialize(report->serialize(), &error))
        std::abort();
    return 0;
}
