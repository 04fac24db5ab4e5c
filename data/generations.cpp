/*
 * Keeps timestamped generations of the backup in one folder and decides which to remove. write()
 * fills a .part- file, reads it back to verify it, and records the findings in a .json sidecar. It
 * then moves the file to its generation name and makes house.bak a hard link to it, or a copy
 * dated like it, before pruning. list() rebuilds all state from the folder alone: each name gives
 * time, sequence and kind, each sidecar gives a status, and house.bak is matched by file identity
 * or by size and time.
 */
#include "data/generations.h"

#include "data/backup.h"
#include "data/engine.h"
#include "data/schema.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The order must follow GenerationKind's values: generationKindName indexes this array by the
// kind, and generationKindFromName turns the index it finds back into the kind.
const char *const kKindNames[] = {"手动", "启动", "退出", "清理前", "导入前", "恢复前", "原有"};
const QString kLatest = QStringLiteral("house.bak");
const QString kSection = QStringLiteral("backup_generations");
const QString kSidecar = QStringLiteral(".json");
const QString kPart = QStringLiteral(".part-");

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// house-20260403-180000-手动.bak, with -2, -3 … before the kind when two are
// made within one second.
const QRegularExpression &namePattern()
{
    // The kind is the last part before .bak and may hold no dot, slash or dash. Group 3, the
    // sequence, is absent for the first generation made in a given second.
    static const QRegularExpression re(QStringLiteral("^house-(\\d{8})-(\\d{6})(?:-(\\d+))?-([^./-]+)\\.bak$"));
    return re;
}

bool isProtected(GenerationKind k)
{
    // Generations made before a cleanup, an import or a restore are the only ones that protectDays
    // can keep.
    return k == GenerationKind::BeforeCleanup || k == GenerationKind::BeforeImport || k == GenerationKind::BeforeRestore;
}

// A file's device and inode number. valid stays false when stat fails, and generationOfLatest
// compares two ids only when both are valid.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
};

FileId fileId(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

// Raises when the file cannot be written in full and made durable.
void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary and replaces path only on commit, so a failed write leaves
    // any earlier file at path as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(path), f.errorString()));
}

// Removes a file that is being written when it is not kept.
struct Unfinished {
    // The path is cleared once the file has been moved into place. A raise before that removes the
    // file, together with any engine journal beside it.
    QString path;
    ~Unfinished()
    {
        if (!path.isEmpty()) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
    }
};

QString freshFile(const QString &pattern)
{
    // QTemporaryFile fills the pattern's trailing X's to make a unique name. Auto-removal is off,
    // so the file outlives this object and its name stays reserved for the caller.
    QTemporaryFile fresh(pattern);
    fresh.setAutoRemove(false);
    if (!fresh.open())
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(QFileInfo(pattern).absolutePath()), fresh.errorString()));
    const QString path = fresh.fileName();
    fresh.close();
    return path;
}

// Copies a file byte for byte into the new file `to`, made durable.
void copyBytes(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("无法读取 %1：%2").arg(native(from), in.errorString()));
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(to), out.errorString()));
    QByteArray chunk;
    // Reads in 1 MiB chunks. read() returns an empty array both at the end and on error, so the
    // read error is checked after the loop. fsync makes the bytes durable before the caller moves
    // the file.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size())
            raiseError(QStringLiteral("无法写入 %1：%2").arg(native(to), out.errorString()));
    if (in.error() != QFileDevice::NoError)
        raiseError(QStringLiteral("无法读取 %1：%2").arg(native(from), in.errorString()));
    if (!out.flush() || ::fsync(out.handle()) != 0)
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(to), out.errorString()));
}

