#pragma once
// The data module: the two connections, the four table queries with their
// data sources and the admin query, created once and shared by every screen.
#include "data/engine.h"
#include "data/query.h"

#include <QObject>

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);

    // Connects both databases from the two paths of the session, or both to
    // the session's server when it names one.
    void DataModuleCreate();
    void connectServer(const QString &server);

    // Declared in this order.
    Connection *ADOConnection1;
    Query *Query_chushoufang;
    DataSource *ds_chushoufang;
    Query *Query_chuzufang;
    DataSource *ds_chuzufang;
    Query *Query_qiougouren;
    DataSource *ds_qiougouren;
    Query *Query_qiouzuren;
    DataSource *ds_qiouzuren;
    Connection *connect_admin;
    Query *ADOQuery_admin;

    // The four table queries, in the order the start-up backup opens them.
    QList<Query *> tableQueries() const
    {
        return {Query_chuzufang, Query_chushoufang, Query_qiouzuren, Query_qiougouren};
    }
};

// The database password of the administrator database.
QString databasePassword();
// Connection descriptions in the engine's form.
QString recordConnectionString(const QString &path);
QString adminConnectionString(const QString &path);
QString serverConnectionString(const QString &server);

// The administrators of a server: those of the administrator file (while
// the server has none), else the first password. For the set-up.
void bringServerAdministrators(Connection &server, const QString &adminFile);
// The administrator's user name.
QString administratorName();
// The administrator's password on a server, checked and changed through
// the server's functions: a desk never reads the stored value. The change
// is refused (false) when `old` is not the password.
bool serverAdministratorPasswordMatches(Connection &c, const QString &typed);
bool changeServerAdministratorPassword(Connection &c, const QString &old, const QString &password);

// The single instance, created at start-up.
extern TDM *DM;

// A password is being typed for the administrator database: its key is
// derived beside the typing, so that the sign-in or the change finds it
// ready. Never raises; the use reports what stops it.
void prepareAdministratorDatabase();
