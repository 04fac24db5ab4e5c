#include "data/dm.h"
#include "data/schema.h"
#include "data/transfer.h"

#include <QFileInfo>
#include "platform/error.h"
#include "platform/session.h"

TDM *DM = nullptr;

QString databasePassword() { return QStringLiteral("qrvemplotarsin"); }

QString recordConnectionString(const QString &path)
{
    return QStringLiteral("Data Source=") + path + QStringLiteral(";Mode=Share Deny None");
}

QString serverConnectionString(const QString &server) { return QStringLiteral("Server=") + server; }

QString adminConnectionString(const QString &path)
{
    return QStringLiteral("Data Source=") + path + QStringLiteral(";Key=") + databasePassword();
}

TDM::TDM(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    auto named = [](auto *o, const char *name) {
        o->setObjectName(QString::fromLatin1(name));
        return o;
    };
    // A table query and its data source, created one after the other.
    auto table = [&](Query *&query, const char *queryName, DataSource *&source, const char *sourceName,
                     const QString &sql) {
        query = named(new Query(ADOConnection1, sql, this), queryName);
        source = named(new DataSource(query, this), sourceName);
    };
    ADOConnection1 = named(new Connection(this), "ADOConnection1");
    table(Query_chushoufang, "Query_chushoufang", ds_chushoufang, "ds_chushoufang", QStringLiteral("select * from 出售房信息表"));
    table(Query_chuzufang, "Query_chuzufang", ds_chuzufang, "ds_chuzufang", QStringLiteral("select * from 出租房信息表"));
    table(Query_qiougouren, "Query_qiougouren", ds_qiougouren, "ds_qiougouren", QStringLiteral("select * from 求购人信息表"));
    table(Query_qiouzuren, "Query_qiouzuren", ds_qiouzuren, "ds_qiouzuren", QStringLiteral("select * from 求租人信息表"));
    connect_admin = named(new Connection(this), "connect_admin");
    ADOQuery_admin = named(new Query(connect_admin, QStringLiteral("select * from 管理员表"), this), "ADOQuery_admin");
}

namespace {
// The administrators of a server are those of the first desk that used it:
// while its table is empty, the rows of this desk's administrator file go in.
void bringAdministrators(Connection &server, const QString &adminFile)
{
    const QString table = QString::fromUtf8(schema::admins().name);
    if (rowCount(server, table) > 0 || !QFileInfo(adminFile).isFile())
        return;
    Connection file;
    file.setConnectionString(adminConnectionString(adminFile));
    file.setRequiredTables({&schema::admins()});
    file.connect();
    server.inTransaction([&] {
        // Another desk may have brought its own meanwhile.
        if (rowCount(server, table) == 0)
            copyRows(file, server, schema::admins());
    });
}
}

void TDM::connectServer(const QString &server)
{
    ADOConnection1->disconnect();
    ADOConnection1->setConnectionString(serverConnectionString(server));
    ADOConnection1->setRequiredTables(schema::recordDatabase());
    ADOConnection1->connect();
    connect_admin->disconnect();
    connect_admin->setConnectionString(serverConnectionString(server));
    connect_admin->setRequiredTables({&schema::admins()});
    connect_admin->connect();
    bringAdministrators(*connect_admin, session::adminDatabasePath());
}

void TDM::DataModuleCreate()
{
    const QString server = session::databaseServer();
    if (!server.isEmpty()) {
        connectServer(server);
        return;
    }
    ADOConnection1->disconnect();
    ADOConnection1->setConnectionString(recordConnectionString(session::recordDatabasePath()));
    ADOConnection1->setLoginPrompt(false);
    ADOConnection1->setRequiredTables(schema::recordDatabase());
    // A record database that cannot be written is connected for reading; its
    // report waits until the administrator database is on its way.
    QString recordNotWritable;
    try {
        ADOConnection1->connect();
    } catch (const VError &e) {
        if (!ADOConnection1->connected())
            throw;
        recordNotWritable = e.message();
    }
    connect_admin->disconnect();
    connect_admin->setConnectionString(adminConnectionString(session::adminDatabasePath()));
    connect_admin->setLoginPrompt(false);
    connect_admin->setRequiredTables({&schema::admins()});
    // The key derivation of the keyed file runs beside the rest of the start-up;
    // the start-up waits for it once the windows are made.
    connect_admin->connectInBackground();
    if (!recordNotWritable.isEmpty())
        raiseError(recordNotWritable);
}