// The checks run in order, and the first that applies decides the status. A damaged note or a
// changed size gives Damaged; a missing verified flag or a changed modification time gives
// Unverified. A missing size reads as -1, which no file size equals, so such a sidecar marks the
// file Damaged.
Generation readSidecar(Generation g)
{
    QFile side(g.path + kSidecar);
    const QFileInfo file(g.path);
    if (!side.open(QIODevice::ReadOnly)) {
        g.status = Generation::Status::Unverified;
        g.problem = QStringLiteral("没有验证记录");
        return g;
    }
    const QJsonObject o = QJsonDocument::fromJson(side.readAll()).object();
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    for (const QJsonValue &v : rows)
        g.rows.push_back(qint64(v.toDouble(-1)));
    if (o.contains(QStringLiteral("damaged"))) {
        g.status = Generation::Status::Damaged;
        g.problem = o.value(QStringLiteral("damaged")).toString();
    } else if (qint64(o.value(QStringLiteral("size")).toDouble(-1)) != file.size()) {
        g.status = Generation::Status::Damaged;
        g.problem = QStringLiteral("文件的大小与验证时不同");
    } else if (!o.value(QStringLiteral("verified")).toBool()) {
        g.status = Generation::Status::Unverified;
        g.problem = o.value(QStringLiteral("problem")).toString(QStringLiteral("没有验证"));
    } else if (qint64(o.value(QStringLiteral("modified")).toDouble(-1)) != file.lastModified().toMSecsSinceEpoch()) {
        g.status = Generation::Status::Unverified;
        g.problem = QStringLiteral("验证之后文件被改动过");
    } else {
        g.status = Generation::Status::Verified;
    }
    return g;
}

// A restorable file must open as a record database; a look at its tables
// finds most damage and every foreign file without reading every page.
void lookInside(Generation &g)
{
    // Only restorable generations are opened. A failed structure check marks the generation
    // Damaged and stores the check's message as the problem.
    if (!g.restorable())
        return;
    try {
        checkRecordStructure(g.path);
    } catch (const VError &e) {
        g.status = Generation::Status::Damaged;
        g.problem = e.message();
    }
}

}  // namespace

QString generationKindName(GenerationKind kind) { return QString::fromUtf8(kKindNames[int(kind)]); }

std::optional<GenerationKind> generationKindFromName(const QString &name)
{
    for (int k = 0; k < int(std::size(kKindNames)); ++k)
        if (name == QString::fromUtf8(kKindNames[k]))
            return GenerationKind(k);
    return std::nullopt;
}

QString generationStatusText(Generation::Status status)
{
    switch (status) {
    case Generation::Status::Verified: return QStringLiteral("已验证");
    case Generation::Status::Unverified: return QStringLiteral("未验证");
    case Generation::Status::Damaged: return QStringLiteral("已损坏");
    case Generation::Status::Foreign: return QStringLiteral("不是本系统的备份");
    }
    return QString();
}

RetentionRules readRetentionRules(const QString &optionFile)
{
    RetentionRules r;
    // Each key keeps its default when it is absent, is not a whole number, or is negative; 0 is
    // accepted.
    const auto number = [&](const char *key, int &value) {
        bool ok = false;
        const int n = readProfileString(optionFile, kSection, QString::fromLatin1(key), QString()).trimmed().toInt(&ok);
        if (ok && n >= 0)
            value = n;
    };
    number("newest", r.newest);
    number("days", r.days);
    number("months", r.months);
    number("protect_days", r.protectDays);
    return r;
}

bool writeRetentionRules(const QString &optionFile, const RetentionRules &rules)
{
    // The && stops at the first key that fails to be written: the keys before it stay written, and
    // the later ones are not tried.
    return writeProfileString(optionFile, kSection, QStringLiteral("newest"), QString::number(rules.newest)) &&
           writeProfileString(optionFile, kSection, QStringLiteral("days"), QString::number(rules.days)) &&
           writeProfileString(optionFile, kSection, QStringLiteral("months"), QString::number(rules.months)) &&
           writeProfileString(optionFile, kSection, QStringLiteral("protect_days"), QString::number(rules.protectDays));
}

// Expects the list newest first, as list() returns it, because the first generations seen take the
// newest places and each day's and month's slot. For example, with newest 2 and three generations
// made today, the first and second are kept. The third is kept only if it is protected, since the
// first already took today's day and month slots. Entries the rules skip stay true.
std::vector<bool> generationsKept(const QList<Generation> &generations, const QDateTime &now, const RetentionRules &rules)
{
    std::vector<bool> kept(size_t(generations.size()), true);
    QSet<qint64> days, months;
    const QDate today = now.date();
    int newest = 0;
    for (qsizetype i = 0; i < generations.size(); ++i) {
        const Generation &g = generations[i];
        // Only the generations the rules can date and that can be restored
        // are theirs to remove; a generation from after `now` (a clock set
        // back) stays.
        if (!g.kind || !g.made.isValid() || !g.restorable() || g.made > now)
            continue;
        bool keep = false;
        if (newest < rules.newest) {
            keep = true;
            ++newest;
        }
        const QDate day = g.made.date();
        // The age is counted in whole calendar days, and a generation made today has age 0, so
        // days 7 covers today and the six days before it.
        const qint64 age = day.daysTo(today);
        if (age < rules.days && !days.contains(day.toJulianDay())) {
            days.insert(day.toJulianDay());
            keep = true;
        }
        // Months are counted as year*12 + month - 1, so differences stay right across a year end:
        // the first month of a year minus the last month of the year before is 1.
        const qint64 month = qint64(day.year()) * 12 + day.month() - 1;
        if ((qint64(today.year()) * 12 + today.month() - 1) - month < rules.months && !months.contains(month)) {
            months.insert(month);
            keep = true;
        }
        // Protection is measured in milliseconds from the generation's time, not in calendar days:
        // protectDays 3 keeps a generation for 259200000 ms.
        if (isProtected(*g.kind) && g.made.msecsTo(now) < qint64(rules.protectDays) * 24 * 3600 * 1000)
            keep = true;
        kept[size_t(i)] = keep;
    }
    return kept;
}

