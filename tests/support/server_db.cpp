/*
 * Gives each test its own PostgreSQL database. The reason a server cannot be used is worked out
 * once per process and cached. Each new database gets a name unique to this process and call.
 * Every name made is recorded, and an exit handler, registered with the first one, drops them all
 * when the binary ends.
 */
#include "tests/support/server_db.h"

#include "data/server.h"
#include "platform/error.h"
#include "tests/support/harness.h"

#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>
#include <QtTest>

#include <cstdlib>

namespace {
// The databases this process made, dropped at exit.
QStringList &madeDatabases()
{
    // A function-local static, so the list exists at its first use and is still there when the
    // exit handler runs.
    static QStringList names;
    return names;
}

void dropMadeDatabases()
{
    for (const QString &name : madeDatabases()) {
        try {
            // FORCE ends any session still attached, so a connection a test left open does not
            // block the drop.
            engine::serverAdminExec(QString(), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
        } catch (const VError &) {
            // the cluster itself is thrown away after the run
        }
    }
}
}

void addEngineRows()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

QString serverUnavailableReason()
{
    // The lambda runs once per process, and later calls return its cached text, even if the server
    // comes or goes meanwhile.
    static const QString reason = [] {
        if (!qEnvironmentVariableIsSet("PGHOST") && !qEnvironmentVariableIsSet("PGPORT"))
            return QStringLiteral("PGHOST and PGPORT are not set (run the suite inside pg_virtualenv, as scripts/test.sh does)");
        const QString problem = engine::serverReachProblem(QString());
        return problem.isEmpty() ? QString() : QStringLiteral("the server cannot be reached: ") + problem;
    }();
    return reason;
}

QString freshServerDatabase()
{
    static int counter = 0;
    // The process id plus a counter keeps names apart across test binaries running at once and
    // across calls: the second call in process 4242 ends in _4242_2.
    const QString name = QStringLiteral("velmoria_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    try {
        engine::serverAdminExec(QString(), QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    } catch (const VError &e) {
        harnessFailure(QStringLiteral("cannot make a test database: ") + e.message());
        return QString();
    }
    // The handler is installed only with the first database made, so it is registered once.
    if (madeDatabases().isEmpty())
        std::atexit(dropMadeDatabases);
    madeDatabases() << name;
    return QStringLiteral("dbname=") + name;
}
