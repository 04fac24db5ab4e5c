/*
 * Builds the four matching windows and the settings window of matching. Each matching window is a
 * MatchWindow over one MatchKind, which ties the ranked side's query to the other side's query,
 * its detail window and the lookup that narrows it to one record; the constructor binds the named
 * buttons to MatchScreen's actions. The settings window reloads the stored Settings each time the
 * program shows it, and saving writes them through DM's connection before the open matching
 * windows are re-ranked.
 */
#include "matching/match_windows.h"
#include "data/register_selections.h"

#include "matching/store.h"
#include "platform/msgbox.h"
#include "registers/screens.h"
#include "ui/art.h"
#include "ui/style.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QSpinBox>

LazyWindow<Tform_chuzufang_peidui> form_chuzufang_peidui;
LazyWindow<TForm_chushoufang_peidui> Form_chushoufang_peidui;
LazyWindow<TForm_qiouzuren_peidui> Form_qiouzuren_peidui;
LazyWindow<TForm_qiougouren_peidui> Form_qiougouren_peidui;
LazyWindow<TForm_peidui_shezhi> Form_peidui_shezhi;

namespace matching {

namespace {
// One size shared by all four kinds.
const QSize MatchSize(790, 560);

// The braced list follows MatchKind's field order; the lookup is derived from the other side's
// query, so the counterpart can later be narrowed to one record by its key.
MatchKind kind(const char *name, const char *caption, const char *strip, Pair pair, Side side, Query *TDM::*query,
               Query *TDM::*other, const char *otherDetail, const char *noun, const char *otherNoun)
{
    return {QString::fromUtf8(name), QString::fromUtf8(caption), MatchSize, QString::fromUtf8(strip), pair, side, query,
            other, QString::fromUtf8(otherDetail), registers::recordLookup(other),
            QString::fromUtf8(noun), QString::fromUtf8(otherNoun)};
}

// The detail windows' button finds the matching window by its name.
void openMatches(QWidget *detail, const QString &window)
{
    // A missing window or one that is not a MatchScreen makes the cast yield null and the button
    // does nothing; passing the detail window lets the "no current record" box be owned by it.
    if (auto *w = qobject_cast<MatchScreen *>(FormWindow::find(window)))
        w->matchCurrentRecord(detail);
}
}

const MatchKind &rentalMatch()
{
    // Function-local static: MatchScreen keeps only a reference to its kind, so the kind must
    // outlive every window made from it. A house for rent ranks rent seekers, whose detail window
    // shows the chosen counterpart.
    static const MatchKind k = kind("form_chuzufang_peidui", "出租房配对客户", "strip_1", Pair::Rent, Side::Listing,
                                    &TDM::Query_chuzufang, &TDM::Query_qiouzuren, "Form_qiouzuren_xiangxi", "出租房", "求租人");
    return k;
}
const MatchKind &saleMatch()
{
    static const MatchKind k = kind("Form_chushoufang_peidui", "出售房配对客户", "strip_2", Pair::Sale, Side::Listing,
                                    &TDM::Query_chushoufang, &TDM::Query_qiougouren, "Form_qiougouren_xiangxi", "出售房", "求购人");
    return k;
}
const MatchKind &rentSeekerMatch()
{
    // The client side swaps the queries: the seeker is ranked against the houses for rent.
    static const MatchKind k = kind("Form_qiouzuren_peidui", "求租人配对房源", "strip_3", Pair::Rent, Side::Client,
                                    &TDM::Query_qiouzuren, &TDM::Query_chuzufang, "form_chuzufang_xiangxi", "求租人", "出租房");
    return k;
}
const MatchKind &buyerMatch()
{
    static const MatchKind k = kind("Form_qiougouren_peidui", "求购人配对房源", "strip_4", Pair::Sale, Side::Client,
                                    &TDM::Query_qiougouren, &TDM::Query_chushoufang, "Form_chushoufang_xiangxi", "求购人", "出售房");
    return k;
}

// Runs from every MatchWindow constructor, handing the same opener to the registers each time.
void installOpeners() { registers::setMatchOpener(openMatches); }

MatchWindow::MatchWindow(QWidget *owner, const MatchKind &kind) : MatchScreen(owner, kind)
{
    installOpeners();
    using T = MatchWindow;
    // Buttons are bound by object name; each handler below only forwards to the MatchScreen
    // action.
    onClick(QStringLiteral("button_xiangxi"), &T::button_xiangxiClick);
    onClick(QStringLiteral("button_tuijian"), &T::button_tuijianClick);
    onClick(QStringLiteral("button_buheshi"), &T::button_buheshiClick);
    onClick(QStringLiteral("button_qingchu"), &T::button_qingchuClick);
    onClick(QStringLiteral("button_kanfang"), &T::button_kanfangClick);
    onClick(QStringLiteral("button_chengjiao"), &T::button_chengjiaoClick);
    onClick(QStringLiteral("button_shuaxin"), &T::button_shuaxinClick);
    onClick(QStringLiteral("button_shezhi"), &T::button_shezhiClick);
    onClick(QStringLiteral("button_cancel"), &T::button_cancelClick);
}
void MatchWindow::button_xiangxiClick() { showCounterpart(); }
void MatchWindow::button_tuijianClick() { markOffered(); }
void MatchWindow::button_buheshiClick() { markDismissed(); }
void MatchWindow::button_qingchuClick() { clearMarks(); }
void MatchWindow::button_kanfangClick() { recordViewing(); }
void MatchWindow::button_chengjiaoClick() { makeDeal(); }
void MatchWindow::button_shuaxinClick() { refresh(); }
void MatchWindow::button_shezhiClick() { openSettings(); }
void MatchWindow::button_cancelClick() { closeWindow(); }
}