BackupGenerations::BackupGenerations(const QString &folder, Clock clock) : m_folder(folder), m_clock(std::move(clock))
{
    // Paths are built by joining m_folder and a file name directly, so the folder needs its
    // trailing slash.
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

QString BackupGenerations::latestPath() const { return m_folder + kLatest; }

// When a clock was given, its time replaces the current time.
QDateTime BackupGenerations::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

QString BackupGenerations::freshName(const QDateTime &made, GenerationKind kind) const
{
    const QString stamp = made.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString kindName = generationKindName(kind);
    QString name = QStringLiteral("house-%1-%2.bak").arg(stamp, kindName);
    // Tries -2, -3 and so on until a name is free, so the second generation of the same kind made
    // within one second gets -2.
    for (int n = 2; QFileInfo::exists(m_folder + name); ++n)
        name = QStringLiteral("house-%1-%2-%3.bak").arg(stamp).arg(n).arg(kindName);
    return name;
}

void BackupGenerations::keepBesideIt(const QString &path, const QString &fileName, const Generation &g, qint64 size,
                                     const QDateTime &modified)
{
    QJsonObject o;
    o.insert(QStringLiteral("file"), fileName);
    o.insert(QStringLiteral("kind"), generationKindName(*g.kind));
    o.insert(QStringLiteral("made"), g.made.toString(Qt::ISODate));
    o.insert(QStringLiteral("verified"), g.status == Generation::Status::Verified);
    if (!g.problem.isEmpty())
        o.insert(QStringLiteral("problem"), g.problem);
    // size and modified are those of the written file, so readSidecar can tell whether the file
    // changed after it was checked.
    o.insert(QStringLiteral("size"), double(size));
    o.insert(QStringLiteral("modified"), double(modified.toMSecsSinceEpoch()));
    QJsonArray rows;
    QJsonArray tables;
    // Row counts pair with schema::recordTables() by position, so tables names the table of each
    // count; rows must not outnumber the record tables.
    for (size_t i = 0; i < g.rows.size(); ++i) {
        rows.append(double(g.rows[i]));
        tables.append(QString::fromUtf8(schema::recordTables()[i]->name));
    }
    o.insert(QStringLiteral("tables"), tables);
    o.insert(QStringLiteral("rows"), rows);
    writeWholeFile(path, QJsonDocument(o).toJson());
}

std::optional<QString> BackupGenerations::generationOfLatest() const
{
    const QFileInfo latest(latestPath());
    if (!latest.isFile())
        return std::nullopt;
    const FileId id = fileId(latest.filePath());
    // Names are read in reverse order, which the timestamp in each name makes newest first, so the
    // newest generation wins when several match by size and time.
    const QStringList names = QDir(m_folder).entryList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : names) {
        if (!namePattern().match(name).hasMatch())
            continue;
        const QFileInfo g(m_folder + name);
        const FileId gid = fileId(g.filePath());
        // A hard link shares its generation's device and inode number, which is the surest match.
        if (id.valid && gid.valid && id.dev == gid.dev && id.ino == gid.ino)
            return g.filePath();
        // Where no link could be made, house.bak is a copy with the
        // generation's size and time.
        if (g.size() == latest.size() && g.lastModified() == latest.lastModified())
            return g.filePath();
    }
    return std::nullopt;
}

