#pragma once
// Test harness: a fresh folder with fresh copies of the shipped database
// files, the data module connected to them, and scripted message boxes.
#include "data/dm.h"
#include "platform/msgbox.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <source_location>

// Records every message box and answers as the test says (OK for notices,
// the queued answers for questions, No (or 取消) when none is queued). Scripts nest:
// the newest one alive answers, and once none is alive every box fails the
// running test (see unexpectedBox).
class BoxScript {
public:
    BoxScript();
    ~BoxScript();
    BoxScript(const BoxScript &) = delete;
    BoxScript &operator=(const BoxScript &) = delete;
    void answer(BoxAnswer a) { m_answers.push_back(a); }
    QList<BoxRecord> boxes;
    void clear() { boxes.clear(); }
    // The texts of the recorded boxes, in order.
    QStringList texts() const;
    // The answer to one box (used by the harness's responder).
    BoxAnswer respond(const BoxRecord &box);

private:
    std::deque<BoxAnswer> m_answers;
};

// The responder of every test binary while no BoxScript is alive: the box
// fails the running test and is answered OK or No at once, so nothing ever
// waits for a person.
BoxAnswer unexpectedBox(const BoxRecord &box);
// Puts the harness's responder in place (done before main in every test
// binary, and again whenever a BoxScript ends).
void installBoxHarness();

// Fails the running test with `message` at `where`; outside a test function
// (a tool using the harness) it ends the program with the message.
void harnessFailure(const QString &message, std::source_location where = std::source_location::current());

// Whether the suite runs under CI (CI set, and not to "false" or "0"):
// there everything a suite needs is installed, so a case that would skip
// for want of it fails instead.
bool underCi();

// Skips the running test with `reason`; under CI fails it instead.
#define SKIP_OR_FAIL_UNDER_CI(reason)          \
    do {                                       \
        const QString reason_ = (reason);      \
        if (underCi())                         \
            QFAIL(qPrintable(reason_));        \
        QSKIP(qPrintable(reason_));            \
    } while (false)

class Workspace {
public:
    // Copies the shipped files into <tmp>/data; `withAdmin` false leaves
    // admin.mdb out, `withHouse` false leaves house.mdb out. A shipped file
    // that cannot be copied fails the running test.
    explicit Workspace(bool withHouse = true, bool withAdmin = true);
    ~Workspace();
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    QString housePath() const { return folder() + QStringLiteral("data/house.mdb"); }
    QString adminPath() const { return folder() + QStringLiteral("data/admin.mdb"); }
    // Creates the data module and runs its create handler guarded, then
    // connects the administrator database as its first use does.
    TDM *makeDataModule();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
};

// How a recorded box reads in a failed comparison.
char *toString(const BoxRecord &box);

// A notice with the information icon and OK, or a Yes/No question, as the
// system raises them.
BoxRecord informationBox(const QString &owner, const QString &caption, const QString &text,
                         BoxButtons buttons = BoxButtons::Ok);

// The folder of the shipped files: VELMORIA_SHIPPED_DATA when set, else the
// data folder of the build that made the test.
QString shippedDataFolder();

// The bytes of a database file together with its rollback journal, if any:
// equal snapshots mean nothing was written to the file.
QByteArray fileSnapshot(const QString &path);
