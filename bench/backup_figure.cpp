// The backup figure: a generation of the record database as the backup
// window writes it (the engine's online backup into a new file, read back
// by the engine's quick check and the registers' row counts, its
// findings written beside it, renamed into place, house.bak made the same
// file and the retention rules applied) against the floor of the engine's
// bare online backup of the same file into a new file.
#include "bench/measure.h"

#include "data/engine.h"
#include "data/generations.h"
#include "platform/error.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>

namespace bench {

Figure backupGenerationFigure(Connection &ours, sqlite3 *floor, int rounds, const QString &dir)
{
    Figure f;
    f.name = QStringLiteral("backup-generation");
    f.unit = QStringLiteral("ms");
    f.ours = QStringLiteral("BackupGenerations::write: online backup into a new file, quick check and row counts "
                            "of the copy, findings beside it, rename, house.bak linked, rules applied");
    f.floor = QStringLiteral("sqlite3_backup_init/step(-1)/finish of the same data into a new file, synchronous=FULL");
    f.goal = 1.3;
    f.goalText = QStringLiteral("<= 1.3x");
    const QString oursFolder = dir + QStringLiteral("/db_bak_ours");
    const QString floorFile = dir + QStringLiteral("/floor_backup.bak");
    QDir().mkpath(oursFolder);
    BackupGenerations store(oursFolder);
    // The newest two: the folder does not grow with the rounds.
    store.setRules({2, 0, 0, 0});
    qint64 floorPages = 0;
    alternate(
        f, rounds,
        [&] {
            const double t0 = nowSeconds();
            store.write(ours, GenerationKind::Manual);
            return (nowSeconds() - t0) * 1000.0;
        },
        [&] {
            QFile::remove(floorFile);
            const double t0 = nowSeconds();
            sqlite3 *dst = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(floorFile).constData(), &dst,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
                raiseError(QStringLiteral("cannot open %1").arg(floorFile));
            sqlite3_exec(dst, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
            sqlite3_backup *b = sqlite3_backup_init(dst, "main", floor, "main");
            const int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(dst);
            if (b)
                floorPages = sqlite3_backup_pagecount(b);
            sqlite3_backup_finish(b);
            sqlite3_close_v2(dst);
            if (rc != SQLITE_DONE)
                raiseError(QStringLiteral("the floor's backup failed: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
            return (nowSeconds() - t0) * 1000.0;
        });
    const QList<Generation> kept = store.list();
    f.note = QStringLiteral("%1 pages copied; %2 generations kept of %3 written")
                 .arg(floorPages)
                 .arg(kept.size())
                 .arg(rounds + 1);
    if (kept.isEmpty() || kept.first().status != Generation::Status::Verified)
        raiseError(QStringLiteral("the newest generation is not verified"));
    return f;
}

}  // namespace bench
