/*
 * Defines the eight global window holders and the constructors and handlers of the eight client
 * window classes. Each constructor hands its kind table to the shared screen base, then binds
 * control names to member handlers through onClick, onTimer and onFocus. The handlers only
 * forward, either to one base-class action or to highlight. Controls are found by name string, so
 * every name here must agree character for character with the kind tables in client_kinds.cpp.
 */
#include "clients/client_windows.h"

#include "ui/theme.h"

#include <QPushButton>

using namespace client;
using namespace registers;

// Each holder is named after its kind's window name string and is declared extern in
// client_windows.h. The buyer registration holder keeps the lower-case f used by its kind and its
// class.
LazyWindow<TForm_qiouzurenxinxi> Form_qiouzurenxinxi;
LazyWindow<TForm_qiougourenxinxi> Form_qiougourenxinxi;
LazyWindow<TForm_qiouzuren_xiangxi> Form_qiouzuren_xiangxi;
LazyWindow<TForm_find_qiouzuren> Form_find_qiouzuren;
LazyWindow<TForm_add_qiouzuren> Form_add_qiouzuren;
LazyWindow<TForm_find_qiougouren> Form_find_qiougouren;
LazyWindow<TForm_qiougouren_xiangxi> Form_qiougouren_xiangxi;
LazyWindow<Tform_add_qiougouren> form_add_qiougouren;

// --- browse ---------------------------------------------------------------------

TForm_qiouzurenxinxi::TForm_qiouzurenxinxi(QWidget *owner) : BrowseScreen(owner, rentSeekerBrowse())
{
    using T = TForm_qiouzurenxinxi;
    // Handler names do not follow the buttons they serve. suiButton2Click answers
    // button_chankanxiangxi, suiButton3Click answers button_chankanfangwu and suiButton4Click
    // answers Button_find. Every button name must exist in rentSeekerBrowse's table.
    onClick(QStringLiteral("button_add"), &T::button_addClick);
    onClick(QStringLiteral("button_chankanxiangxi"), &T::suiButton2Click);
    onClick(QStringLiteral("button_chankanfangwu"), &T::suiButton3Click);
    onClick(QStringLiteral("Button_find"), &T::suiButton4Click);
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    // The timer name is the one in rentSeekerBrowse's table, and each tick runs countTick.
    onTimer(QStringLiteral("Timer_qiouzuren"), &T::Timer_qiouzurenTimer);
    // The one button of the system in the frame's theme instead of the
    // buttons' own.
    theme::setTheme(control<QPushButton>(QStringLiteral("suiButton1")), theme::Theme::DeepBlue);
}
// Each handler forwards to one BrowseScreen action with no arguments. Any difference between the
// two kinds therefore has to come from the table given to the base.
void TForm_qiouzurenxinxi::button_addClick() { registerNew(); }
void TForm_qiouzurenxinxi::suiButton2Click() { showDetails(); }
void TForm_qiouzurenxinxi::suiButton3Click() { lookupOtherSide(); }
void TForm_qiouzurenxinxi::suiButton4Click() { showSearch(); }
void TForm_qiouzurenxinxi::suiButton1Click() { viewAll(); }
void TForm_qiouzurenxinxi::Timer_qiouzurenTimer() { countTick(); }

TForm_qiougourenxinxi::TForm_qiougourenxinxi(QWidget *owner) : BrowseScreen(owner, buyerBrowse())
{
    using T = TForm_qiougourenxinxi;
    onClick(QStringLiteral("button_add"), &T::button_addClick);
    onClick(QStringLiteral("button_chankanxiangxi"), &T::button_chankanxiangxiClick);
    onClick(QStringLiteral("button_chankanfangwu"), &T::button_chankanfangwuClick);
    onClick(QStringLiteral("Button_find"), &T::Button_findClick);
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    // The buyer window hooks Timer_qiouzuren because that is the timer name buyerBrowse gives. The
    // call and the table must name the same control.
    onTimer(QStringLiteral("Timer_qiouzuren"), &T::Timer_qiouzurenTimer);
}
void TForm_qiougourenxinxi::button_addClick() { registerNew(); }
void TForm_qiougourenxinxi::button_chankanxiangxiClick() { showDetails(); }
void TForm_qiougourenxinxi::button_chankanfangwuClick() { lookupOtherSide(); }
void TForm_qiougourenxinxi::Button_findClick() { showSearch(); }
void TForm_qiougourenxinxi::suiButton1Click() { viewAll(); }
void TForm_qiougourenxinxi::Timer_qiouzurenTimer() { countTick(); }

// --- registration -----------------------------------------------------------------

