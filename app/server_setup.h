#pragma once
// Setting the agency's PostgreSQL server up for the desks, once, by the
// administrator (velmoria --setup-server): run as the role that owns the
// database, it makes everything the desks use (the registers' tables, the
// matching tables, the administrator table and the functions through which
// alone the administrator's password is checked and changed), brings the
// administrators, and gives the role the desks sign in as only the rights
// a desk needs (rows read and written; no table made, altered, dropped or
// emptied at once; the administrator's row only through those functions).
#include <QString>
#include <QStringList>

// Raises VError with the reason when it cannot be done. `adminFile` is the
// administrator file whose administrators the server takes while it has
// none (without it, the first password).
void setUpServer(const QString &ownerServer, const QString &deskRole, const QString &adminFile);

// The command line's own run: "--setup-server <connection string> <desk
// role>" sets the server up and says what was done; the exit code of the
// run, or -1 when the arguments ask for no set-up.
int runServerSetupCommand(const QStringList &arguments);
