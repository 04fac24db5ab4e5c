/*
 * Test support that routes each message box raised by the code under test to the newest live
 * BoxScript, or to unexpectedBox when none is alive, and that builds each test's folder with fresh
 * copies of the shipped databases. BoxScript's constructor and destructor push and remove the
 * script on a shared list and put the responder back in place. Workspace points the session at its
 * copies; makeDataModule then sets the global DM to its own module, and the destructor clears DM
 * only if it still points there.
 */
#include "tests/support/harness.h"
#include "platform/guard.h"
#include "platform/session.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#ifndef VELMORIA_BUILD_DATA
#error "VELMORIA_BUILD_DATA must name the build's data folder"
#endif

namespace {
// The scripts alive, oldest first.
QList<BoxScript *> &liveScripts()
{
    // A function-local static, so the list exists on first use even when a box is raised before
    // other statics are ready.
    static QList<BoxScript *> scripts;
    return scripts;
}

BoxAnswer harnessResponder(const BoxRecord &box)
{
    // The last script appended is the newest alive, so an inner script answers before the one
    // around it.
    if (!liveScripts().isEmpty())
        return liveScripts().last()->respond(box);
    return unexpectedBox(box);
}
}

void installBoxHarness() { setBoxResponder(harnessResponder); }

bool underCi()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    // CI set to " True " counts as CI; set but empty also counts, since only "false" and "0" turn
    // it off.
    return qEnvironmentVariableIsSet("CI") && ci != QLatin1String("false") && ci != QLatin1String("0");
}

void harnessFailure(const QString &message, std::source_location where)
{
    // currentTestFunction is null outside a test function, where qFail has no test to record
    // against.
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
        return;
    }
    qFatal("%s (%s:%d)", qPrintable(message), where.file_name(), int(where.line()));
}

BoxAnswer unexpectedBox(const BoxRecord &box)
{
    char *shown = toString(box);
    harnessFailure(QStringLiteral("unexpected message box %1").arg(QString::fromUtf8(shown)));
    // qstrdup allocates with new[], hence delete[].
    delete[] shown;
    // qFail only records the failure and returns, so the box still needs an answer and gets the
    // declining one for its buttons.
    return declineAnswer(box.buttons);
}

BoxScript::BoxScript()
{
    liveScripts().append(this);
    installBoxHarness();
}

BoxScript::~BoxScript()
{
    liveScripts().removeOne(this);
    installBoxHarness();
}

BoxAnswer BoxScript::respond(const BoxRecord &r)
{
    boxes << r;
    // A notice with only OK takes nothing from the queue, so queued answers stay for the
    // questions.
    if (r.buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    if (m_answers.empty())
        return declineAnswer(r.buttons);
    const BoxAnswer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

QStringList BoxScript::texts() const
{
    QStringList out;
    for (const BoxRecord &b : boxes)
        out << b.text;
    return out;
}

char *toString(const BoxRecord &box)
{
    const QString s = QStringLiteral("{owner %1, caption %2, text %3, icon %4, buttons %5}")
                          .arg(box.ownerName, box.caption, box.text)
                          .arg(int(box.icon))
                          .arg(box.buttons == BoxButtons::Ok      ? QStringLiteral("OK")
                               : box.buttons == BoxButtons::YesNo ? QStringLiteral("Yes/No")
                                                                  : QStringLiteral("保存/放弃/取消"));
    // A heap copy, as QTest frees what toString returns.
    return qstrdup(s.toUtf8().constData());
}

BoxRecord informationBox(const QString &owner, const QString &caption, const QString &text, BoxButtons buttons)
{
    return BoxRecord{owner, caption, text, BoxIcon::Information, buttons};
}

QString shippedDataFolder()
{
    const QByteArray env = qgetenv("VELMORIA_SHIPPED_DATA");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(VELMORIA_BUILD_DATA);
}

QByteArray fileSnapshot(const QString &path)
{
    QByteArray bytes;
    // Each part is tagged with its path and a NUL, so a journal that appears or goes away changes
    // the snapshot even when the bytes alone would match.
    for (const QString &p : {path, path + QStringLiteral("-journal")}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            bytes += p.toUtf8() + '\0' + f.readAll();
    }
    return bytes;
}

Workspace::Workspace(bool withHouse, bool withAdmin)
{
    // harnessFailure returns inside a test function, so the constructor goes on with whatever
    // folder it has.
    if (!m_dir.isValid())
        harnessFailure(QStringLiteral("no temporary folder: %1").arg(m_dir.errorString()));
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    const QString src = shippedDataFolder();
    auto copy = [&](const QString &name, const QString &target) {
        const QString from = src + QLatin1Char('/') + name;
        if (!QFile::copy(from, target))
            harnessFailure(QStringLiteral("cannot copy the shipped file %1 (set VELMORIA_SHIPPED_DATA or build "
                                          "the target shipped_databases)").arg(from));
        // The copy may keep the source's permissions, so the owner is given read and write for the
        // tests that change the file.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    };
    if (withHouse)
        copy(QStringLiteral("house.mdb"), housePath());
    if (withAdmin)
        copy(QStringLiteral("admin.mdb"), adminPath());
    session::setDatabasePaths(housePath(), adminPath());
}

Workspace::~Workspace()
{
    // A later Workspace may have set DM to its own module, which must not be cleared here.
    if (DM == m_dm.get())
        DM = nullptr;
}

TDM *Workspace::makeDataModule()
{
    m_dm = std::make_unique<TDM>();
    DM = m_dm.get();
    // The administrator database is connected only when the create handler ran through without
    // failing.
    if (runGuarded([&] { m_dm->DataModuleCreate(); }))
        runGuarded([&] { m_dm->connect_admin->finishConnecting(); });
    return m_dm.get();
}
