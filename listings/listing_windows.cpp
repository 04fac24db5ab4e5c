/*
 * Wires each listing window's controls to the shared behaviour of its screen kind. Every
 * constructor passes a kind-specific description (rentalBrowse(), saleSearch() and so on) to its
 * base screen. It then pairs control object names with member handlers through onClick, onFocus
 * and onTimer. Each handler only forwards to one base-class action such as registerNew, submit or
 * deleteRecord, so all real logic sits in the base screens. The eight LazyWindow objects at the
 * top give the rest of the program one holder per window class.
 */
#include "listings/listing_windows.h"

#include <QTimer>

using namespace listing;
using namespace registers;

// These are the definitions for the extern declarations at the end of listing_windows.h, one per
// window class; other files reach the windows through these names.
LazyWindow<Tform_chuzufang> form_chuzufang;
LazyWindow<TForm_chugoufangxinxi> Form_chugoufangxinxi;
LazyWindow<Tform_add_chuzufang> form_add_chuzufang;
LazyWindow<Tform_chuzufang_xiangxi> form_chuzufang_xiangxi;
LazyWindow<Tform_find_chuzufang> form_find_chuzufang;
LazyWindow<TForm_add_chushoufang> Form_add_chushoufang;
LazyWindow<TForm_chushoufang_xiangxi> Form_chushoufang_xiangxi;
LazyWindow<TForm_find_chushoufang> Form_find_chushoufang;

// --- browse ---------------------------------------------------------------------

Tform_chuzufang::Tform_chuzufang(QWidget *owner) : BrowseScreen(owner, rentalBrowse())
{
    using T = Tform_chuzufang;
    // The same base action can sit behind differently named buttons in the two browse windows.
    // Registration is "button_dengji" here but "suiButton1" in the sale window, while "suiButton1"
    // here means viewAll. Renaming a control therefore means changing the string in this
    // constructor only.
    onClick(QStringLiteral("button_dengji"), &T::button_dengjiClick);
    onClick(QStringLiteral("button_chuzufang_xiangxi"), &T::button_chuzufang_xiangxiClick);
    // Handler names do not follow the control they serve: suiButton4Click is bound to
    // "button_huozurenxingxi" and suiButton5Click to "Button_chaxun". Check the binding here
    // before changing a handler.
    onClick(QStringLiteral("button_huozurenxingxi"), &T::suiButton4Click);
    onClick(QStringLiteral("Button_chaxun"), &T::suiButton5Click);
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    // The timer handler only calls countTick. The rental window names its timer "Timer_chuzufang"
    // and the sale window plain "Timer".
    onTimer(QStringLiteral("Timer_chuzufang"), &T::Timer_chuzufangTimer);
}
// Each handler is a one-line forward to BrowseScreen, so a change in behaviour belongs there and
// reaches both browse windows, which call the same base methods.
void Tform_chuzufang::button_dengjiClick() { registerNew(); }
void Tform_chuzufang::button_chuzufang_xiangxiClick() { showDetails(); }
void Tform_chuzufang::suiButton4Click() { lookupOtherSide(); }
void Tform_chuzufang::suiButton5Click() { showSearch(); }
void Tform_chuzufang::suiButton1Click() { viewAll(); }
void Tform_chuzufang::Timer_chuzufangTimer() { countTick(); }

// This window has the same five browse actions and timer as the rental window, but its description
// comes from saleBrowse() and several controls carry other names.
TForm_chugoufangxinxi::TForm_chugoufangxinxi(QWidget *owner) : BrowseScreen(owner, saleBrowse())
{
    using T = TForm_chugoufangxinxi;
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    onClick(QStringLiteral("button_chuzufang_xiangxi"), &T::button_chuzufang_xiangxiClick);
    onClick(QStringLiteral("button_huozurenxingxi"), &T::button_huozurenxingxiClick);
    onClick(QStringLiteral("Button_chaxun"), &T::suiButton5Click);
    onClick(QStringLiteral("button_view_all"), &T::button_view_allClick);
    onTimer(QStringLiteral("Timer"), &T::TimerTimer);
}
void TForm_chugoufangxinxi::suiButton1Click() { registerNew(); }
void TForm_chugoufangxinxi::button_chuzufang_xiangxiClick() { showDetails(); }
void TForm_chugoufangxinxi::button_huozurenxingxiClick() { lookupOtherSide(); }
void TForm_chugoufangxinxi::suiButton5Click() { showSearch(); }
void TForm_chugoufangxinxi::button_view_allClick() { viewAll(); }
void TForm_chugoufangxinxi::TimerTimer() { countTick(); }

// --- registration -----------------------------------------------------------------

