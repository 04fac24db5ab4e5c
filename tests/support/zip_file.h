#pragma once
// A zip file written by hand, for tests and fuzz targets that need
// workbooks a spreadsheet program would never write: each entry's bytes
// as stored and what its headers declare are given as they are.
#include <QByteArray>
#include <QVector>

#include <zlib.h>

namespace zipfile {

struct Entry {
    QByteArray name;
    QByteArray stored;
    quint16 method = 8;         // 8: deflate, 0: stored
    quint32 crc = 0;
    quint32 declaredSize = 0;   // the unpacked size the headers give
};

// An entry stored as it is, with its true checksum and size.
inline Entry stored(const QByteArray &name, const QByteArray &content)
{
    return Entry{name, content, 0,
                 quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()))),
                 quint32(content.size())};
}

inline void put16(QByteArray &out, quint16 v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

inline void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

inline QByteArray zip(const QVector<Entry> &entries)
{
    QByteArray out;
    QByteArray directory;
    for (const Entry &e : entries) {
        const quint32 offset = quint32(out.size());
        for (bool central : {false, true}) {
            QByteArray &h = central ? directory : out;
            put32(h, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(h, 20);   // made by
            put16(h, 20);       // needed
            put16(h, 0);        // flags
            put16(h, e.method);
            put16(h, 0);        // time
            put16(h, 0x21);     // date: 1980-1-1
            put32(h, e.crc);
            put32(h, quint32(e.stored.size()));
            put32(h, e.declaredSize);
            put16(h, quint16(e.name.size()));
            put16(h, 0);        // extra
            if (central) {
                put16(h, 0);    // comment
                put16(h, 0);    // disk
                put16(h, 0);    // internal attributes
                put32(h, 0);    // external attributes
                put32(h, offset);
            }
            h += e.name;
            if (!central)
                h += e.stored;
        }
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

}  // namespace zipfile