using namespace matching;

// The four window classes differ only in the kind they pass.
Tform_chuzufang_peidui::Tform_chuzufang_peidui(QWidget *owner) : MatchWindow(owner, rentalMatch()) {}
TForm_chushoufang_peidui::TForm_chushoufang_peidui(QWidget *owner) : MatchWindow(owner, saleMatch()) {}
TForm_qiouzuren_peidui::TForm_qiouzuren_peidui(QWidget *owner) : MatchWindow(owner, rentSeekerMatch()) {}
TForm_qiougouren_peidui::TForm_qiougouren_peidui(QWidget *owner) : MatchWindow(owner, buyerMatch()) {}

// --- settings -------------------------------------------------------------------------------

TForm_peidui_shezhi::TForm_peidui_shezhi(QWidget *owner)
    : ScreenWindow(owner, QStringLiteral("Form_peidui_shezhi"), QStringLiteral("配对设置"), QSize(520, 420),
                   [] {
                       // The lambda runs while the base's arguments are evaluated, so the art
                       // resources are initialised before ScreenWindow receives the image path.
                       initArtResources();
                       return QStringLiteral(":/art/strip_1.jpg");
                   }())
{
    // Controls start to the right of the image strip.
    const int left = StripWidth + 12;
    QGroupBox *weights = addGroup(QStringLiteral("GroupBox_quanzhong"), QStringLiteral("权重与默认筛选条件"),
                                  QRect(left, 8, 200, 330));
    // The titles come from the rent attributes; only the money attribute gets a joint title, as it
    // stands for rent in one pair and price in the other. Rows are 33 px apart, so attribute 3
    // sits at y = 24 + 99 = 123.
    const auto &attrs = attributes(Pair::Rent);
    for (int a = 0; a < AttributeCount; ++a) {
        const QString title = a == Money ? QStringLiteral("租金/价格") : attrs[a].title;
        addLabel(weights, QStringLiteral("Label_quanzhong_%1").arg(a), title + QStringLiteral("："),
                 QRect(6, 24 + a * 33, 66, 24));
        m_weights[a] = place(new QSpinBox, weights, QStringLiteral("SpinBox_quanzhong_%1").arg(a),
                             QRect(76, 24 + a * 33, 56, 24));
        // Weights are limited to 0..100.
        m_weights[a]->setRange(0, 100);
        m_required[a] = place(new QCheckBox(QStringLiteral("必须")), weights, QStringLiteral("CheckBox_bixu_%1").arg(a),
                              QRect(138, 24 + a * 33, 56, 24));
    }
    QGroupBox *tolerances = addGroup(QStringLiteral("GroupBox_rongcha"), QStringLiteral("相近的范围"),
                                     QRect(left + 210, 8, 520 - left - 220, 330));
    // Rows are 40 px apart; rows 0 to 3 take the spin boxes and row 4 (y = 184) is left for the
    // neighbours tick box.
    auto spin = [&](int row, const char *name, const char *caption, int max, const char *suffix) {
        addLabel(tolerances, QStringLiteral("Label_") + QString::fromLatin1(name), QString::fromUtf8(caption),
                 QRect(6, 24 + row * 40, 110, 24));
        auto *s = place(new QSpinBox, tolerances, QStringLiteral("SpinBox_") + QString::fromLatin1(name),
                        QRect(120, 24 + row * 40, 64, 24));
        s->setRange(0, max);
        s->setSuffix(QString::fromUtf8(suffix));
        return s;
    };
    m_below = spin(0, "xiafu", "金额低于期望：", 100, " %");
    // Money above the wish may go to 1000 %, while below it is capped at 100 %.
    m_above = spin(1, "shangfu", "金额高于期望：", 1000, " %");
    m_area = spin(2, "mianji", "面积相差档数：", 10, "");
    m_floor = spin(3, "louceng", "楼层相差档数：", 10, "");
    m_neighbours = place(new QCheckBox(QStringLiteral("相邻地域算相近")), tolerances, QStringLiteral("CheckBox_xianglin"),
                         QRect(20, 24 + 4 * 40, 160, 24));
    QGroupBox *group = addGroup(QStringLiteral("GroupBox1"), QStringLiteral("数据操作"), QRect(left, 346, 520 - left - 10, 64));
    addButton(group, QStringLiteral("button_baocun"), QStringLiteral("保存设置 &S"), QRect(40, 24, 120, 30));
    addButton(group, QStringLiteral("button_cancel"), QStringLiteral("关闭 &C"), QRect(200, 24, 120, 30));
    using T = TForm_peidui_shezhi;
    onClick(QStringLiteral("button_baocun"), &T::button_baocunClick);
    onClick(QStringLiteral("button_cancel"), &T::button_cancelClick);
}

