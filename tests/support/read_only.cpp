/*
 * Makes one file read-only for a scope and undoes it after. Root ignores permission bits, so as
 * root the file is bind-mounted read-only onto itself; otherwise every write bit is cleared and
 * the old bits are put back later. m_ok tells whether it took, and m_why keeps mount's error
 * output.
 */
#include "tests/support/read_only.h"

#include <QProcess>

#include <unistd.h>

ReadOnly::ReadOnly(const QString &path) : m_path(path)
{
    if (::geteuid() == 0) {
        QProcess p;
        p.start(QStringLiteral("mount"), {QStringLiteral("--bind"), QStringLiteral("-o"), QStringLiteral("ro"), path, path});
        m_mounted = p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        m_why = QString::fromLocal8Bit(p.readAllStandardError());
        m_ok = m_mounted;
    } else {
        m_old = QFile(path).permissions();
        m_ok = QFile(path).setPermissions(m_old & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
    }
}

ReadOnly::~ReadOnly()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});   // also while the file is open
    else if (m_ok)
        QFile(m_path).setPermissions(m_old);
}
