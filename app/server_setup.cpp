/*
 * Sets the PostgreSQL server up from the command line. runServerSetupCommand finds
 * "--setup-server", takes the connection string and desk role after it and calls setUpServer,
 * which connects as the owner so the required tables exist, brings the administrators and then
 * grants the desk role. A VError becomes exit code 1 with its message on standard error.
 */
#include "app/server_setup.h"

#include "data/dm.h"
#include "data/schema.h"
#include "data/server.h"
#include "platform/error.h"
#include "platform/paths.h"

#include <QTextStream>

void setUpServer(const QString &ownerServer, const QString &deskRole, const QString &adminFile)
{
    // Connecting as the owner makes the schema when it is missing: every
    // table of the record database, the matching tables among them.
    Connection records;
    records.setConnectionString(serverConnectionString(ownerServer));
    records.setRequiredTables(schema::recordDatabase());
    records.connect();
    Connection admins;
    admins.setConnectionString(serverConnectionString(ownerServer));
    admins.setRequiredTables({&schema::admins()});
    admins.connect();
    bringServerAdministrators(admins, adminFile);
    engine::serverGrantDeskRole(ownerServer, deskRole);
}

int runServerSetupCommand(const QStringList &arguments)
{
    const int at = int(arguments.indexOf(QStringLiteral("--setup-server")));
    if (at < 0)
        return -1;
    QTextStream out(stdout), err(stderr);
    // The flag must be followed by exactly two arguments and nothing after them: with the flag at
    // index 1 of four arguments, 4 == 1 + 3 passes, and five arguments print the usage and give
    // exit code 2.
    if (arguments.size() != at + 3) {
        err << "用法：velmoria --setup-server \"<拥有数据库的用户的连接设置>\" <工作站用户>\n"
               "例如：velmoria --setup-server \"host=192.168.1.10 dbname=velmoria user=velmoria_owner\" velmoria\n";
        return 2;
    }
    const QString server = arguments[at + 1].trimmed();
    const QString desk = arguments[at + 2].trimmed();
    try {
        setUpServer(server, desk, dataFolder() + QStringLiteral("data/admin.mdb"));
    } catch (const VError &e) {
        err << e.message() << "\n";
        return 1;
    }
    out << QStringLiteral("数据库服务器已经设置好：数据结构已建立，工作站用户 %1 只有工作站需要的权限。"
                          "请在各工作站的 option.ini 中以该用户连接。\n")
               .arg(desk);
    return 0;
}
