/*
 * Appends records to an open block and closes it into m_blocks once it reaches blockBytes. When
 * the closed blocks in memory pass memoryBytes, they are enciphered into a temporary file.
 * record() finds a record's block by binary search and reads it through a two-slot cache. Each
 * record is a 4-byte size in host byte order followed by its bytes, and records are numbered in
 * the order they end.
 */
#include "platform/spool.h"

#include "platform/error.h"

#include <QDir>
#include <QTemporaryFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace {
// The blocks in the file are enciphered (AES-256 in counter mode) with a key
// of the spool's own that never leaves its memory: what the file holds is
// the register's records, which the database keeps enciphered too. Each
// block's counter starts from its place in the file, so no two blocks
// share one.
void cipher(const unsigned char *key, qint64 offset, char *data, qint64 size)
{
    // Bytes 0 to 7 carry the block's file offset, most significant first, and the low 8 bytes
    // start at zero as the in-block counter: offset 65536 gives 00 00 00 00 00 01 00 00 then
    // zeros.
    unsigned char iv[16] = {};
    for (int i = 0; i < 8; ++i)
        iv[i] = static_cast<unsigned char>(quint64(offset) >> (56 - 8 * i));
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int out = 0;
    // Counter mode only XORs a keystream, so the same in-place call enciphers on spill and
    // deciphers on read.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv) == 1 &&
                    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(data), &out,
                                      reinterpret_cast<const unsigned char *>(data), int(size)) == 1 &&
                    out == int(size);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        raiseError(QStringLiteral("无法加密临时文件的内容"));
}
}

Spool::Sizes &Spool::sizes()
{
    // Each new spool copies these sizes in its constructor, so a change reaches only spools made
    // after it.
    static Sizes s;
    return s;
}

Spool::Spool() : m_sizes(sizes()) {}
Spool::~Spool() = default;
Spool::Spool(Spool &&) noexcept = default;
Spool &Spool::operator=(Spool &&) noexcept = default;

// Each record stands in its block after its size (4 bytes), written when
// the record ends.
void Spool::beginRecord()
{
    if (m_inRecord)
        return;
    m_inRecord = true;
    m_openStarts.push_back(uint32_t(m_open.size()));
    const quint32 none = 0;
    // A zero placeholder for the size, overwritten by endRecord once the length is known.
    m_open.append(reinterpret_cast<const char *>(&none), sizeof none);
}

void Spool::appendField(QByteArrayView bytes)
{
    const quint32 n = quint32(bytes.size());
    append(reinterpret_cast<const char *>(&n), sizeof n);
    append(bytes.data(), bytes.size());
}

QByteArrayView Spool::Fields::next()
{
    quint32 n = 0;
    // With fewer than 4 bytes left, reading ends; a size larger than what remains is cut to the
    // remainder.
    if (m_at + qsizetype(sizeof n) > m_record.size())
        return {};
    std::memcpy(&n, m_record.data() + m_at, sizeof n);
    m_at += qsizetype(sizeof n);
    const qsizetype size = std::min(qsizetype(n), m_record.size() - m_at);
    const QByteArrayView out = m_record.sliced(m_at, size);
    m_at += size;
    return out;
}

QByteArrayView Spool::Fields::skipTo(int index)
{
    for (int i = 0; i < index; ++i)
        next();
    return next();
}

void Spool::append(const char *data, qsizetype size)
{
    beginRecord();
    m_open.append(data, size);
}

void Spool::endRecord()
{
    // With nothing appended this still makes a record, of size 0. Example: a record started at 100
    // with 10 bytes appended leaves m_open at 114, so size is 114 - 100 - 4 = 10.
    beginRecord();
    const quint32 size = quint32(m_open.size() - qsizetype(m_openStarts.back()) - 4);
    std::memcpy(m_open.data() + m_openStarts.back(), &size, sizeof size);
    m_inRecord = false;
    ++m_records;
    // The check follows the whole record, so a block can pass blockBytes by its last record.
    if (m_open.size() >= m_sizes.blockBytes)
        closeBlock();
}