void BackupGenerations::makeLatest(const QString &path)
{
    // A free name is reserved beside house.bak and then removed, because link() will not create
    // over an existing file. Unfinished removes the temporary file if a later step raises.
    const QString fresh = freshFile(latestPath() + QStringLiteral(".XXXXXX"));
    Unfinished unfinished{fresh};
    QFile::remove(fresh);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(fresh).constData()) != 0) {
        // A file system without links (a memory stick): a copy with the
        // generation's time.
        copyBytes(path, fresh);
        QFile f(fresh);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime);
    }
    QString reason;
    if (!moveOver(fresh, latestPath(), &reason))
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(latestPath()), reason));
    unfinished.path.clear();
    syncFolder(m_folder);
}

QString BackupGenerations::adoptOutsideLatest()
{
    const QFileInfo latest(latestPath());
    // Returns empty when there is no house.bak or when it already stands for a generation.
    if (!latest.isFile() || generationOfLatest())
        return QString();
    // house.bak from before the generations, or brought from elsewhere: it
    // stays, as a generation of its own dated by its file.
    const QString name = freshName(latest.lastModified(), GenerationKind::Earlier);
    QString reason;
    if (!moveOver(latest.filePath(), m_folder + name, &reason))
        raiseError(QStringLiteral("无法保留原有的备份文件 %1：%2").arg(native(latest.filePath()), reason));
    syncFolder(m_folder);
    return m_folder + name;
}

QString BackupGenerations::latestSource()
{
    if (const std::optional<QString> g = generationOfLatest())
        return *g;
    const QString adopted = adoptOutsideLatest();
    // Returns house.bak's own path only when house.bak is not a file.
    return adopted.isEmpty() ? latestPath() : adopted;
}

// Only chooses a name; nothing is created, so two calls within one second give the same name.
Generation BackupGenerations::begin(GenerationKind kind) const
{
    if (!QFileInfo(m_folder).isDir())
        raiseError(QStringLiteral("找不到文件夹 %1").arg(native(QDir::cleanPath(m_folder))));
    Generation g;
    g.made = now();
    g.kind = kind;
    g.fileName = freshName(g.made, kind);
    g.path = m_folder + g.fileName;
    return g;
}

Generation BackupGenerations::write(Connection &source, GenerationKind kind, qint64 *rows)
{
    Generation g = begin(kind);

    // The backup is filled into a .part- file first, so an interrupted write never carries a
    // generation's name, and list() shows it as an unfinished backup.
    const QString fresh = freshFile(g.path + kPart + QStringLiteral("XXXXXX"));
    Unfinished unfinished{fresh};
    qint64 copied = -1;
    const QString failure = fillBackup(source, fresh, &copied, g.path);
    if (!failure.isEmpty())
        raiseError(failure);
    // What was written is read back: the engine's integrity check and the
    // records of each register.
    try {
        // A file source's file layer is used to read back the copy; a server source is read back
        // through the default layer.
        g.rows = verifyRecordFile(fresh, source.onServer() ? QString() : source.fileLayer());
    } catch (const VError &e) {
        raiseError(QStringLiteral("新写的备份没有通过检查：%1").arg(e.message()));
    }
    g.status = Generation::Status::Verified;
    const QFileInfo written(fresh);
    const QString sidecar = g.path + kSidecar;
    // The sidecar is written before the move, so a generation never appears under its name without
    // its findings. If the move fails, the sidecar is removed.
    keepBesideIt(sidecar, g.fileName, g, written.size(), written.lastModified());
    QString reason;
    if (!moveOver(fresh, g.path, &reason)) {
        QFile::remove(sidecar);
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(g.path), reason));
    }
    unfinished.path.clear();
    syncFolder(m_folder);

    // Adopting an outside house.bak first keeps it from being replaced by the link. Pruning comes
    // after makeLatest, so the new generation is already house.bak's and prune skips it.
    adoptOutsideLatest();
    makeLatest(g.path);
    g.latest = true;
    // *rows is set only after every step has succeeded.
    if (rows)
        *rows = copied;
    prune();
    return g;
}

Generation BackupGenerations::writeRawCopy(const QString &databaseFile, GenerationKind kind)
{
    Generation g = begin(kind);
    // The raw copy is never read back: it stays Unverified with this reason, does not become
    // house.bak and does not prune.
    g.status = Generation::Status::Unverified;
    g.problem = QStringLiteral("数据库无法读取，按原样保留");
    const QString fresh = freshFile(g.path + kPart + QStringLiteral("XXXXXX"));
    Unfinished unfinished{fresh};
    copyBytes(databaseFile, fresh);
    const QFileInfo written(fresh);
    keepBesideIt(g.path + kSidecar, g.fileName, g, written.size(), written.lastModified());
    QString reason;
    if (!moveOver(fresh, g.path, &reason)) {
        QFile::remove(g.path + kSidecar);
        raiseError(QStringLiteral("无法写入 %1：%2").arg(native(g.path), reason));
    }
    unfinished.path.clear();
    syncFolder(m_folder);
    return g;
}

