/*
 * Defines the eight kind tables the listing screens are built from: for rentals and for sales, one
 * each for the browse, registration, detail and search windows. Each function builds its table
 * once, as a function-local static on first call, and returns a reference that stays valid for the
 * rest of the run. The tables are aggregates filled by position, so every value must stay at its
 * place in the kind's declaration. The four tables of one listing name the same query and data
 * source members of TDM, so that listing's screens all work through the same query.
 */
#include "listings/listing_kinds.h"
#include "registers/build.h"
#include "registers/choices.h"

namespace listing {
using namespace registers;

namespace {
using namespace choices;
using namespace build;

// Only the refresh hint text varies between navigators. The name is always "DBNavigator1", the
// same name the screens give the navigator they place and the detail screen looks up in setMode.
// The search kinds pass nullptr here, and their screens show no Refresh button.
Navigator navigator(const char *refresh) { return build::navigator("DBNavigator1", refresh); }

// The browse count line of a house: "当前共有：" N "个出租房" M "个空闲".
QVector<CountPart> browseCount(const char *countLabel, const char *noun, const char *untakenLabel)
{
    // Five parts laid end to end, 72 + 54 + 70 + 54 + 60 = 310 pixels wide. BrowseScreen's count
    // line hard-codes these same label names and widths, so the two must be kept alike.
    return {text("Label_gongyou", "当前共有：", 72), figure(countLabel, CountRole::Count, 54),
            text("Label_danwei", noun, 70), figure(untakenLabel, CountRole::Untaken, 54),
            text("Label_kongxianwenzi", "个空闲", 60)};
}

// Two columns; tall memos; the detail window's navigator over its buttons.
const Layout RegistrationLayout{2, 112, 0, false};
// The second value matches the memo height each screen passes to arrange: 112 pixels (four rows of
// 32) on the registration window and 84 (three rows) on the detail window.
const Layout DetailLayout{2, 84, 0, false};
}

// --- browse -----------------------------------------------------------------------

const BrowseKind &rentalBrowse()
{
    // The five record boxes become the browse screen's read-only boxes, placed left, right, left,
    // right, left under the grid. "Timer_chuzufang" and 10 are the count timer's name and its
    // interval in milliseconds. The five buttons are, in order, the four of the operations group
    // and the view-all button under the navigator.
    static const BrowseKind k{
        QStringLiteral("form_chuzufang"), QStringLiteral("出租房信息"), QSize(640, 400), QStringLiteral("strip_1"),
        &TDM::Query_chuzufang, &TDM::ds_chuzufang, QStringLiteral("获租人"),
        wholeRegister(&TDM::Query_chuzufang),
        &TDM::Query_qiouzuren, recordLookup(&TDM::Query_qiouzuren),
        QStringLiteral("Form_qiouzuren_xiangxi"), QStringLiteral("DBEdit_huozuren"),
        QStringLiteral("form_add_chuzufang"), QStringLiteral("form_chuzufang_xiangxi"),
        QStringLiteral("form_find_chuzufang"),
        QStringLiteral("Timer_chuzufang"), 10,
        {edit("出租房号：", "DBEdit_chuzufanghao", "出租房号"),
         edit("所处路段：", "DBEdit_suozailuduan", "所处路段"),
         edit("联系人：", "DBEdit_lianxiren", "联系人"),
         edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
         edit("获租人号：", "DBEdit_huozuren", "获租人")},
        false,
        columns({{"出租房号", 60}, {"所处路段", 60}, {"联系人", 60}, {"联系电话", 60}, {"获租人", 60}}),
        navigator("刷新数据"),
        browseCount("Label2", "个出租房", "Label4"),
        QStringLiteral("数据操作"),
        button("button_dengji", "登记新出租房 &D"),
        button("button_chuzufang_xiangxi", "查看详细资料 &V"),
        button("button_huozurenxingxi", "查看获租人信息 &H"),
        button("Button_chaxun", "查询房屋信息 &F"),
        button("suiButton1", "全部显示 &A"),
        false};
    return k;
}

// This differs from the rental table beyond its names. The key column is spelt "出购房号" in the boxes
// and grid while its caption reads "出售房号". "suiButton1" is the registration button here, whereas
// the rental table gives that name to its view-all button. The count timer is named "Timer" and
// ticks every 100 ms, and the refresh hint is "刷新记录".
const BrowseKind &saleBrowse()
{
    // The grid's widths sum to 305 pixels (55 + 80 + 55 + 55 + 60), against the rental grid's 300.
    static const BrowseKind k{
        QStringLiteral("Form_chugoufangxinxi"), QStringLiteral("出售房信息"), QSize(640, 400), QStringLiteral("strip_2"),
        &TDM::Query_chushoufang, &TDM::ds_chushoufang, QStringLiteral("购买人"),
        wholeRegister(&TDM::Query_chushoufang),
        &TDM::Query_qiougouren, recordLookup(&TDM::Query_qiougouren),
        QStringLiteral("Form_qiougouren_xiangxi"), QStringLiteral("DBEdit_goumairen"),
        QStringLiteral("Form_add_chushoufang"), QStringLiteral("Form_chushoufang_xiangxi"),
        QStringLiteral("Form_find_chushoufang"),
        QStringLiteral("Timer"), 100,
        {edit("出售房号：", "DBEdit_chushoufanghao", "出购房号"),
         edit("所在路段：", "DBEdit_suozailuduan", "所处路段"),
         edit("联系人：", "DBEdit_lianxiren", "联系人"),
         edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
         edit("购买人：", "DBEdit_goumairen", "购买人")},
        false,
        columns({{"出购房号", 55}, {"所处路段", 80}, {"联系人", 55}, {"联系电话", 55}, {"购买人", 60}}),
        navigator("刷新记录"),
        browseCount("labe_chushoufang", "个出售房", "Label_kongxian"),
        QStringLiteral("数据操作"),
        button("suiButton1", "登记新出售房 &D"),
        button("button_chuzufang_xiangxi", "查看详细资料 &V"),
        button("button_huozurenxingxi", "查看购买人信息 &H"),
        button("Button_chaxun", "查询房屋信息 &F"),
        button("button_view_all", "全部显示 &A"),
        false};
    return k;
}

// --- registration -------------------------------------------------------------------

const RegistrationKind &rentalRegistration()
{
    // The order here is both the screen's layout order and the order inOrder follows. The rent
    // unit list has no caption, so arrange puts it inside the rent list's cell, to its right,
    // without a slot of its own. The 14 inputs therefore use 12 cells in six rows of two, with the
    // memo on the seventh row. On screen each list gets a blank first item and starts unpicked, so
    // an untouched list reads as empty.
    static const QVector<Field> inputs{
        list("房产地域：", "ComboBox_add_fangchandiyu", "房产地域", districts()),
        list("房产类别：", "ComboBox_add_fangchanleibie", "房产类别", categories()),
        list("房间套型：", "ComboBox_add_fangjiantaoxing", "房间套型", layouts()),
        edit("所处路段：", "Edit_add_jutiluduan", "所处路段"),
        list("房间面积(m2)：", "ComboBox_add_fangwumianjie", "房间面积", areas()),
        list("房间楼层：", "ComboBox_add_fangjianlouceng", "房间楼层", floors()),
        list("租金：", "ComboBox1_zujing", "租金", rents()),
        list("", "ComboBox_add_zujing_shijian", "租金单位", rentUnits()),
        list("装修情况：", "ComboBox_add_zhuangxiouqingkuang", "装修情况", decorations()),
        list("房产权属：", "ComboBox_add_fangchanquanshu", "房产权属", ownerships()),
        edit("联系人：", "Edit_add_lianxiren", "联系人"),
        edit("联系电话：", "Edit_add_lianxidianhua", "联系电话"),
        other(Input::Date, "登记日期：", "DateTimePicker_add_dengjiriqi", "登记日期"),
        other(Input::Memo, "备注：", "Memo_add_beizhu", "备注")};
    // The inputs in their order (the rent unit also when empty), then the
    // date with its integer and 0 for the tenant.
    static const RegistrationKind k{
        QStringLiteral("form_add_chuzufang"), QStringLiteral("新出租房登记表"), QSize(660, 420), QStringLiteral("strip_1"),
        &TDM::Query_chuzufang, QStringLiteral("新出租房添加成功！"), inputs,
        inOrder(inputs, {QStringLiteral("DateTimePicker_add_dengjiriqi")}, {QStringLiteral("ComboBox_add_zujing_shijian")})
            << step(Write::DateAndInteger, "DateTimePicker_add_dengjiriqi", "登记日期")
            << step(Write::Zero, "", "获租人"),
        RegistrationLayout, QString(), QStringLiteral("数据操作"), button("button_tijiaodengji", "提交登记 &A"),
        button("button_cancel", "关闭 &C"), true};
    return k;
}

// Every input has a caption, so each of the 13 inputs except the memo takes a cell of its own,
// again six rows. Only the date is passed to inOrder, so this plan has no counterpart of the
// rental's rent-unit exception.
const RegistrationKind &saleRegistration()
{
    // The memo is named "memo_add_beizhu" here and "Memo_add_beizhu" for rentals. The registration
    // screen reaches each input through its field, so a name only has to agree within this table.
    static const QVector<Field> inputs{
        list("房产地域：", "ComboBox_add_fangchandiyu", "房产地域", districts()),
        list("房产类别：", "ComboBox_add_fangchanleixing", "房产类别", categories()),
        list("房间套型：", "ComboBox_add_fangjianleixing", "房间套型", layouts()),
        edit("所处路段：", "Edit_add_luduan", "所处路段"),
        list("房间面积：", "ComboBox_add_fangjianmianji", "房间面积", areas()),
        list("出售价格(元)：", "ComboBox1", "出售价格", prices()),
        list("房间楼层：", "ComboBox_add_fangjianlouceng", "房间楼层", floors()),
        list("装修情况：", "ComboBox_add_zhuangxiouqingkuang", "装修情况", decorations()),
        list("房产权属：", "ComboBox_add_fangchanquanshu", "房产权属", ownerships()),
        edit("联系人：", "Edit_add_lianxiren", "联系人"),
        edit("联系电话：", "Edit_add_lianxidianhua", "联系电话"),
        other(Input::Date, "登记日期：", "DateTimePicker_add_dengjiriqi", "登记日期"),
        other(Input::Memo, "备注：", "memo_add_beizhu", "备注")};
    // Compared with the rental table, the group caption ends in a colon, the submit caption has
    // two spaces before its shortcut, and the closing flag is false.
    static const RegistrationKind k{
        QStringLiteral("Form_add_chushoufang"), QStringLiteral("登记新出售房"), QSize(660, 420), QStringLiteral("strip_2"),
        &TDM::Query_chushoufang, QStringLiteral("新出售房添加成功！"), inputs,
        inOrder(inputs, {QStringLiteral("DateTimePicker_add_dengjiriqi")}) << step(Write::DateAndInteger, "DateTimePicker_add_dengjiriqi", "登记日期")
                                << step(Write::Zero, "", "购买人"),
        RegistrationLayout, QString(), QStringLiteral("数据操作："), button("button_tijiaodengji", "提交登记  &A"),
        button("button_cancel", "关闭 &C"), false};
    return k;
}

// --- detail ---------------------------------------------------------------------------

const DetailKind &rentalDetail()
{
    // The key box comes first and is the only Key field; the detail screen keeps it read-only in
    // both modes and never writes it. "DBEdit_huozuren" shows "获租人", which submitModification
    // skips in its loop and handles after the remarks. As on the registration form, the
    // caption-less rent unit shares the rent cell. That gives 14 cells in seven rows before the
    // memo.
    static const QVector<Field> fields{
        other(Input::Key, "出租房号：", "dbedit_fanghao", "出租房号"),
        list("房产地域：", "dbComboBox_diyu", "房产地域", districts()),
        list("房产类别：", "dbComboBox_leibie", "房产类别", categories()),
        list("房间套型：", "dbDBComboBox_fangjiantaoxing", "房间套型", layouts()),
        edit("所处路段：", "dbEdit_luduan", "所处路段"),
        list("房屋面积(m2)：", "dbComboBox_mianji", "房间面积", areas()),
        list("房间楼层：", "dbComboBox_louceng", "房间楼层", floors()),
        list("租金：", "DBComboBox_zujing", "租金", rents()),
        list("", "DBComboBox_zujingdanwei", "租金单位", rentUnits()),
        list("装修情况：", "dbComboBox_zhuangxiou", "装修情况", decorations()),
        list("房产权属：", "dbComboBox_chanquan", "房产权属", ownerships()),
        edit("获租人号：", "DBEdit_huozuren", "获租人"),
        other(Input::Date, "登记日期：", "DBDateTimePicker_dengji", "登记日期"),
        edit("联系人：", "dbEdit_lianxiren", "联系人"),
        edit("联系电话：", "dbedit_call", "联系电话"),
        other(Input::Memo, "备注：", "DBMemo_beizhu", "备注")};
    // The lists (chosen ones, and the rent unit) and edits in their order,
    // then the date with its integer, the remarks, and 0 for an emptied
    // tenant box (a number typed there is written by the bound box).
    static const DetailKind k{
        QStringLiteral("form_chuzufang_xiangxi"), QStringLiteral("出租房详细资料"), QSize(680, 450),
        QStringLiteral("strip_1"), &TDM::Query_chuzufang, &TDM::ds_chuzufang, fields,
        inOrder(fields, {QStringLiteral("DBEdit_huozuren"), QStringLiteral("DBMemo_beizhu"), QStringLiteral("DBDateTimePicker_dengji")},
                {QStringLiteral("DBComboBox_zujingdanwei")})
            << step(Write::DateAndInteger, "DBDateTimePicker_dengji", "登记日期")
            << step(Write::Text, "DBMemo_beizhu", "备注") << step(Write::ZeroIfBoxEmpty, "DBEdit_huozuren", "获租人"),
        DetailLayout, QString(), navigator("刷新数据"), QStringLiteral("数据操作"),
        button("button_xiougai", "开始修改 &K"), button("button_tijiao", "提交修改 &T"),
        button("button_Delete", "删除记录  &D"), button("button_cancel", "关闭 &C"), QStringLiteral("修改成功！"),
        button("button_peidui", "配对客户 &M"), QStringLiteral("form_chuzufang_peidui")};
    return k;
}

// The fourth argument of inOrder is true only here. The last two plan steps come in the opposite
// order to the rental's, buyer box before remarks. submitModification has the same two orders: box
// then remarks in its crossReferenceFromBox branch, and remarks then zero otherwise.
const DetailKind &saleDetail()
{
    // Fifteen fields, all captioned: 14 cells in seven rows, then the memo. The memo is named
    // "DBMemo_beizhu", as in the rental table, because submitModification reads the remarks from a
    // control of exactly that name.
    static const QVector<Field> fields{
        other(Input::Key, "出售房号：", "DBEdit_chushoufanghao", "出购房号"),
        list("房产地域：", "DBComboBox_fangchandiyu", "房产地域", districts()),
        list("房产类别：", "DBComboBox_fangchanleibie", "房产类别", categories()),
        list("房间套型：", "DBComboBox_fangjiantaoxing", "房间套型", layouts()),
        edit("所处路段：", "DBEdit_suochuluduan", "所处路段"),
        list("房间面积：", "DBComboBox_fangwumianji", "房间面积", areas()),
        list("出售价格(元)：", "DBComboBox_chushoujiage", "出售价格", prices()),
        list("房间楼层：", "DBComboBox_fangjianlouceng", "房间楼层", floors()),
        list("装修情况：", "DBComboBox_zhuangxiouqingkuang", "装修情况", decorations()),
        list("房产权属：", "DBComboBox_fangchanquanshu", "房产权属", ownerships()),
        edit("购买人：", "DBEdit_goumairen", "购买人"),
        other(Input::Date, "登记日期：", "DBDateTimePicker_dengji", "登记日期"),
        edit("联系人：", "DBEdit_lianxiren", "联系人"),
        edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
        other(Input::Memo, "备注：", "DBMemo_beizhu", "备注")};
    // Every list and edit in their order, then the date with its integer,
    // the buyer box (an empty one shows "0" first) and the remarks.
    static const DetailKind k{
        QStringLiteral("Form_chushoufang_xiangxi"), QStringLiteral("出售房详细资料"), QSize(680, 450),
        QStringLiteral("strip_2"), &TDM::Query_chushoufang, &TDM::ds_chushoufang, fields,
        inOrder(fields, {QStringLiteral("DBEdit_goumairen"), QStringLiteral("DBMemo_beizhu"), QStringLiteral("DBDateTimePicker_dengji")}, {}, true)
            << step(Write::DateAndInteger, "DBDateTimePicker_dengji", "登记日期")
            << step(Write::BoxOrZero, "DBEdit_goumairen", "购买人") << step(Write::Text, "DBMemo_beizhu", "备注"),
        DetailLayout, QString(), navigator("刷新记录"), QStringLiteral("数据操作"),
        button("button_xiougai", "开始修改 &K"), button("button_tijiaoxiougai", "提交修改 &T"),
        button("button_shanchu", "删除记录 &D"), button("button_cancel", "关闭 &C"), QStringLiteral("修改成功！"),
        button("button_peidui", "配对客户 &M"), QStringLiteral("Form_chushoufang_peidui")};
    return k;
}

// --- search -----------------------------------------------------------------------------

const SearchKind &rentalSearch()
{
    // The last string of each criterion is the parameter name SearchScreen::search binds, with the
    // box's text between two '%' signs, so an untouched box binds "%%". The kind is built with an
    // empty Selection() and passed through withSearch, and what withSearch returns is the kind
    // stored. Exactly two hint names are given, and the screen reads both. The caption-less rent
    // unit shares the rent cell, so the 12 criteria fill 11 cells.
    static const SearchKind k = withSearch(SearchKind{
        QStringLiteral("form_find_chuzufang"), QStringLiteral("出租房信息查询系统"), QSize(680, 470),
        QStringLiteral("strip_1"), &TDM::Query_chuzufang, &TDM::ds_chuzufang,
        Selection(),
        {list("房产地域：", "ComboBox_diyu", "房产地域", districts(), "diyu"),
         list("房产类别：", "ComboBox_leibie", "房产类别", categories(), "leibie"),
         edit("所在路段：", "Edit_luduan", "所处路段", "luduan"),
         list("房屋面积(m2)：", "ComboBox_mianji", "房间面积", areas(), "mianji"),
         list("房间楼层：", "ComboBox_louceng", "房间楼层", floors(), "louceng"),
         list("房产权属：", "ComboBox_quanshu", "房产权属", ownerships(), "quanshu"),
         edit("联系人：", "Edit_lianxiren", "联系人", "lianxiren"),
         edit("联系电话：", "Edit_lianxidianhua", "联系电话", "lianxidianhua"),
         list("装修情况：", "ComboBox_zhuangxiouqingkuang", "装修情况", decorations(), "zhuangxiou"),
         list("房间套型：", "ComboBox_taoxing", "房间套型", layouts(), "taoxing"),
         list("租金：", "ComboBox_zujing", "租金", rents(), "zujin"),
         list("", "ComboBox_danwei", "租金单位", rentUnits(), "danwei")},
        2,
        searchCount("Label12"),
        columns({{"出租房号", 52}, {"所处路段", 100}, {"联系人", 80}, {"联系电话", 80}, {"获租人", 50}}),
        navigator(nullptr), QStringLiteral("查询操作"),
        button("Button_start", "开始查找 &K"), button("button_view", "该房详细信息 &X"),
        button("button_delete", "删除该记录 &D"), button("button_cancel", "关闭 &C"),
        QStringLiteral("form_chuzufang_xiangxi"), {QStringLiteral("StaticText3"), QStringLiteral("StaticText4")}, true});
    return k;
}

// Eleven criteria, all captioned, fill 11 cells in six rows, the same height as the rental form.
// The grid shows four columns and no house number. The close button is "button_close", where every
// other listing screen uses "button_cancel".
const SearchKind &saleSearch()
{
    static const SearchKind k = withSearch(SearchKind{
        QStringLiteral("Form_find_chushoufang"), QStringLiteral("出售房查询系统"), QSize(680, 470),
        QStringLiteral("strip_2"), &TDM::Query_chushoufang, &TDM::ds_chushoufang,
        Selection(),
        {list("房产地域：", "ComboBox_fangchandiyu", "房产地域", districts(), "diyu"),
         list("房产类别：", "ComboBox_leibie", "房产类别", categories(), "leibie"),
         edit("所处路段：", "Edit_suochuluduan", "所处路段", "luduan"),
         list("房间面积：", "ComboBox_fangjianmianji", "房间面积", areas(), "mianji"),
         list("房间楼层：", "ComboBox_louceng", "房间楼层", floors(), "louceng"),
         list("房产权属：", "ComboBox_fangchanquanshu", "房产权属", ownerships(), "quanshu"),
         edit("联系人：", "Edit_lianxiren", "联系人", "lianxiren"),
         edit("联系电话：", "Edit_lianxidianhua", "联系电话", "lianxidianhua"),
         list("装修情况：", "ComboBox_zhuangxiouqingkuang", "装修情况", decorations(), "zhuangxiou"),
         list("房间套型：", "ComboBox_fangjiantaoxing", "房间套型", layouts(), "taoxing"),
         list("出售价格(元)：", "ComboBox_chushoujiage", "出售价格", prices(), "jiage")},
        2,
        searchCount("Label_chushoufangcount"),
        columns({{"出售价格", 80}, {"联系人", 60}, {"联系电话", 60}, {"购买人", 60}}),
        navigator(nullptr), QStringLiteral("查询操作"),
        button("Button_start", "开始查找 &K"), button("button_view", "该房详细信息 &X"),
        button("button_delete", "删除记录 &D"), button("button_close", "关闭 &C"),
        QStringLiteral("Form_chushoufang_xiangxi"), {QStringLiteral("Label12"), QStringLiteral("Label15")}, false});
    return k;
}
}
