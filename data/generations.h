#pragma once
// Generations of the backup in the folder db_bak: every backup is a file of
// its own, named by the date and time it was made and by what made it, with
// a small file beside it that keeps what its verification found. The file
// house.bak in the same folder is always the latest generation (the same
// file, linked where the file system allows it, a copy otherwise), so that
// the restore and other programs that read house.bak find what they always
// found. Old generations are removed by the retention rules after each new
// one; the generations made before a cleanup, an import or a restore are
// kept for a number of days whatever the rules say.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Connection;

enum class GenerationKind { Manual, Startup, Exit, BeforeCleanup, BeforeImport, BeforeRestore, Earlier };

// 手动, 启动, 退出, 清理前, 导入前, 恢复前; 原有 for a house.bak that was
// there before it became a generation (a backup of an earlier version or a
// file brought from elsewhere).
QString generationKindName(GenerationKind kind);
std::optional<GenerationKind> generationKindFromName(const QString &name);

struct RetentionRules {
    int newest = 10;        // the newest generations kept
    int days = 14;          // the newest of each of the last days
    int months = 12;        // the newest of each of the last months
    int protectDays = 90;   // before a cleanup, an import or a restore: kept while younger
};

// The rules as option.ini keeps them (section backup_generations), the
// defaults for what is missing or not a whole number of 0 or more.
RetentionRules readRetentionRules(const QString &optionFile);
// Writes the four numbers; false when the file cannot be written.
bool writeRetentionRules(const QString &optionFile, const RetentionRules &rules);

struct Generation {
    enum class Status { Verified, Unverified, Damaged, Foreign };
    QString path;                 // the file in db_bak
    QString fileName;
    QDateTime made;               // invalid for a file that is no generation
    std::optional<GenerationKind> kind;
    Status status = Status::Foreign;
    QString problem;              // why it is damaged, foreign or unverified
    std::vector<qint64> rows;     // per register (schema::recordTables()), empty when unknown
    bool latest = false;          // house.bak is this file
    int sequence = 1;             // the second of several made within one second

    bool restorable() const { return status == Status::Verified || status == Status::Unverified; }
};

QString generationStatusText(Generation::Status status);

// Which of `generations` (newest first, only restorable ones count) the
// rules keep at `now`: a flag per generation.
std::vector<bool> generationsKept(const QList<Generation> &generations, const QDateTime &now, const RetentionRules &rules);

class BackupGenerations {
public:
    using Clock = std::function<QDateTime()>;

    // `folder` is db_bak (it must exist: it is never made here); the clock
    // gives the time a generation is named by and the rules are measured
    // from (the current time when empty).
    explicit BackupGenerations(const QString &folder, Clock clock = {});

    void setRules(const RetentionRules &rules) { m_rules = rules; }
    const RetentionRules &rules() const { return m_rules; }
    QString folder() const { return m_folder; }
    QString latestPath() const;   // db_bak/house.bak

    // Writes a new generation of the database of `source`: into a new file
    // first, verified by the engine's integrity check and the registers'
    // row counts, its findings written beside it, then renamed into place;
    // house.bak then becomes it, and the rules remove what they no longer
    // keep. A failure raises the reason and leaves every earlier generation
    // and house.bak as they were. `rows` as backupDatabase() gives them.
    Generation write(Connection &source, GenerationKind kind, qint64 *rows = nullptr);

    // The database file itself copied byte for byte as a generation that
    // is not verified (a database the engine cannot read is still kept
    // before a restore replaces it). Raises the reason of a failure.
    Generation writeRawCopy(const QString &databaseFile, GenerationKind kind);

    // Every file of the folder, newest first: the generations with their
    // findings, house.bak when it is no generation, other files as foreign.
    // Damage that shows without reading every page (a file cut short or
    // changed since it was verified, no database, no record database) is
    // found here; the integrity check runs when a file is restored.
    QList<Generation> list() const;

    // The file a restore of the latest backup reads: the generation that
    // house.bak is, or house.bak kept as a generation of its own (原有) when
    // it is none, so that the generation made before the restore does not
    // take its place. house.bak's path when there is no such file.
    QString latestSource();

    // Keeps beside a generation that its check found it damaged, so that
    // the list says so from now on.
    void markDamaged(const QString &path, const QString &reason);

    // Removes what the rules no longer keep (never `spared`, the file a
    // restore is about to read); returns the files removed.
    QStringList prune();
    void spare(const QString &path) { m_spared = path; }

private:
    QDateTime now() const;
    QString freshName(const QDateTime &made, GenerationKind kind) const;
    // A generation of `kind` made now, named in the folder (which must be there).
    Generation begin(GenerationKind kind) const;
    void keepBesideIt(const QString &path, const QString &fileName, const Generation &g, qint64 size, const QDateTime &modified);
    void makeLatest(const QString &path);
    QString adoptOutsideLatest();
    std::optional<QString> generationOfLatest() const;

    QString m_folder;
    Clock m_clock;
    RetentionRules m_rules;
    QString m_spared;
};
