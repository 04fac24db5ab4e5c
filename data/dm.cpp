#include "data/dm.h"
#include "data/register_selections.h"
#include "data/password.h"
#include "data/schema.h"
#include "data/transfer.h"

#include <QFileInfo>
#include "platform/error.h"
#include "platform/session.h"

TDM *DM = nullptr;

void prepareAdministratorDatabase()
{
    if (DM)
        DM->connect_admin->prepareInBackground();
}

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
                     const Selection &selection) {
        query = named(new Query(ADOConnection1, selection, this), queryName);
        source = named(new DataSource(query, this), sourceName);
    };
    ADOConnection1 = named(new Connection(this), "ADOConnection1");
    table(Query_chushoufang, "Query_chushoufang", ds_chushoufang, "ds_chushoufang", registers::wholeRegister(&TDM::Query_chushoufang));
    table(Query_chuzufang, "Query_chuzufang", ds_chuzufang, "ds_chuzufang", registers::wholeRegister(&TDM::Query_chuzufang));
    table(Query_qiougouren, "Query_qiougouren", ds_qiougouren, "ds_qiougouren", registers::wholeRegister(&TDM::Query_qiougouren));
    table(Query_qiouzuren, "Query_qiouzuren", ds_qiouzuren, "ds_qiouzuren", registers::wholeRegister(&TDM::Query_qiouzuren));
    // Once the desk is connected to the server again, the registers it shows
    // are read again: the other desks' changes meanwhile were not announced.
    // A query with entries pending keeps them; the rest are opened again on
    // the record they stood at.
    QObject::connect(ADOConnection1, &Connection::reconnected, this, [this] {
        for (Query *q : tableQueries()) {
            if (!q->isOpen() || q->state() != QueryState::Browsing)
                continue;
            try {
                const QString keyColumn = ADOConnection1->keyColumn(q->tableName());
                const QVariant key = q->cursor() >= 0 ? q->column(keyColumn) : QVariant();
                q->close();
                q->open();
                const int r = q->locate(key);
                if (r >= 0)
                    q->moveTo(r);
            } catch (const VError &) {
                // the next action at the desk meets the failure and reports it
            }
        }
    });
    connect_admin = named(new Connection(this), "connect_admin");
    ADOQuery_admin = named(new Query(connect_admin, Selection::of(QStringLiteral("管理员表"), QStringLiteral("用户名")), this), "ADOQuery_admin");
}

namespace {
// The administrators of a server are those of the first desk that used it:
// while its table is empty, the rows of this desk's administrator file go in.
// Desks starting together take turns: the one that finds the table empty
// fills it before the next one looks.
void bringAdministrators(Connection &server, const QString &adminFile)
{
    const QString table = QString::fromUtf8(schema::admins().name);
    // A desk's role that may not write the table finds it filled by the set-up.
    if (!QFileInfo(adminFile).isFile() || !server.engine().mayWrite(table) || rowCount(server, table) > 0)
        return;
    Connection file;
    file.setConnectionString(adminConnectionString(adminFile));
    file.setRequiredTables({&schema::admins()});
    file.connect();
    server.inTransaction([&] {
        server.engine().lockUntilCommit(table);
        if (rowCount(server, table) == 0)
            copyRows(file, server, schema::admins());
    });
}
}

void bringServerAdministrators(Connection &server, const QString &adminFile)
{
    bringAdministrators(server, adminFile);
    const QString table = QString::fromUtf8(schema::admins().name);
    // Without a file to bring them from: the first password.
    server.inTransaction([&] {
        server.engine().lockUntilCommit(table);
        if (rowCount(server, table) > 0)
            return;
        Statement st(server, QStringLiteral("INSERT INTO %1 (用户名, 密码) VALUES ($1, $2)").arg(table));
        st.bind(1, administratorName());
        st.bind(2, hashPassword(firstAdminPassword()));
        st.step();
    });
}

QString administratorName() { return QStringLiteral("admin"); }

namespace {
// What proves `typed` to the server: the hash of it with the stored
// hash's parameters, or itself when the stored value is plain text; empty
// when nothing typed can match.
QString serverProof(Connection &c, const QString &typed)
{
    Statement salt(c, QStringLiteral("SELECT velmoria_admin_salt($1)"));
    salt.bind(1, administratorName());
    if (!salt.step() || salt.isNull(0))
        return typed;
    return hashPasswordWith(typed, salt.text(0));
}
}

bool serverAdministratorPasswordMatches(Connection &c, const QString &typed)
{
    const QString proof = serverProof(c, typed);
    if (proof.isEmpty())
        return false;
    Statement st(c, QStringLiteral("SELECT velmoria_admin_verify($1, $2)::int"));
    st.bind(1, administratorName());
    st.bind(2, proof);
    return st.step() && st.integer(0) != 0;
}

bool changeServerAdministratorPassword(Connection &c, const QString &old, const QString &password)
{
    const QString proof = serverProof(c, old);
    if (proof.isEmpty())
        return false;
    Statement st(c, QStringLiteral("SELECT velmoria_admin_set_password($1, $2, $3)::int"));
    st.bind(1, administratorName());
    st.bind(2, proof);
    st.bind(3, hashPassword(password));
    return st.step() && st.integer(0) != 0;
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
    // The keyed file's key is derived when the administrator database is
    // first needed (signing in as administrator, changing the password): a
    // missing file is reported now, anything else the file holds then.
    connect_admin->connectWhenNeeded();
    if (!recordNotWritable.isEmpty())
        raiseError(recordNotWritable);
}
