/*
 * Holds the user role, both database paths and the server in file-scope globals behind plain
 * getters and setters; permitted gates an operation on the role.
 */
#include "platform/session.h"
#include "platform/msgbox.h"

namespace {
int g_role = 0;
QString g_recordPath;
QString g_adminPath;
QString g_server;
}

namespace session {
int userRole() { return g_role; }
void setUserRole(int role) { g_role = role; }
QString recordDatabasePath() { return g_recordPath; }
QString adminDatabasePath() { return g_adminPath; }
void setDatabasePaths(const QString &record, const QString &admin)
{
    g_recordPath = record;
    g_adminPath = admin;
}

QString databaseServer() { return g_server; }
void setDatabaseServer(const QString &server) { g_server = server; }

bool permitted(QWidget *owner)
{
    // Only role 1 passes; any other value shows the notice and refuses.
    if (g_role == 1)
        return true;
    notice(owner, QStringLiteral("权限不够"),
           QStringLiteral("你没有此操作的权限！如仍出现此情况,请与系统管理员联系。"));
    return false;
}
}
