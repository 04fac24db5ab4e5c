/*
 * Declares the eight client window classes and the global holders through which other code reaches
 * them. Each class pairs an optional-owner constructor with public handler members. The
 * constructors in client_windows.cpp take those members' addresses to bind them to named controls.
 * Q_OBJECT in every class means each header must go through Qt's moc.
 */
#pragma once
// The client windows of both kinds: browse, registration, detail and
// search. Each class is a thin layer over the shared screen of its kind and
// names the handlers of its controls.
#include "ui/lazy_window.h"
#include "clients/client_kinds.h"
#include "registers/screens.h"

// The handlers are plain public member functions, not declared slots; they are reached through
// member pointers taken in the constructor.
class TForm_qiouzurenxinxi : public registers::BrowseScreen {
    Q_OBJECT
public:
    // explicit keeps a bare QWidget pointer from converting to a window, and owner may be left
    // out.
    explicit TForm_qiouzurenxinxi(QWidget *owner = nullptr);
    void button_addClick();
    void suiButton2Click();
    void suiButton3Click();
    void suiButton4Click();
    void suiButton1Click();
    void Timer_qiouzurenTimer();
};

// This class has the same shape as the rent-seeker browse window, but its handler names follow its
// buttons.
class TForm_qiougourenxinxi : public registers::BrowseScreen {
    Q_OBJECT
public:
    explicit TForm_qiougourenxinxi(QWidget *owner = nullptr);
    void button_addClick();
    void button_chankanxiangxiClick();
    void button_chankanfangwuClick();
    void Button_findClick();
    void suiButton1Click();
    void Timer_qiouzurenTimer();
};

class TForm_add_qiouzuren : public registers::RegistrationScreen {
    Q_OBJECT
public:
    explicit TForm_add_qiouzuren(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    // Enter and exit take the focused control as sender because one pair serves several controls.
    void Edit_add_nameEnter(QWidget *sender);
    void Edit_add_nameExit(QWidget *sender);
    void memo_add_beizhuEnter(QWidget *sender);
    void memo_add_beizhuExit(QWidget *sender);
};

class Tform_add_qiougouren : public registers::RegistrationScreen {
    Q_OBJECT
public:
    explicit Tform_add_qiougouren(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    void edit_nameEnter(QWidget *sender);
    void edit_nameExit(QWidget *sender);
    void Memo_add_beizhuEnter(QWidget *sender);
    void Memo_add_beizhuExit(QWidget *sender);
};

// The detail windows add a second focus pair for the two memos alongside the four button handlers.
class TForm_qiouzuren_xiangxi : public registers::DetailScreen {
    Q_OBJECT
public:
    explicit TForm_qiouzuren_xiangxi(QWidget *owner = nullptr);
    void suiButton1Click();
    void button_tijiaoxiougaiClick();
    void suiButton3Click();
    void suiButton4Click();
    void DBEdit_xingmingEnter(QWidget *sender);
    void DBEdit_xingmingExit(QWidget *sender);
    void DBMemo_beizhuEnter(QWidget *sender);
    void DBMemo_beizhuExit(QWidget *sender);
};

class TForm_qiougouren_xiangxi : public registers::DetailScreen {
    Q_OBJECT
public:
    explicit TForm_qiougouren_xiangxi(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    void suiButton3Click();
    void suiButton4Click();
    void DBEdit_nameEnter(QWidget *sender);
    void DBEdit_nameExit(QWidget *sender);
    void DBMemo_beizhuEnter(QWidget *sender);
    void DBMemo_beizhuExit(QWidget *sender);
};

// The search windows declare only the four button handlers and no focus handlers.
class TForm_find_qiouzuren : public registers::SearchScreen {
    Q_OBJECT
public:
    explicit TForm_find_qiouzuren(QWidget *owner = nullptr);
    void button_startClick();
    void button_chankanClick();
    void button_deleteClick();
    void suiButton4Click();
};

class TForm_find_qiougouren : public registers::SearchScreen {
    Q_OBJECT
public:
    explicit TForm_find_qiougouren(QWidget *owner = nullptr);
    void suiButton1Click();
    void suiButton2Click();
    void suiButton3Click();
    void suiButton4Click();
};

// These holders are defined in client_windows.cpp. Each name equals the window name string that
// its kind table and the other tables use.
extern LazyWindow<TForm_qiouzurenxinxi> Form_qiouzurenxinxi;
extern LazyWindow<TForm_qiougourenxinxi> Form_qiougourenxinxi;
extern LazyWindow<TForm_qiouzuren_xiangxi> Form_qiouzuren_xiangxi;
extern LazyWindow<TForm_find_qiouzuren> Form_find_qiouzuren;
extern LazyWindow<TForm_add_qiouzuren> Form_add_qiouzuren;
extern LazyWindow<TForm_find_qiougouren> Form_find_qiougouren;
extern LazyWindow<TForm_qiougouren_xiangxi> Form_qiougouren_xiangxi;
extern LazyWindow<Tform_add_qiougouren> form_add_qiougouren;