Tform_add_chuzufang::Tform_add_chuzufang(QWidget *owner) : RegistrationScreen(owner, rentalRegistration())
{
    using T = Tform_add_chuzufang;
    // The submit button has the same object name in both registration windows; only the name of
    // the cancel handler differs.
    onClick(QStringLiteral("button_tijiaodengji"), &T::suiButton1Click);
    onClick(QStringLiteral("button_cancel"), &T::suiButton2Click);
    // One enter/exit pair serves all three edits. Each handler passes its sender on to highlight,
    // so the field named in the handler's name says nothing about which edit fired.
    onFocus({QStringLiteral("Edit_add_jutiluduan"), QStringLiteral("Edit_add_lianxiren"),
             QStringLiteral("Edit_add_lianxidianhua")},
            &T::Edit_add_jutiluduanEnter, &T::Edit_add_jutiluduanExit);
    // The memo gets its own pair, though the bodies are the same highlight calls. The sale window
    // spells this control "memo_add_beizhu" in lower case, so the two strings differ.
    onFocus({QStringLiteral("Memo_add_beizhu")}, &T::Memo_add_beizhuEnter, &T::Memo_add_beizhuExit);
}
// submit and closeForm come from RegistrationScreen; the only kind-specific input is the
// rentalRegistration() description passed to the base constructor.
void Tform_add_chuzufang::suiButton1Click() { submit(); }
void Tform_add_chuzufang::suiButton2Click() { closeForm(); }
void Tform_add_chuzufang::Edit_add_jutiluduanEnter(QWidget *sender) { highlight(sender, true); }
void Tform_add_chuzufang::Edit_add_jutiluduanExit(QWidget *sender) { highlight(sender, false); }
void Tform_add_chuzufang::Memo_add_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void Tform_add_chuzufang::Memo_add_beizhuExit(QWidget *sender) { highlight(sender, false); }

TForm_add_chushoufang::TForm_add_chushoufang(QWidget *owner) : RegistrationScreen(owner, saleRegistration())
{
    using T = TForm_add_chushoufang;
    onClick(QStringLiteral("button_tijiaodengji"), &T::suiButton1Click);
    onClick(QStringLiteral("button_cancel"), &T::button_cancelClick);
    onFocus({QStringLiteral("Edit_add_luduan"), QStringLiteral("Edit_add_lianxiren"),
             QStringLiteral("Edit_add_lianxidianhua")},
            &T::Edit_add_luduanEnter, &T::Edit_add_luduanExit);
    onFocus({QStringLiteral("memo_add_beizhu")}, &T::memo_add_beizhuEnter, &T::memo_add_beizhuExit);
}
void TForm_add_chushoufang::suiButton1Click() { submit(); }
void TForm_add_chushoufang::button_cancelClick() { closeForm(); }
void TForm_add_chushoufang::Edit_add_luduanEnter(QWidget *sender) { highlight(sender, true); }
void TForm_add_chushoufang::Edit_add_luduanExit(QWidget *sender) { highlight(sender, false); }
void TForm_add_chushoufang::memo_add_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void TForm_add_chushoufang::memo_add_beizhuExit(QWidget *sender) { highlight(sender, false); }

// --- detail ------------------------------------------------------------------------

Tform_chuzufang_xiangxi::Tform_chuzufang_xiangxi(QWidget *owner) : DetailScreen(owner, rentalDetail())
{
    using T = Tform_chuzufang_xiangxi;
    // The four buttons map, in order, to starting an edit, submitting it, deleting and closing.
    // The sale detail window binds the same actions to "button_tijiaoxiougai" and "button_shanchu"
    // instead of "button_tijiao" and "button_Delete".
    onClick(QStringLiteral("button_xiougai"), &T::suiButton1Click);
    onClick(QStringLiteral("button_tijiao"), &T::suiButton2Click);
    onClick(QStringLiteral("button_Delete"), &T::suiButton3Click);
    onClick(QStringLiteral("button_cancel"), &T::suiButton4Click);
    // Four data edits share one pair whose halves are named after different fields
    // (dbedit_callEnter, dbEdit_luduanExit); highlight(sender, …) acts on whichever widget fired.
    onFocus({QStringLiteral("dbEdit_luduan"), QStringLiteral("dbEdit_lianxiren"), QStringLiteral("dbedit_call"),
             QStringLiteral("DBEdit_huozuren")},
            &T::dbedit_callEnter, &T::dbEdit_luduanExit);
    onFocus({QStringLiteral("DBMemo_beizhu")}, &T::DBMemo_beizhuEnter, &T::DBMemo_beizhuExit);
}
// Editing takes two steps on the base screen: startModification first, then submitModification
// through the second button. These handlers add no checks of their own.
void Tform_chuzufang_xiangxi::suiButton1Click() { startModification(); }
void Tform_chuzufang_xiangxi::suiButton2Click() { submitModification(); }
void Tform_chuzufang_xiangxi::suiButton3Click() { deleteRecord(); }
void Tform_chuzufang_xiangxi::suiButton4Click() { closeWindow(); }
void Tform_chuzufang_xiangxi::dbedit_callEnter(QWidget *sender) { highlight(sender, true); }
void Tform_chuzufang_xiangxi::dbEdit_luduanExit(QWidget *sender) { highlight(sender, false); }
void Tform_chuzufang_xiangxi::DBMemo_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void Tform_chuzufang_xiangxi::DBMemo_beizhuExit(QWidget *sender) { highlight(sender, false); }

