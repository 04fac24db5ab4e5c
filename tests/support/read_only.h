#pragma once
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

// How a file or folder is made read-only for this process: by its
// permissions (root, who writes whatever they say, then runs the case as
// the user "nobody", owner of the workspace, keeping the way back to root),
// or by a read-only bind mount over it (root only; the sandbox may refuse).
enum class Way { Permissions, BindMount };

class ReadOnly {
public:
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;
    // `tree` is the workspace folder, handed to "nobody" for the case.
    ReadOnly(Way way, const QString &path, const QString &tree) : m_path(path)
    {
        if (way == Way::BindMount)
            mountOver();
        else
            takePermissions(tree);
        // really read-only: not even this process may write it now
        if (m_ok && ::access(QFile::encodeName(path).constData(), W_OK) == 0) {
            m_ok = false;
            m_why = QStringLiteral("%1 is still writable").arg(path);
        }
    }
    ~ReadOnly()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});   // also while the file is open
        if (m_switched && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            qFatal("cannot become root again");
        if (m_chmodded)
            QFile(m_path).setPermissions(m_old);
    }
    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    void mountOver()
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("only root can mount");
            return;
        }
        for (const QStringList &args : {QStringList{QStringLiteral("--bind"), m_path, m_path},
                                        QStringList{QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), m_path}}) {
            QProcess p;
            p.start(QStringLiteral("mount"), args);
            const bool done = p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            m_why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            m_mounted = m_mounted || done;
            if (!done)
                return;
        }
        m_ok = true;
    }
    void takePermissions(const QString &tree)
    {
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody) {
                m_why = QStringLiteral("there is no user nobody");
                return;
            }
            QProcess chown;
            chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(nobody->pw_uid).arg(nobody->pw_gid), tree});
            if (!chown.waitForFinished() || chown.exitCode() != 0) {
                m_why = QStringLiteral("cannot hand %1 to nobody: %2").arg(tree, QString::fromLocal8Bit(chown.readAllStandardError()));
                return;
            }
            // the saved ids stay root's: the destructor returns to root
            if (::setresgid(nobody->pw_gid, nobody->pw_gid, 0) != 0 || ::setresuid(nobody->pw_uid, nobody->pw_uid, 0) != 0) {
                m_why = QStringLiteral("cannot run as nobody: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                ::setresgid(0, 0, 0);
                return;
            }
            m_switched = true;
        }
        m_old = QFile(m_path).permissions();
        m_chmodded = QFile(m_path).setPermissions(m_old & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
        m_ok = m_chmodded;
        if (!m_ok)
            m_why = QStringLiteral("cannot change the permissions of %1").arg(m_path);
    }

    QString m_path;
    bool m_ok = false;
    bool m_mounted = false;
    bool m_switched = false;
    bool m_chmodded = false;
    QString m_why;
    QFile::Permissions m_old;
};

