/*
 * Declares eight listing window classes, one built on a rental and one on a sale description for
 * each screen kind, plus the global LazyWindow holders that listing_windows.cpp defines. Each
 * constructor is explicit and takes an optional owner, so a window can be created without a
 * parent. The handler members are plain public functions rather than slots, since the constructors
 * hand their addresses to onClick, onFocus and onTimer. Focus handlers take the triggering widget,
 * which lets one member serve several controls.
 */
#pragma once
// The listing windows of both kinds: browse, registration, detail and
// search. Each class is a thin layer over the shared screen of its kind and
// names the handlers of its controls.
#include "ui/lazy_window.h"
#include "listings/listing_kinds.h"
#include "registers/screens.h"

class Tform_chuzufang : public registers::BrowseScreen {
    Q_OBJECT
public:
    explicit Tform_chuzufang(QWidget *owner = nullptr);
    void button_dengjiClick();
    void button_chuzufang_xiangxiClick();
    // This handler is bound to "button_huozurenxingxi", not to a control named after it; the same
    // holds for suiButton5Click and "Button_chaxun".
    void suiButton4Click();
    void suiButton5Click();
    void suiButton1Click();
    void Timer_chuzufangTimer();
};

class TForm_chugoufangxinxi : public registers::BrowseScreen {
    Q_OBJECT
public:
    explicit TForm_chugoufangxinxi(QWidget *owner = nullptr);
    void suiButton1Click();
    void button_chuzufang_xiangxiClick();
    void button_huozurenxingxiClick();
    void suiButton5Click();
    void button_view_allClick();
    void TimerTimer();
};

class Tform_add_chuzufang : public registers::RegistrationScreen {
    Q_OBJECT
public:
    explicit Tform_add_chuzufang(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    // Enter and exit receive the sender widget; this pair also serves the contact edits, not only
    // the one in its name.
    void Edit_add_jutiluduanEnter(QWidget *sender);
    void Edit_add_jutiluduanExit(QWidget *sender);
    void Memo_add_beizhuEnter(QWidget *sender);
    void Memo_add_beizhuExit(QWidget *sender);
};

class TForm_add_chushoufang : public registers::RegistrationScreen {
    Q_OBJECT
public:
    explicit TForm_add_chushoufang(QWidget *owner = nullptr);
    void suiButton1Click();
    void button_cancelClick();
    void Edit_add_luduanEnter(QWidget *sender);
    void Edit_add_luduanExit(QWidget *sender);
    void memo_add_beizhuEnter(QWidget *sender);
    void memo_add_beizhuExit(QWidget *sender);
};

class Tform_chuzufang_xiangxi : public registers::DetailScreen {
    Q_OBJECT
public:
    explicit Tform_chuzufang_xiangxi(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    void suiButton3Click();
    void suiButton4Click();
    // The enter and exit halves carry different field names but are registered together as one
    // pair for four edits.
    void dbedit_callEnter(QWidget *sender);
    void dbEdit_luduanExit(QWidget *sender);
    void DBMemo_beizhuEnter(QWidget *sender);
    void DBMemo_beizhuExit(QWidget *sender);
};

class TForm_chushoufang_xiangxi : public registers::DetailScreen {
    Q_OBJECT
public:
    explicit TForm_chushoufang_xiangxi(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    void suiButton3Click();
    void suiButton4Click();
    void DBEdit_chushoujiageEnter(QWidget *sender);
    void DBEdit_chushoujiageExit(QWidget *sender);
    void DBMemo_beizhuEnter(QWidget *sender);
    void DBMemo_beizhuExit(QWidget *sender);
};

class Tform_find_chuzufang : public registers::SearchScreen {
    Q_OBJECT
public:
    explicit Tform_find_chuzufang(QWidget *owner = nullptr);
    void Button_startClick();
    void button_viewClick();
    void button_deleteClick();
    void button_cancelClick();
};

class TForm_find_chushoufang : public registers::SearchScreen {
    Q_OBJECT
public:
    explicit TForm_find_chushoufang(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    void button_deleteClick();
    void suiButton4Click();
};

// These are defined in listing_windows.cpp; include this header to reach a window through its
// holder.
extern LazyWindow<Tform_chuzufang> form_chuzufang;
extern LazyWindow<TForm_chugoufangxinxi> Form_chugoufangxinxi;
extern LazyWindow<Tform_add_chuzufang> form_add_chuzufang;
extern LazyWindow<Tform_chuzufang_xiangxi> form_chuzufang_xiangxi;
extern LazyWindow<Tform_find_chuzufang> form_find_chuzufang;
extern LazyWindow<TForm_add_chushoufang> Form_add_chushoufang;
extern LazyWindow<TForm_chushoufang_xiangxi> Form_chushoufang_xiangxi;
extern LazyWindow<TForm_find_chushoufang> Form_find_chushoufang;
