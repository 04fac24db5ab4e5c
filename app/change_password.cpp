/*
 * Builds the administrator password change window and carries out the change. suiButton1Click
 * first checks the old password: on a server through serverAdministratorPasswordMatches, locally
 * by opening the admin row in DM->ADOQuery_admin and comparing it with passwordMatches. Both new
 * entries must then be equal, and the new password is written through
 * changeServerAdministratorPassword on a server, or locally by editing the row the check left
 * open. Closing the window runs FormClose, which empties all three edits.
 */
#include "app/change_password.h"

#include "data/dm.h"
#include "data/password.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "ui/style.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LazyWindow<Tform_change_password> form_change_password;


Tform_change_password::Tform_change_password(QWidget *owner)
    : FormWindow(owner, QStringLiteral("form_change_password"), QStringLiteral("更改管理员密码"), QSize(310, 215),
                 FixedBorder | CloseAndMinimiseOnly | ThemedFrame)
{
    move(268, 142);
    // Every label sits at x 20 and every edit at x 150. Each row is 44 pixels below the one
    // before, and each edit starts one pixel above its label (27 against 28).
    auto label = [this](const QString &text, const char *name, int y) {
        auto *l = new QLabel(text, content());
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(20, y, 130, 22);
        return l;
    };
    // All three edits are masked: the new password is no more for the eyes
    // of anyone behind the clerk than the old one.
    auto edit = [this](const char *name, int y) {
        auto *e = new QLineEdit(content());
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(150, y, 136, 24);
        style::maskPassword(e);
        style::setBoxBackground(e, style::PlainColour);
        return e;
    };
    Label1 = label(QStringLiteral("请输入旧密码："), "Label1", 28);
    edit_old_password = edit("edit_old_password", 27);
    Label2 = label(QStringLiteral("请输入新密码："), "Label2", 72);
    edit_new_password = edit("edit_new_password", 71);
    Label3 = label(QStringLiteral("请再输入一次确认："), "Label3", 116);
    edit_new_password2 = edit("edit_new_password2", 115);

    suiButton1 = new QPushButton(QStringLiteral("确定 &A"), content());
    suiButton1->setObjectName(QStringLiteral("suiButton1"));
    suiButton1->setGeometry(56, 166, 86, 28);
    suiButton2 = new QPushButton(QStringLiteral("关闭 &C"), content());
    suiButton2->setObjectName(QStringLiteral("suiButton2"));
    suiButton2->setGeometry(168, 166, 86, 28);

    // Tab moves old password, new password, confirmation, OK, then Close.
    setTabOrder(edit_old_password, edit_new_password);
    setTabOrder(edit_new_password, edit_new_password2);
    setTabOrder(edit_new_password2, suiButton1);
    setTabOrder(suiButton1, suiButton2);

    using T = Tform_change_password;
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    onClick(QStringLiteral("suiButton2"), &T::suiButton2Click);
    onFocus(edit_old_password, &T::edit_old_passwordEnter, &T::edit_old_passwordExit);
    onFocus(edit_new_password, &T::edit_new_passwordEnter, &T::edit_new_passwordExit);
    onFocus(edit_new_password2, &T::edit_new_password2Enter, &T::edit_new_password2Exit);
    // Each edit typed into the old password box calls prepareAdministratorDatabase, before OK is
    // pressed.
    connect(edit_old_password, &QLineEdit::textEdited, this, [] { prepareAdministratorDatabase(); });
}

void Tform_change_password::edit_old_passwordEnter() { style::showFocusHighlight(edit_old_password, true); }
void Tform_change_password::edit_new_passwordEnter() { style::showFocusHighlight(edit_new_password, true); }
void Tform_change_password::edit_new_password2Enter() { style::showFocusHighlight(edit_new_password2, true); }
void Tform_change_password::edit_old_passwordExit() { style::showFocusHighlight(edit_old_password, false); }
void Tform_change_password::edit_new_passwordExit() { style::showFocusHighlight(edit_new_password, false); }
void Tform_change_password::edit_new_password2Exit() { style::showFocusHighlight(edit_new_password2, false); }

void Tform_change_password::suiButton1Click()
{
    // On a server, the server checks the old password and writes the new
    // one: a desk never reads the stored value.
    const bool onServer = DM->connect_admin->onServer();
    // The local branch reads through this query and writes through it, so it must stay on the same
    // row between the check and the edit below.
    Query *q = DM->ADOQuery_admin;
    bool oldMatches = false;
    if (onServer) {
        oldMatches = serverAdministratorPasswordMatches(*DM->connect_admin, edit_old_password->text());
    } else {
        q->close();
        // Selects the 管理员表 row whose 用户名 equals the parameter bound next, which is "admin".
        q->setSelection(Selection::byKey(QStringLiteral("管理员表"), QStringLiteral("用户名"), QStringLiteral("mima"), false));
        q->bind(QStringLiteral("mima"), QStringLiteral("admin"));
        q->open();
        // The stored value goes through passwordMatches rather than plain comparison, so it is
        // compared against the typed text in whatever form hashPassword stored it.
        oldMatches = passwordMatches(q->column(QStringLiteral("密码")), edit_old_password->text());
    }
    // The same message covers a wrong old password and a server change that was refused.
    const QString wrong = QStringLiteral("密码不对！");
    if (!oldMatches) {
        notice(this, QStringLiteral("提示"), wrong);
        return;
    }
    // The entries are compared as plain text. Two empty entries are equal and pass.
    if (edit_new_password->text() != edit_new_password2->text()) {
        notice(this, QStringLiteral("提示"), QStringLiteral("两次输入密码不同！请小心仔细重新输入."));
        return;
    }
    if (onServer) {
        // Changed at another desk since it was checked: the old one no longer is.
        if (!changeServerAdministratorPassword(*DM->connect_admin, edit_old_password->text(), edit_new_password->text())) {
            notice(this, QStringLiteral("提示"), wrong);
            return;
        }
    } else {
        // Edits the row the query opened during the check; only the hash of the new text is
        // stored.
        q->edit();
        q->setColumn(QStringLiteral("密码"), hashPassword(edit_new_password->text()));
        q->post();
    }
    // Reached in both branches. The window stays open, with the typed text kept until it closes.
    notice(this, QStringLiteral("提示"), QStringLiteral("密码修改成功,请牢记！"));
}

void Tform_change_password::suiButton2Click() { close(); }

void Tform_change_password::FormClose()
{
    // Clearing on close means the window is empty each time it is opened again.
    edit_old_password->clear();
    edit_new_password->clear();
    edit_new_password2->clear();
}

void Tform_change_password::closeEvent(QCloseEvent *e)
{
    // The clearing runs guarded, and the base class then handles the close event as usual.
    runGuarded([&] { FormClose(); });
    FormWindow::closeEvent(e);
}