TForm_chushoufang_xiangxi::TForm_chushoufang_xiangxi(QWidget *owner) : DetailScreen(owner, saleDetail())
{
    using T = TForm_chushoufang_xiangxi;
    onClick(QStringLiteral("button_xiougai"), &T::suiButton1Click);
    onClick(QStringLiteral("button_tijiaoxiougai"), &T::suiButton2Click);
    onClick(QStringLiteral("button_shanchu"), &T::suiButton3Click);
    onClick(QStringLiteral("button_cancel"), &T::suiButton4Click);
    // The pair named after DBEdit_chushoujiage is bound to four other edits; that name itself does
    // not appear in the list.
    onFocus({QStringLiteral("DBEdit_suochuluduan"), QStringLiteral("DBEdit_lianxiren"),
             QStringLiteral("DBEdit_lianxidianhua"), QStringLiteral("DBEdit_goumairen")},
            &T::DBEdit_chushoujiageEnter, &T::DBEdit_chushoujiageExit);
    onFocus({QStringLiteral("DBMemo_beizhu")}, &T::DBMemo_beizhuEnter, &T::DBMemo_beizhuExit);
}
void TForm_chushoufang_xiangxi::suiButton1Click() { startModification(); }
void TForm_chushoufang_xiangxi::suiButton2Click() { submitModification(); }
void TForm_chushoufang_xiangxi::suiButton3Click() { deleteRecord(); }
void TForm_chushoufang_xiangxi::suiButton4Click() { closeWindow(); }
void TForm_chushoufang_xiangxi::DBEdit_chushoujiageEnter(QWidget *sender) { highlight(sender, true); }
void TForm_chushoufang_xiangxi::DBEdit_chushoujiageExit(QWidget *sender) { highlight(sender, false); }
void TForm_chushoufang_xiangxi::DBMemo_beizhuEnter(QWidget *sender) { highlight(sender, true); }
void TForm_chushoufang_xiangxi::DBMemo_beizhuExit(QWidget *sender) { highlight(sender, false); }

// --- search ------------------------------------------------------------------------

Tform_find_chuzufang::Tform_find_chuzufang(QWidget *owner) : SearchScreen(owner, rentalSearch())
{
    using T = Tform_find_chuzufang;
    // Search windows bind four buttons and no focus handlers. The sale search closes through
    // "button_close", where this one uses "button_cancel".
    onClick(QStringLiteral("Button_start"), &T::Button_startClick);
    onClick(QStringLiteral("button_view"), &T::button_viewClick);
    onClick(QStringLiteral("button_delete"), &T::button_deleteClick);
    onClick(QStringLiteral("button_cancel"), &T::button_cancelClick);
}
// These forward to SearchScreen; the only kind-specific part is the rentalSearch() description
// given in the constructor.
void Tform_find_chuzufang::Button_startClick() { search(); }
void Tform_find_chuzufang::button_viewClick() { view(); }
void Tform_find_chuzufang::button_deleteClick() { deleteRecord(); }
void Tform_find_chuzufang::button_cancelClick() { closeWindow(); }

TForm_find_chushoufang::TForm_find_chushoufang(QWidget *owner) : SearchScreen(owner, saleSearch())
{
    using T = TForm_find_chushoufang;
    onClick(QStringLiteral("Button_start"), &T::suiButton1Click);
    onClick(QStringLiteral("button_view"), &T::suiButton2Click);
    onClick(QStringLiteral("button_delete"), &T::button_deleteClick);
    onClick(QStringLiteral("button_close"), &T::suiButton4Click);
}
// These are the same forwards as in the rental search; only the handler names and the close
// button's object name differ.
void TForm_find_chushoufang::suiButton1Click() { search(); }
void TForm_find_chushoufang::suiButton2Click() { view(); }
void TForm_find_chushoufang::button_deleteClick() { deleteRecord(); }
void TForm_find_chushoufang::suiButton4Click() { closeWindow(); }
