/*
 * Drives the program's real start-up in a throwaway workspace. The constructor points the
 * executable folder and the current directory at the workspace. create builds the start-up
 * windows, and start shows the main window and answers the login through the modal hook. The
 * destructor undoes the hooks, windows, directory, executable folder and user role. create must
 * come before start, and run does both. The free helpers work the login form as a user would: pick
 * a user, type a password, click OK or the title bar's close button.
 */
#include "tests/support/startup_run.h"

#include "app/modal.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/session.h"
#include "ui/frame.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

StartupRun::StartupRun(bool withHouse, bool withAdmin)
    : m_ws(std::make_unique<Workspace>(withHouse, withAdmin)), m_oldCurrent(QDir::currentPath())
{
    setExecutableFolder(m_ws->folder());
    QDir::setCurrent(m_ws->folder());
}

StartupRun::~StartupRun()
{
    // The hooks go first, so a callback that captured one test's state is not left installed for
    // the next.
    ModalWindow::setModalHook({});
    setStartupObserver({});
    destroyStartupWindows();
    QDir::setCurrent(m_oldCurrent);
    setExecutableFolder(QString());
    session::setUserRole(0);
}

void StartupRun::setBackupChoice(const QString &value, bool withBackupFolder)
{
    writeProfileString(folder() + QStringLiteral("option.ini"), QStringLiteral("radio_button"),
                       QStringLiteral("value"), value);
    if (withBackupFolder)
        QDir(folder()).mkpath(QStringLiteral("db_bak"));
}

void StartupRun::create() { createStartupWindows(*qApp); }

bool StartupRun::start(std::function<void(Tform_logon *)> answer)
{
    // The hook sees every modal window but answers only the login form, and a null answer leaves
    // the form to the test.
    ModalWindow::setModalHook([answer](ModalWindow *w) {
        if (w == form_logon && answer)
            answer(form_logon);
    });
    showMainWindow();
    // Waits up to 10 s for the main window's show handler to finish; false means start-up stalled,
    // for example behind a login nobody answered.
    return QTest::qWaitFor([] { return Mainform && Mainform->showHandlerDone(); }, 10000);
}

bool StartupRun::run(std::function<void(Tform_logon *)> answer)
{
    create();
    return start(std::move(answer));
}

void typeText(QLineEdit *edit, const QString &text)
{
    // Key clicks carry Latin-1 characters only; other text is entered as an
    // input method would.
    bool latin1 = true;
    // Only codes 1 to 127 pass; a NUL or any character from 0x80 up, such as a Chinese one, sends
    // the whole text as one committed input-method string.
    for (QChar c : text)
        latin1 = latin1 && c.unicode() > 0 && c.unicode() < 0x80;
    if (latin1) {
        QTest::keyClicks(edit, text);
    } else {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(edit, &e);
    }
}

void chooseUser(Tform_logon *d, const QString &item)
{
    // findText gives -1 when the item is absent, which leaves no user selected instead of failing
    // here.
    d->ComboBox_user->setCurrentIndex(d->ComboBox_user->findText(item));
}

void loginAsOrdinaryUser(Tform_logon *d)
{
    chooseUser(d, QStringLiteral("普通用户"));
    QTest::mouseClick(d->Button_ok, Qt::LeftButton);
}

void loginAsAdministrator(Tform_logon *d, const QString &password)
{
    chooseUser(d, QStringLiteral("系统管理员"));
    // Cleared first, so that a password still in the box is replaced and not appended to.
    d->edit_password->clear();
    typeText(d->edit_password, password);
    QTest::mouseClick(d->Button_ok, Qt::LeftButton);
}

void closeLoginWithTitleBar(Tform_logon *d)
{
    // A missing title bar and a missing button both end in the failure below.
    TitleButton *close = d->titleBar() ? d->titleBar()->button(theme::Part::CloseButton) : nullptr;
    QVERIFY2(close, "the login has no close button on its title bar");
    QTest::mouseClick(close, Qt::LeftButton);
}
