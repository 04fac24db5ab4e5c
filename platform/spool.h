#pragma once
// Records of bytes written one after another and read back in any order,
// kept in memory only up to a bound: a print-out's texts, a ranking's
// candidates. Records gather in blocks of about `blockBytes`, whole
// records each; the closed blocks stay in memory while together they stay
// within `memoryBytes`, and then every block goes to a temporary file of
// the spool's own, enciphered with a key only the spool holds, read back a
// block at a time (the last two read are kept). A failure to write or read
// that file raises its reason.
#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

class Spool {
public:
    struct Sizes {
        qint64 memoryBytes = 4 << 20;
        int blockBytes = 64 << 10;
    };
    // The sizes new spools take; tests set them directly.
    static Sizes &sizes();

    Spool();
    ~Spool();
    Spool(Spool &&) noexcept;
    Spool &operator=(Spool &&) noexcept;

    // Adds bytes to the record being written.
    void append(const char *data, qsizetype size);
    void append(QByteArrayView bytes) { append(bytes.data(), bytes.size()); }
    // Adds one field to the record being written: its length, then its
    // bytes; `Fields` reads them back in the order written.
    void appendField(QByteArrayView bytes);
    // Ends the record being written; it gets the next number.
    void endRecord();
    // No more records come (what is held in memory is made as small as it can be).
    void finish();
    uint32_t records() const { return m_records; }

    // The bytes of record i, valid until the next call on the spool.
    QByteArrayView record(uint32_t i) const;

    // The bytes the spool holds in memory.
    qint64 heldBytes() const;

    // The fields of a record written with appendField, one after another.
    class Fields {
    public:
        explicit Fields(QByteArrayView record) : m_record(record) {}
        // The next field; an empty view past the last one.
        QByteArrayView next();
        // Field `index` counted from where the reader stands.
        QByteArrayView skipTo(int index);

    private:
        QByteArrayView m_record;
        qsizetype m_at = 0;
    };

private:
    struct Block {
        uint32_t first;    // its first record
        qint64 offset;     // where it stands in the file
        qint64 size;
        QByteArray bytes;  // while it is held in memory
    };
    struct Cached {
        int block = -1;
        QByteArray bytes;
        std::vector<uint32_t> starts;   // where each record starts
    };
    void beginRecord();
    static QByteArrayView at(const QByteArray &bytes, uint32_t start);
    void closeBlock();
    void spill();
    const Cached &cached(int block) const;

    Sizes m_sizes;
    uint32_t m_records = 0;
    uint32_t m_openFirst = 0;
    bool m_inRecord = false;
    QByteArray m_open;                 // the block being filled
    std::vector<uint32_t> m_openStarts;
    std::vector<Block> m_blocks;
    qint64 m_inMemory = 0;             // bytes of the closed blocks held in memory
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_fileSize = 0;
    std::array<unsigned char, 32> m_key{};
    mutable std::array<Cached, 2> m_cache;
};
