#pragma once
// The matching windows of the four registers and the administrator's
// settings window. Each matching window class is a thin layer over the one
// matching screen and names the handlers of its controls.
#include "ui/lazy_window.h"
#include "matching/match_screen.h"

class QSpinBox;

namespace matching {
const MatchKind &rentalMatch();      // a house for rent: its rent-seekers
const MatchKind &saleMatch();        // a house for sale: its buyers
const MatchKind &rentSeekerMatch();  // a rent-seeker: the houses for rent
const MatchKind &buyerMatch();       // a buyer: the houses for sale

// Gives the detail windows' matching button its way to the matching window
// of the record, found by its name (the start-up does so before any is made).
void installOpeners();

// The shared handlers of the four windows.
class MatchWindow : public MatchScreen {
    Q_OBJECT
public:
    MatchWindow(QWidget *owner, const MatchKind &kind);
    void button_xiangxiClick();
    void button_tuijianClick();
    void button_buheshiClick();
    void button_qingchuClick();
    void button_kanfangClick();
    void button_chengjiaoClick();
    void button_shuaxinClick();
    void button_shezhiClick();
    void button_cancelClick();
};
}

class Tform_chuzufang_peidui : public matching::MatchWindow {
    Q_OBJECT
public:
    explicit Tform_chuzufang_peidui(QWidget *owner = nullptr);
};
class TForm_chushoufang_peidui : public matching::MatchWindow {
    Q_OBJECT
public:
    explicit TForm_chushoufang_peidui(QWidget *owner = nullptr);
};
class TForm_qiouzuren_peidui : public matching::MatchWindow {
    Q_OBJECT
public:
    explicit TForm_qiouzuren_peidui(QWidget *owner = nullptr);
};
class TForm_qiougouren_peidui : public matching::MatchWindow {
    Q_OBJECT
public:
    explicit TForm_qiougouren_peidui(QWidget *owner = nullptr);
};

// The weights, the ticks a matching window opens with and the tolerances,
// stored in the record database.
class TForm_peidui_shezhi : public ScreenWindow {
    Q_OBJECT
public:
    explicit TForm_peidui_shezhi(QWidget *owner = nullptr);
    void FormShow();
    void button_baocunClick();
    void button_cancelClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::array<QSpinBox *, matching::AttributeCount> m_weights{};
    std::array<QCheckBox *, matching::AttributeCount> m_required{};
    QSpinBox *m_below, *m_above, *m_area, *m_floor;
    QCheckBox *m_neighbours;
};

extern LazyWindow<Tform_chuzufang_peidui> form_chuzufang_peidui;
extern LazyWindow<TForm_chushoufang_peidui> Form_chushoufang_peidui;
extern LazyWindow<TForm_qiouzuren_peidui> Form_qiouzuren_peidui;
extern LazyWindow<TForm_qiougouren_peidui> Form_qiougouren_peidui;
extern LazyWindow<TForm_peidui_shezhi> Form_peidui_shezhi;