TForm_add_qiouzuren::TForm_add_qiouzuren(QWidget *owner) : RegistrationScreen(owner, rentSeekerRegistration())
{
    using T = TForm_add_qiouzuren;
    // suiButton1 submits and suiButton2 closes; these are the two button names in
    // rentSeekerRegistration.
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    onClick(QStringLiteral("suiButton2"), &T::suiButton2Click);
    // One enter/exit pair serves every edit input in the table, the wish edit included. The list
    // boxes and the date picker get no highlight. Each handler receives the control that gained or
    // lost focus as sender.
    onFocus({QStringLiteral("Edit_add_name"), QStringLiteral("edit_add_age"), QStringLiteral("edit_add_jiguan"),
             QStringLiteral("edit_add_shenfenzheng"), QStringLiteral("edit_add_yishouqu"),
             QStringLiteral("edit_add_gongzuo"), QStringLiteral("edit_add_lianxidianhua"),
             QStringLiteral("edit_add_qiwang_luduan")},
            &T::Edit_add_nameEnter, &T::Edit_add_nameExit);
    // The two memos, main and wish, share a second pair that ends in the same highlight call.
    onFocus({QStringLiteral("memo_add_beizhu"), QStringLiteral("memo_add_qiwang_beizhu")}, &T::memo_add_beizhuEnter,
            &T::memo_add_beizhuExit);
}
void TForm_add_qiouzuren::suiButton1Click() { submit(); }
void TForm_add_qiouzuren::suiButton2Click() { closeForm(); }
// All four focus handlers call highlight on their sender, true on enter and false on exit.
void TForm_add_qiouzuren::Edit_add_nameEnter(QWidget *sender) { highlight(sender, true); }
void TForm_add_qiouzuren::Edit_add_nameExit(QWidget *sender) { highlight(sender, false); }
void TForm_add_qiouzuren::memo_add_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void TForm_add_qiouzuren::memo_add_beizhuExit(QWidget *sender) { highlight(sender, false); }

Tform_add_qiougouren::Tform_add_qiougouren(QWidget *owner) : RegistrationScreen(owner, buyerRegistration())
{
    using T = Tform_add_qiougouren;
    // The buyer table's buttons are button_add_tijiaoxiougai and BitBtn3. They map to members
    // named suiButton1Click and suiButton2Click.
    onClick(QStringLiteral("button_add_tijiaoxiougai"), &T::suiButton1Click);
    onClick(QStringLiteral("BitBtn3"), &T::suiButton2Click);
    // This list covers all seven buyer edit inputs. edit_add_quwang_luduan is spelled exactly as
    // in buyerRegistration, so a lookup under any other spelling would find nothing.
    onFocus({QStringLiteral("edit_name"), QStringLiteral("edit_age"), QStringLiteral("Edit_add_jiguan"),
             QStringLiteral("Edit_add_shenfenzheng"), QStringLiteral("Edit_add_shouquzhongjiefei"),
             QStringLiteral("Edit_add_dianhua"), QStringLiteral("edit_add_quwang_luduan")},
            &T::edit_nameEnter, &T::edit_nameExit);
    onFocus({QStringLiteral("Memo_add_beizhu"), QStringLiteral("memo_add_qiwang_beizhu")}, &T::Memo_add_beizhuEnter,
            &T::Memo_add_beizhuExit);
}
void Tform_add_qiougouren::suiButton1Click() { submit(); }
void Tform_add_qiougouren::suiButton2Click() { closeForm(); }
void Tform_add_qiougouren::edit_nameEnter(QWidget *sender) { highlight(sender, true); }
void Tform_add_qiougouren::edit_nameExit(QWidget *sender) { highlight(sender, false); }
void Tform_add_qiougouren::Memo_add_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void Tform_add_qiougouren::Memo_add_beizhuExit(QWidget *sender) { highlight(sender, false); }

// --- detail ------------------------------------------------------------------------

TForm_qiouzuren_xiangxi::TForm_qiouzuren_xiangxi(QWidget *owner) : DetailScreen(owner, rentSeekerDetail())
{
    using T = TForm_qiouzuren_xiangxi;
    // These four names match rentSeekerDetail's modify, submit, delete and close buttons.
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    onClick(QStringLiteral("button_tijiaoxiougai"), &T::button_tijiaoxiougaiClick);
    onClick(QStringLiteral("suiButton3"), &T::suiButton3Click);
    onClick(QStringLiteral("suiButton4"), &T::suiButton4Click);
    // Every edit field is highlighted except the Key field DBEdit_qiouzurenhao;
    // DBEdit_zuzhufanghao is included.
    onFocus({QStringLiteral("DBEdit_xingming"), QStringLiteral("DBEdit_nianling"), QStringLiteral("DBEdit_jiguan"),
             QStringLiteral("DBEdit_shengfengzheng"), QStringLiteral("DBEdit_zhongjiefeiyong"),
             QStringLiteral("DBEdit_gongzuo"), QStringLiteral("DBEdit_lianxidianhua"),
             QStringLiteral("DBEdit_zuzhufanghao"), QStringLiteral("DBEdit_qiwangluduan")},
            &T::DBEdit_xingmingEnter, &T::DBEdit_xingmingExit);
    onFocus({QStringLiteral("DBMemo_beizhu"), QStringLiteral("DBMemo_qiwangbiezhu")}, &T::DBMemo_beizhuEnter,
            &T::DBMemo_beizhuExit);
}
// submitModification and deleteRecord act through the DetailScreen base on the record that
// rentSeekerDetail's query and source hold.
void TForm_qiouzuren_xiangxi::suiButton1Click() { startModification(); }
void TForm_qiouzuren_xiangxi::button_tijiaoxiougaiClick() { submitModification(); }
void TForm_qiouzuren_xiangxi::suiButton3Click() { deleteRecord(); }
void TForm_qiouzuren_xiangxi::suiButton4Click() { closeWindow(); }
void TForm_qiouzuren_xiangxi::DBEdit_xingmingEnter(QWidget *sender) { highlight(sender, true); }
void TForm_qiouzuren_xiangxi::DBEdit_xingmingExit(QWidget *sender) { highlight(sender, false); }
void TForm_qiouzuren_xiangxi::DBMemo_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void TForm_qiouzuren_xiangxi::DBMemo_beizhuExit(QWidget *sender) { highlight(sender, false); }

