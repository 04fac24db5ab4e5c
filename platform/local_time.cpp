#include "platform/local_time.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

void readLocalTimeZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // ":" before a path: the zone file itself, as the library reads it
    // when TZ is unset; Qt takes this value for the system's zone too.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