void TForm_peidui_shezhi::showEvent(QShowEvent *e)
{
    ScreenWindow::showEvent(e);
    // Only shows the program asks for reload the stored values; a show the window system makes on
    // its own, such as a restore, keeps what is being edited.
    if (!e->spontaneous())
        runGuarded([this] { FormShow(); });
}

// Each showing starts from what is stored.
void TForm_peidui_shezhi::FormShow()
{
    // Unsaved edits are dropped: each such show overwrites every control with the stored values.
    const Settings s = loadSettings(*DM->ADOConnection1);
    for (int a = 0; a < AttributeCount; ++a) {
        m_weights[a]->setValue(s.weights[a]);
        m_required[a]->setChecked(s.required[a]);
    }
    m_below->setValue(s.moneyBelowPercent);
    m_above->setValue(s.moneyAbovePercent);
    m_area->setValue(s.areaSteps);
    m_floor->setValue(s.floorSteps);
    m_neighbours->setChecked(s.neighbouringDistricts);
}

void TForm_peidui_shezhi::button_baocunClick()
{
    // The saved settings are built solely from the controls, not merged with what was stored.
    Settings s;
    for (int a = 0; a < AttributeCount; ++a) {
        s.weights[a] = m_weights[a]->value();
        s.required[a] = m_required[a]->isChecked();
    }
    s.moneyBelowPercent = m_below->value();
    s.moneyAbovePercent = m_above->value();
    s.areaSteps = m_area->value();
    s.floorSteps = m_floor->value();
    s.neighbouringDistricts = m_neighbours->isChecked();
    saveSettings(*DM->ADOConnection1, s);
    notice(this, QStringLiteral("提示"), QStringLiteral("配对设置保存成功！"));
    // Called after saving, so the matching windows re-ranked here read the new stored settings.
    settingsChanged();
}

void TForm_peidui_shezhi::button_cancelClick() { close(); }