TForm_qiougouren_xiangxi::TForm_qiougouren_xiangxi(QWidget *owner) : DetailScreen(owner, buyerDetail())
{
    using T = TForm_qiougouren_xiangxi;
    // buyerDetail's button_xiougai, button_tijiaoxiougai, button_delete and button_cancel map in
    // order to suiButton1Click through suiButton4Click.
    onClick(QStringLiteral("button_xiougai"), &T::suiButton1Click);
    onClick(QStringLiteral("button_tijiaoxiougai"), &T::suiButton2Click);
    onClick(QStringLiteral("button_delete"), &T::suiButton3Click);
    onClick(QStringLiteral("button_cancel"), &T::suiButton4Click);
    // These are the eight buyer edit fields, all except the Key field DBEdit_qiougourenhao.
    onFocus({QStringLiteral("DBEdit_name"), QStringLiteral("DBEdit_age"), QStringLiteral("DBEdit_jiguan"),
             QStringLiteral("DBEdit_shenfenzheng"), QStringLiteral("DBEdit_zhongjiefei"),
             QStringLiteral("DBEdit_lianxidianhua"), QStringLiteral("DBEdit_goumaifanghao"),
             QStringLiteral("DBEdit_qiwangluduan")},
            &T::DBEdit_nameEnter, &T::DBEdit_nameExit);
    onFocus({QStringLiteral("DBMemo_beizhu"), QStringLiteral("DBMemo_qiwangbeizhu")}, &T::DBMemo_beizhuEnter,
            &T::DBMemo_beizhuExit);
}
void TForm_qiougouren_xiangxi::suiButton1Click() { startModification(); }
void TForm_qiougouren_xiangxi::suiButton2Click() { submitModification(); }
void TForm_qiougouren_xiangxi::suiButton3Click() { deleteRecord(); }
void TForm_qiougouren_xiangxi::suiButton4Click() { closeWindow(); }
void TForm_qiougouren_xiangxi::DBEdit_nameEnter(QWidget *sender) { highlight(sender, true); }
void TForm_qiougouren_xiangxi::DBEdit_nameExit(QWidget *sender) { highlight(sender, false); }
void TForm_qiougouren_xiangxi::DBMemo_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void TForm_qiougouren_xiangxi::DBMemo_beizhuExit(QWidget *sender) { highlight(sender, false); }

// --- search ------------------------------------------------------------------------

TForm_find_qiouzuren::TForm_find_qiouzuren(QWidget *owner) : SearchScreen(owner, rentSeekerSearch())
{
    using T = TForm_find_qiouzuren;
    // These are the four buttons of rentSeekerSearch, bound to search, view, delete and close.
    onClick(QStringLiteral("button_start"), &T::button_startClick);
    onClick(QStringLiteral("button_chankan"), &T::button_chankanClick);
    onClick(QStringLiteral("button_delete"), &T::button_deleteClick);
    onClick(QStringLiteral("button_cancel"), &T::suiButton4Click);
}
void TForm_find_qiouzuren::button_startClick() { search(); }
void TForm_find_qiouzuren::button_chankanClick() { view(); }
void TForm_find_qiouzuren::button_deleteClick() { deleteRecord(); }
void TForm_find_qiouzuren::suiButton4Click() { closeWindow(); }

TForm_find_qiougouren::TForm_find_qiougouren(QWidget *owner) : SearchScreen(owner, buyerSearch())
{
    using T = TForm_find_qiougouren;
    // buyerSearch names its view button button_view, where the rent-seeker search uses
    // button_chankan. Both map to view.
    onClick(QStringLiteral("button_start"), &T::suiButton1Click);
    onClick(QStringLiteral("button_view"), &T::suiButton2Click);
    onClick(QStringLiteral("button_delete"), &T::suiButton3Click);
    onClick(QStringLiteral("button_cancel"), &T::suiButton4Click);
}
void TForm_find_qiougouren::suiButton1Click() { search(); }
void TForm_find_qiougouren::suiButton2Click() { view(); }
void TForm_find_qiougouren::suiButton3Click() { deleteRecord(); }
void TForm_find_qiougouren::suiButton4Click() { closeWindow(); }
