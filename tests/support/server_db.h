#pragma once
// A PostgreSQL server for the tests: the cluster the environment names
// (PGHOST, PGPORT and the rest, as pg_virtualenv sets them; scripts/test.sh
// runs the suite inside one), and a fresh database of its own for each test
// that asks, dropped when the test binary ends.
#include "tests/support/harness.h"

#include <QString>

// Why no server can serve the tests here, or an empty text.
QString serverUnavailableReason();
// The connection string of a new, empty database (no password in it: the
// environment supplies one). Fails the running test when it cannot be made.
QString freshServerDatabase();

// The global data of a suite run once per engine: a column "server" and
// the rows "file" (false) and "server" (true), for initTestCase_data.
void addEngineRows();

// Skips the running test, printing the reason, when there is no server;
// under CI, where the suite runs inside a cluster of its own, fails it
// instead, so that a lost server cannot go unnoticed.
#define SKIP_WITHOUT_SERVER()                                                       \
    do {                                                                            \
        const QString why_ = serverUnavailableReason();                             \
        if (!why_.isEmpty())                                                        \
            SKIP_OR_FAIL_UNDER_CI(QStringLiteral("no PostgreSQL server: ") + why_); \
    } while (false)
