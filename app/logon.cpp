/*
 * Runs the login: the user picks one of two user types, and only the administrator type needs a
 * password. That password is checked on the server or against the local admin table. A success
 * sets the session role (1 for administrator, 2 for ordinary user), closes the dialog and shows
 * the reminders over Mainform. Cancel closes the main window instead of the dialog.
 */
#include "app/logon.h"

#include "app/mainform.h"
#include "daily/daily_windows.h"
#include "data/dm.h"
#include "data/password.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/session.h"
#include "ui/keyboard.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tform_logon *form_logon = nullptr;

namespace {
// The type is compared by text in suiComboBox1Change and by index in Button_okClick. Index 0 is
// the administrator and index 1 the ordinary user, in the order added below.
const QString kAdministrator = QStringLiteral("系统管理员");
const QString kOrdinaryUser = QStringLiteral("普通用户");
}

Tform_logon::Tform_logon(QWidget *owner)
    : ModalWindow(owner, QStringLiteral("form_logon"), QStringLiteral("登陆系统"), QSize(262, 164),
                  Dialog | FixedBorder | StayOnTop | CentreOnScreen | CloseAndMinimiseOnly | ThemedFrame)
{
    auto named = [](QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name)); };

    Label1 = new QLabel(QStringLiteral("用户类型："), content());
    named(Label1, "Label1");
    Label1->setGeometry(24, 28, 76, 22);

    ComboBox_user = new QComboBox(content());
    named(ComboBox_user, "ComboBox_user");
    ComboBox_user->setEditable(false);
    ComboBox_user->addItems({kAdministrator, kOrdinaryUser});
    // No type is chosen at first, so the current text is empty until the user picks one.
    ComboBox_user->setCurrentIndex(-1);
    ComboBox_user->setGeometry(100, 26, 136, 24);
    theme::setTheme(ComboBox_user, theme::Theme::DeepBlue);

    Label2 = new QLabel(QStringLiteral("口令："), content());
    named(Label2, "Label2");
    Label2->setGeometry(24, 68, 76, 22);

    edit_password = new QLineEdit(content());
    named(edit_password, "edit_password");
    style::maskPassword(edit_password);
    theme::setBorder(edit_password, theme::FrameBorder);
    edit_password->setGeometry(100, 66, 136, 24);

    Button_ok = new QPushButton(QStringLiteral("确定"), content());
    named(Button_ok, "Button_ok");
    Button_ok->setGeometry(40, 114, 80, 28);
    // Off, so Enter does not press a focused button; Enter in the password box is routed to OK
    // below.
    Button_ok->setAutoDefault(false);

    button_cancel = new QPushButton(QStringLiteral("退出"), content());
    named(button_cancel, "button_cancel");
    button_cancel->setGeometry(144, 114, 80, 28);
    button_cancel->setAutoDefault(false);

    // Tab cycles OK, Exit, password, user type, and focus starts on OK.
    setTabOrder(Button_ok, button_cancel);
    setTabOrder(button_cancel, edit_password);
    setTabOrder(edit_password, ComboBox_user);
    setFirstControl(Button_ok);

    // The new index is ignored; the handler reads the combo box itself.
    connect(ComboBox_user, &QComboBox::currentIndexChanged, this, guarded([this](int) { suiComboBox1Change(); }));
    onClick(QStringLiteral("Button_ok"), &Tform_logon::Button_okClick);
    // Enter in the password signs in as "确定" does.
    keyboard::enterPresses(edit_password, Button_ok);
    onClick(QStringLiteral("button_cancel"), &Tform_logon::button_cancelClick);
    connect(edit_password, &QLineEdit::textEdited, this, [] { prepareAdministratorDatabase(); });
}

// Role 0 until a login succeeds.
void Tform_logon::FormCreate() { session::setUserRole(0); }

void Tform_logon::suiComboBox1Change()
{
    // Disabled only for the ordinary user; it stays enabled while no type is chosen.
    edit_password->setEnabled(ComboBox_user->currentText() != kOrdinaryUser);
}

void Tform_logon::Button_okClick()
{
    // The notice does not return. With index -1 the switch falls to default, so nothing else
    // happens and the dialog stays open.
    if (ComboBox_user->currentText().isEmpty())
        notice(this, QStringLiteral("提示"), QStringLiteral("至少要选一中用户类型!"));
    switch (ComboBox_user->currentIndex()) {
    case 0: {
        bool matches = false;
        if (DM->connect_admin->onServer()) {
            // The server checks it: a desk does not read the stored value.
            matches = serverAdministratorPasswordMatches(*DM->connect_admin, edit_password->text());
        } else {
            Query *q = DM->ADOQuery_admin;
            q->close();
            q->setSelection(Selection::byKey(QStringLiteral("管理员表"), QStringLiteral("用户名"), QStringLiteral("name"), false));
            q->bind(QStringLiteral("name"), QStringLiteral("admin"));
            q->open();
            matches = passwordMatches(q->column(QStringLiteral("密码")), edit_password->text());
        }
        if (matches) {
            // Role 1 is the administrator; the ordinary user below gets 2.
            session::setUserRole(1);
            close();
            daily::showReminders(Mainform, false);
        } else {
            // The dialog stays open with the typed password kept, so the user can retry.
            notice(this, QStringLiteral("提示"), QStringLiteral("密码错误！如果仍出现此情况请与系统管理员联系！"));
        }
        break;
    }
    case 1:
        session::setUserRole(2);
        close();
        daily::showReminders(Mainform, false);
        break;
    default:
        break;
    }
}

void Tform_logon::button_cancelClick()
{
    // Closing the main window while its show handler waits on this dialog ends the dialog's modal
    // loop from TMainform::closeEvent.
    if (Mainform)
        Mainform->close();
}