QByteArrayView Spool::at(const QByteArray &bytes, uint32_t start)
{
    quint32 size = 0;
    std::memcpy(&size, bytes.constData() + start, sizeof size);
    return QByteArrayView(bytes.constData() + start + sizeof size, qsizetype(size));
}

void Spool::finish()
{
    closeBlock();
    m_open.squeeze();
    m_openStarts.shrink_to_fit();
}

QByteArrayView Spool::record(uint32_t i) const
{
    if (i >= m_openFirst)
        return at(m_open, m_openStarts[size_t(i - m_openFirst)]);
    // Example: for blocks starting at records 0, 120 and 250, i = 130 puts after at the third
    // block, so b is 1 and the record is that block's eleventh.
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), i,
                                        [](uint32_t r, const Block &b) { return r < b.first; });
    const int b = int(after - m_blocks.begin()) - 1;
    const Cached &c = cached(b);
    return at(c.bytes, c.starts[size_t(i - m_blocks[size_t(b)].first)]);
}

qint64 Spool::heldBytes() const
{
    qint64 n = m_open.capacity() + qint64(m_openStarts.capacity()) * 4 + m_inMemory +
               qint64(m_blocks.capacity()) * qint64(sizeof(Block));
    for (const Cached &c : m_cache)
        n += (c.block >= 0 && m_blocks[size_t(c.block)].bytes.isNull() ? c.bytes.capacity() : 0) +
             qint64(c.starts.capacity()) * 4;
    return n;
}

void Spool::closeBlock()
{
    if (m_records == m_openFirst || m_inRecord)
        return;
    Block b{m_openFirst, -1, m_open.size(), m_open};
    m_inMemory += b.size;
    m_blocks.push_back(std::move(b));
    m_open.clear();
    m_openStarts.clear();
    m_openFirst = m_records;
    // Once the file exists, every closed block goes straight to it; before that, blocks stay in
    // memory until their total passes memoryBytes.
    if (m_file || m_inMemory > m_sizes.memoryBytes)
        spill();
}

void Spool::spill()
{
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/velmoria-spool-XXXXXX"));
        if (!m_file->open())
            raiseError(QStringLiteral("无法创建临时文件：%1").arg(m_file->errorString()));
        if (RAND_bytes(m_key.data(), int(m_key.size())) != 1)
            raiseError(QStringLiteral("无法加密临时文件的内容"));
    }
    for (Block &b : m_blocks) {
        if (b.bytes.isNull())
            continue;
        // data() detaches the copy, so a cache entry sharing these bytes keeps plain text.
        QByteArray sealed = b.bytes;
        cipher(m_key.data(), m_fileSize, sealed.data(), b.size);
        if (!m_file->seek(m_fileSize) || m_file->write(sealed) != b.size)
            raiseError(QStringLiteral("无法写入临时文件：%1").arg(m_file->errorString()));
        b.offset = m_fileSize;
        m_fileSize += b.size;
        b.bytes = QByteArray();
    }
    m_inMemory = 0;
}

const Spool::Cached &Spool::cached(int block) const
{
    for (const Cached &c : m_cache)
        if (c.block == block)
            return c;
    // the one used longer ago makes room
    std::swap(m_cache[0], m_cache[1]);
    Cached &c = m_cache[1];
    const Block &b = m_blocks[size_t(block)];
    // The entry claims no block until it is filled, so a raise midway leaves no stale match.
    c.block = -1;
    if (!b.bytes.isNull()) {
        c.bytes = b.bytes;   // shared, not copied
    } else {
        c.bytes.resize(b.size);
        if (!m_file->seek(b.offset) || m_file->read(c.bytes.data(), b.size) != b.size)
            raiseError(QStringLiteral("无法读取临时文件：%1").arg(m_file->errorString()));
        cipher(m_key.data(), b.offset, c.bytes.data(), b.size);
    }
    c.starts.clear();
    for (qint64 at = 0; at < b.size;) {
        c.starts.push_back(uint32_t(at));
        quint32 size = 0;
        std::memcpy(&size, c.bytes.constData() + at, sizeof size);
        at += qint64(sizeof size) + size;
    }
    c.block = block;
    return c;
}