void BackupGenerations::markDamaged(const QString &path, const QString &reason)
{
    const QFileInfo file(path);
    // Only a generation file of this folder is marked; any other path is ignored without an error.
    if (!file.isFile() || file.absolutePath() != QDir(m_folder).absolutePath() ||
        !namePattern().match(file.fileName()).hasMatch())
        return;
    QJsonObject o;
    QFile side(path + kSidecar);
    if (side.open(QIODevice::ReadOnly))
        o = QJsonDocument::fromJson(side.readAll()).object();
    side.close();
    // Existing findings are kept and only the damaged note is added; readSidecar reports that note
    // before any other check.
    o.insert(QStringLiteral("damaged"), reason);
    try {
        writeWholeFile(path + kSidecar, QJsonDocument(o).toJson());
    } catch (const VError &) {
        // the list then finds the damage again at the next restore
    }
}

QList<Generation> BackupGenerations::list() const
{
    QList<Generation> out;
    const QDir dir(m_folder);
    const std::optional<QString> latest = generationOfLatest();
    // Hidden and system entries are included, so every file in the folder is listed.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        Generation g;
        g.fileName = name;
        g.path = m_folder + name;
        // A sidecar is skipped only when its generation exists. An orphaned sidecar ends in .json,
        // which does not match the name pattern, so it is listed as foreign.
        if (name.endsWith(kSidecar) && QFileInfo::exists(g.path.chopped(kSidecar.size())))
            continue;   // findings of a generation
        if (name == kLatest) {
            if (latest)
                continue;   // the generation it is
            g.made = QFileInfo(g.path).lastModified();
            g.status = Generation::Status::Unverified;
            g.problem = QStringLiteral("不是按版本保存的备份");
            lookInside(g);
            out << g;
            continue;
        }
        const QRegularExpressionMatch m = namePattern().match(name);
        if (m.hasMatch()) {
            g.made = QDateTime(QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")),
                               QTime::fromString(m.captured(2), QStringLiteral("HHmmss")));
            g.kind = generationKindFromName(m.captured(4));
            g.sequence = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
        }
        // A name that matches but whose date, time or kind cannot be read is treated like any
        // other file that is not a generation. A .part- name shows as an unfinished backup and
        // anything else as foreign, both with no time.
        if (!m.hasMatch() || !g.made.isValid() || !g.kind) {
            g.made = QDateTime();
            g.kind.reset();
            g.status = name.contains(kPart) ? Generation::Status::Damaged : Generation::Status::Foreign;
            g.problem = name.contains(kPart) ? QStringLiteral("没有写完的备份") : QStringLiteral("不是本系统的备份文件");
            out << g;
            continue;
        }
        g = readSidecar(g);
        lookInside(g);
        g.latest = latest && *latest == g.path;
        out << g;
    }
    // Newest first; the files that are no generation last, by name.
    std::stable_sort(out.begin(), out.end(), [](const Generation &a, const Generation &b) {
        // Entries with a valid time come first; ties are broken by the higher sequence, then by
        // the name in descending order.
        if (a.made.isValid() != b.made.isValid())
            return a.made.isValid();
        if (a.made != b.made)
            return a.made > b.made;
        if (a.sequence != b.sequence)
            return a.sequence > b.sequence;
        return a.fileName > b.fileName;
    });
    return out;
}

QStringList BackupGenerations::prune()
{
    const QList<Generation> all = list();
    const std::vector<bool> kept = generationsKept(all, now(), m_rules);
    QStringList removed;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // kept pairs with all by index. house.bak's generation and the one at m_spared are never
        // removed, whatever the rules say.
        if (kept[size_t(i)] || all[i].latest || all[i].path == m_spared)
            continue;
        // The sidecar is removed only after its generation has been, so a generation that could
        // not be removed keeps its findings.
        if (removeFreeingLater(all[i].path)) {
            QFile::remove(all[i].path + kSidecar);
            removed << all[i].fileName;
        }
    }
    if (!removed.isEmpty())
        syncFolder(m_folder);
    return removed;
}
