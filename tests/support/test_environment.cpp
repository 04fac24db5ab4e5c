// Linked into every test binary (not into the support library, so that it is
// never left out): before main runs, the binary is set up to run alone from
// the build folder, as a newcomer starts it, without waiting on anything.
//  - The windows go offscreen unless the environment names a platform.
//  - A test function that hangs is ended after 30 s (QtTest's watchdog), so a
//    binary passes or fails within a minute instead of five.
//  - No real message box is ever shown: a box that no BoxScript expects
//    fails the running test and is answered at once.
//  - The process runs in the program's Chinese locale, set as the program
//    sets it before its application object, and reads the zone of local
//    times once, as the program does.
// The shipped database files are found through the build's data folder,
// compiled into the support library (tests/support/harness.cpp).
#include "platform/language.h"
#include "platform/local_time.h"
#include "tests/support/harness.h"

#include <QtGlobal>

namespace {
void prepareTestBinary()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
    installBoxHarness();
    useChineseLocale();
    readLocalTimeZoneOnce();
}
}

Q_CONSTRUCTOR_FUNCTION(prepareTestBinary)
