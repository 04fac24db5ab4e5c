#pragma once
#include <QFile>
#include <QString>

// Makes a file or folder read-only for this process while it lives: a
// read-only bind mount for root (who writes whatever the permissions say),
// the permissions otherwise.
class ReadOnly {
public:
    explicit ReadOnly(const QString &path);
    ~ReadOnly();
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;

    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    QString m_path;
    bool m_ok = false;
    bool m_mounted = false;
    QString m_why;
    QFile::Permissions m_old;
};
