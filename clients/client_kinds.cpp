/*
 * Builds the eight constant kind tables that the shared register screens read for rent-seekers and
 * buyers: one browse, registration, detail and search kind for each client kind. Each accessor
 * builds its table once in a function-local static and returns a reference to it, so every screen
 * of that kind reads the same table until program exit. The tables refer to one another only
 * through window and control name strings. For example, a browse kind names its registration,
 * detail and search windows. Those strings must therefore match the names in the other tables and
 * in client_windows.cpp exactly, case included. The helpers in the unnamed namespace build the
 * pieces both kinds share: the count caption, the layout and the two write plans.
 */
#include "clients/client_kinds.h"

#include "registers/build.h"
#include "registers/choices.h"

namespace client {
using namespace registers;

namespace {
using namespace choices;
using namespace build;

// "当前共有：" N "个求租人" M "个尚未获租".
QVector<CountPart> browseCount(const char *noun, const char *notYet)
{
    // The parts go in reading order: fixed text, the Count figure, the caller's noun, the Untaken
    // figure, then the caller's closing text. The two figures differ only by their CountRole, so
    // this order decides which number lands in Label2 and which in Label4. Swapping them swaps the
    // two counts on screen. The rent-seeker browse passes "个求租人" and "个尚未获租" as the two variable
    // texts.
    return {text("Label1", "当前共有：", 72), figure("Label2", CountRole::Count, 54), text("Label3", noun, 70),
            figure("Label4", CountRole::Untaken, 54), text("Label5", notYet, 84)};
}

// Three columns, low memos, the detail window's foot in one row: the client
// forms hold twice the inputs of a house's in about the same room.
const Layout ClientLayout{3, 44, 44, true};

// The client's own inputs, written in their order, 0 for the house he took
// after them, then his wishes.
QVector<WriteStep> registrationWrites(const QVector<Field> &inputs, const char *crossReference)
{
    // QVector's << with another vector appends all of its elements. The plan is therefore the Main
    // steps, then the single Zero step, then the Wishes steps. The Zero step names no control
    // because neither registration list has an input for the cross-reference column. The column
    // name the caller passes, such as 现租住房号 for rent-seekers, is the only place that column is
    // named.
    return inOrder(area(inputs, Area::Main)) << step(Write::Zero, "", crossReference)
                                            << inOrder(area(inputs, Area::Wishes));
}

// Every editable column in its order, each list as it shows (also
// empty), the date with its integer just before the remarks (the field
// order puts it there), and the house box showing "0" when emptied.
QVector<WriteStep> detailWrites(const QVector<Field> &fields, const char *houseBox)
{
    // The whole field list goes to inOrder, Key field first, so the steps come back in field order
    // before any step is adjusted.
    QVector<WriteStep> out = inOrder(fields, {}, {}, true);
    // Each step is taken by reference so the change lands in out itself. Matching is by exact
    // control name: every step whose control is houseBox is switched to BoxOrZero. A name that
    // matches nothing leaves the plan exactly as inOrder built it, so a misspelt houseBox fails
    // silently. With rentSeekerDetail, the step for DBEdit_zuzhufanghao is the one switched.
    for (WriteStep &s : out)
        if (s.control == QLatin1String(houseBox))
            s.write = Write::BoxOrZero;
    return out;
}
}

// --- browse -----------------------------------------------------------------------

const BrowseKind &rentSeekerBrowse()
{
    // This is a positional aggregate, so the values must follow BrowseKind's member order. Many
    // members are QStrings, so a string in the wrong slot still compiles. Form_add_qiouzuren,
    // Form_qiouzuren_xiangxi and Form_find_qiouzuren are the window names of the registration,
    // detail and search kinds below and of the global holders. DBEdit_xianzhufanghao, named after
    // form_chuzufang_xiangxi, is also the fourth edit in the list. That edit is bound to the same
    // 现租住房号 column that is given as the cross-reference column.
    static const BrowseKind k{
        QStringLiteral("Form_qiouzurenxinxi"), QStringLiteral("求租人信息"), QSize(612, 361), QStringLiteral("strip_3"),
        &TDM::Query_qiouzuren, &TDM::ds_qiouzuren, QStringLiteral("现租住房号"),
        wholeRegister(&TDM::Query_qiouzuren),
        &TDM::Query_chuzufang, recordLookup(&TDM::Query_chuzufang),
        QStringLiteral("form_chuzufang_xiangxi"), QStringLiteral("DBEdit_xianzhufanghao"),
        QStringLiteral("Form_add_qiouzuren"), QStringLiteral("Form_qiouzuren_xiangxi"),
        QStringLiteral("Form_find_qiouzuren"),
        QStringLiteral("Timer_qiouzuren"), 100,
        {edit("求租人号：", "DBEdit_qiouzurenhao", "求租人号"),
         edit("姓名：", "DBEdit_xingming", "姓名"),
         edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
         edit("现租住房号：", "DBEdit_xianzhufanghao", "现租住房号"),
         edit("身份证号：", "DBEdit_shenfenzheng", "身份证号")},
        true,
        columns({{"求租人号", 55}, {"姓名", 55}, {"身份证号", 55}, {"联系电话", 55}, {"现租住房号", 80}}),
        navigator("DBNavigator1", "刷新数据"),
        browseCount("个求租人", "个尚未获租"),
        QStringLiteral("数据操作"),
        button("button_add", "登记求租人 &D"),
        button("button_chankanxiangxi", "查看详细信息 &X"),
        button("button_chankanfangwu", "查看所租房信息 &V"),
        button("Button_find", "查询求租人信息 &F"),
        button("suiButton1", "全部显示 &A"),
        true};
    // The static outlives every caller, so screens may keep this reference.
    return k;
}

const BrowseKind &buyerBrowse()
{
    // This table mirrors the rent-seeker one with buyer names and columns. It names the timer
    // Timer_qiouzuren, as the rent-seeker table does, and TForm_qiougourenxinxi hooks its timer
    // handler under that same name, so the table and the constructor must change together. The
    // registration window name begins with a lower-case f, matching buyerRegistration and the
    // global form_add_qiougouren.
    static const BrowseKind k{
        QStringLiteral("Form_qiougourenxinxi"), QStringLiteral("求购人信息"), QSize(609, 356), QStringLiteral("strip_4"),
        &TDM::Query_qiougouren, &TDM::ds_qiougouren, QStringLiteral("现已购买的房号"),
        wholeRegister(&TDM::Query_qiougouren),
        &TDM::Query_chushoufang, recordLookup(&TDM::Query_chushoufang),
        QStringLiteral("Form_chushoufang_xiangxi"), QStringLiteral("DBEdit_goudefanghao"),
        QStringLiteral("form_add_qiougouren"), QStringLiteral("Form_qiougouren_xiangxi"),
        QStringLiteral("Form_find_qiougouren"),
        QStringLiteral("Timer_qiouzuren"), 100,
        {edit("求购人号：", "DBEdit_qiougourenhao", "求购人号"),
         edit("姓名：", "DBEdit_xingming", "姓名"),
         edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
         edit("现购得房号：", "DBEdit_goudefanghao", "现已购买的房号"),
         edit("身份证号：", "DBEdit_shenfenzhenghao", "身份证")},
        true,
        columns({{"求购人号", 55}, {"姓名", 50}, {"身份证", 60}, {"联系电话", 60}, {"现已购买的房号", 75}}),
        navigator("DBNavigator1", "刷新数据"),
        browseCount("个求购人", "个尚未购买"),
        QStringLiteral("数据操作"),
        button("button_add", "登记求购人 &D"),
        button("button_chankanxiangxi", "查看详细信息 &V"),
        button("button_chankanfangwu", "查看所购房信息 &C"),
        button("Button_find", "查询求购人信息 &F"),
        button("suiButton1", "全部显示 &A"),
        true};
    return k;
}

// --- registration -------------------------------------------------------------------

const RegistrationKind &rentSeekerRegistration()
{
    // This list is kept as its own static because k's initializer uses it twice: once stored as
    // the input list and once read by registrationWrites to build the plan. Static locals
    // initialize in order of declaration, so the list is complete when k is built. It has twelve
    // Main inputs and eleven wishes. None of them is for the 现租住房号 column, whose value comes only
    // from the Zero step. The rent-unit list has an empty caption.
    static const QVector<Field> inputs{
        edit("姓名：", "Edit_add_name", "姓名"),
        edit("年龄：", "edit_add_age", "年龄"),
        list("性别：", "ComboBox_add_sex", "性别", sexes()),
        edit("籍贯：", "edit_add_jiguan", "籍贯"),
        edit("身份证号：", "edit_add_shenfenzheng", "身份证号"),
        edit("已收中介费(元)：", "edit_add_yishouqu", "已收取中介费用(元)"),
        edit("工作：", "edit_add_gongzuo", "工作"),
        edit("联系电话：", "edit_add_lianxidianhua", "联系电话"),
        list("婚姻状况：", "ComboBox_hunyingzhuangkuang", "婚姻状况", maritalStates()),
        list("和租情况：", "ComboBox_add_shifouhezu", "合租情况", sharedRenting()),
        other(Input::Date, "登记时间：", "DateTimePicker_dengjishijian", "登记时间"),
        other(Input::Memo, "备注：", "memo_add_beizhu", "备注"),
        wish(list("期望房产地域：", "ComboBox_add_qiwang_fangchandiyu", "期望房产地域", districts())),
        wish(list("期望房产类别：", "ComboBox_add_qiwang_fangchanleibie", "期望房产类别", categories())),
        wish(list("期望房间套型：", "ComboBox_add_qiwang_fangjiantaoxing", "期望房间套型", layouts())),
        wish(list("期望房屋面积：", "ComboBox_add_qiwang_fangjianmianji", "期望房屋面积", areas())),
        wish(list("期望租金：", "ComboBox_qiwangzujing", "期望租金", rents())),
        wish(list("", "ComboBox_shijian", "期望租金单位", rentUnits())),
        wish(list("期望房间楼层：", "ComboBox_add_qiwang_fangjianlouceng", "期望房间楼层", floors())),
        wish(list("期望装修情况：", "ComboBox_add_qiwang_zhuangxiouqingkuang", "期望装修情况", decorations())),
        wish(list("期望房产权属：", "ComboBox_add_qiwang_fangchanquanshu", "期望房产权属", ownerships())),
        wish(edit("期望路段：", "edit_add_qiwang_luduan", "期望所处路段")),
        wish(other(Input::Memo, "备注：", "memo_add_qiwang_beizhu", "要求备注"))};
    // suiButton1 and suiButton2 are the names that TForm_add_qiouzuren hooks to submit and close.
    // Renaming either one here without changing that constructor breaks the click binding.
    static const RegistrationKind k{
        QStringLiteral("Form_add_qiouzuren"), QStringLiteral("新求租人登记表"), QSize(755, 448), QStringLiteral("strip_3"),
        &TDM::Query_qiouzuren, QStringLiteral("新求租人添加成功！"), inputs,
        registrationWrites(inputs, "现租住房号"), ClientLayout, QStringLiteral("该求租人期望的出租房情况："),
        QStringLiteral("数据操作"), button("suiButton1", "提交登记 &A"), button("suiButton2", "关闭 &C"), false, true};
    return k;
}

const RegistrationKind &buyerRegistration()
{
    // The buyer list has nine Main inputs and ten wishes, against the rent-seeker's twelve and
    // eleven. It offers a price list where the rent-seeker has a rent list and a unit list. Its
    // column names differ in places (身份证, 期望房产区域, 期望房间类型), so they cannot be copied from the
    // rent-seeker table.
    static const QVector<Field> inputs{
        edit("姓名：", "edit_name", "姓名"),
        edit("年龄：", "edit_age", "年龄"),
        list("性别：", "ComboBox_add_sex", "性别", sexes()),
        edit("籍贯：", "Edit_add_jiguan", "籍贯"),
        edit("身份证号：", "Edit_add_shenfenzheng", "身份证"),
        edit("已收取中介费(元)：", "Edit_add_shouquzhongjiefei", "收取中介费用(元)"),
        edit("联系电话：", "Edit_add_dianhua", "联系电话"),
        other(Input::Date, "登记时间：", "DateTimePicker_add_dengjishijian", "登记时间"),
        other(Input::Memo, "备注：", "Memo_add_beizhu", "备注"),
        wish(list("期望房产地域：", "ComboBox_add_qiwang_fangchandiyu", "期望房产区域", districts())),
        wish(list("期望房产类别：", "ComboBox_add_qiwang_fangchanleibie", "期望房产类别", categories())),
        wish(list("期望房间套型：", "ComboBox_add_qiwang_fangjiantaoxing", "期望房间类型", layouts())),
        wish(list("期望房屋面积：", "ComboBox_add_qiwang_fangjiamianji", "期望房屋面积", areas())),
        wish(list("期望价格(元)：", "ComboBox_qiwang_jiage", "期望出售价格", prices())),
        wish(list("期望房间楼层：", "ComboBox_add_qiwang_louceng", "期望房间楼层", floors())),
        wish(list("期望装修情况：", "ComboBox_add_qiwang_zhuangxiouqingkuang", "期望装修情况", decorations())),
        wish(list("期望房产权属：", "ComboBox_add_qiwang_fangchanquanshu", "期望房产权属", ownerships())),
        wish(edit("期望所处路段：", "edit_add_quwang_luduan", "期望所处路段")),
        wish(other(Input::Memo, "备注：", "memo_add_qiwang_beizhu", "要求备注"))};
    // The cross-reference column is 现已购买的房号, the same column that buyerBrowse shows and that
    // buyerDetail edits through DBEdit_goumaifanghao. The submit and close buttons are
    // button_add_tijiaoxiougai and BitBtn3, the names Tform_add_qiougouren hooks.
    static const RegistrationKind k{
        QStringLiteral("form_add_qiougouren"), QStringLiteral("求购人登记表"), QSize(750, 423), QStringLiteral("strip_4"),
        &TDM::Query_qiougouren, QStringLiteral("新求购人添加成功！"), inputs,
        registrationWrites(inputs, "现已购买的房号"), ClientLayout, QStringLiteral("该求购人期望的出售房情况："),
        QStringLiteral("数据操作"), button("button_add_tijiaoxiougai", "提交登记 &A"), button("BitBtn3", "关闭 &C"),
        false, true};
    return k;
}

// --- detail ---------------------------------------------------------------------------

const DetailKind &rentSeekerDetail()
{
    // In the order the controls unlock; the date stands before the remarks,
    // where a modification writes it.
    static const QVector<Field> fields{
        other(Input::Key, "求租人号：", "DBEdit_qiouzurenhao", "求租人号"),
        edit("姓名：", "DBEdit_xingming", "姓名"),
        edit("年龄：", "DBEdit_nianling", "年龄"),
        list("性别：", "DBComboBox_sex", "性别", sexes()),
        edit("籍贯：", "DBEdit_jiguan", "籍贯"),
        edit("身份证号：", "DBEdit_shengfengzheng", "身份证号"),
        edit("已收中介费(元)：", "DBEdit_zhongjiefeiyong", "已收取中介费用(元)"),
        edit("工作：", "DBEdit_gongzuo", "工作"),
        edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
        edit("现租住房号：", "DBEdit_zuzhufanghao", "现租住房号"),
        list("婚姻状况：", "DBComboBox_hunyingzhuangkuang", "婚姻状况", maritalStates()),
        list("和租情况：", "DBComboBox_hezuqingkuang", "合租情况", sharedRenting()),
        other(Input::Date, "登记时间：", "DBDateTimePicker_dengji", "登记时间"),
        other(Input::Memo, "备注：", "DBMemo_beizhu", "备注"),
        wish(list("期望房产地域：", "DBComboBox_qiwangdiyu", "期望房产地域", districts())),
        wish(list("期望房产类别：", "DBComboBox_qiwangleibie", "期望房产类别", categories())),
        wish(list("期望房间套型：", "DBComboBox_qiwangtaoxing", "期望房间套型", layouts())),
        wish(list("期望房屋面积：", "DBComboBox_qiwangmianji", "期望房屋面积", areas())),
        wish(list("期望租金：", "DBComboBox_qiwangzujing", "期望租金", rents())),
        wish(list("", "DBComboBox_qiwangdanwei", "期望租金单位", rentUnits())),
        wish(list("期望房间楼层：", "DBComboBox_qiwanglouceng", "期望房间楼层", floors())),
        wish(list("期望装修情况：", "DBComboBox_qiwangzhuangxiou", "期望装修情况", decorations())),
        wish(list("期望房产权属：", "DBComboBox9", "期望房产权属", ownerships())),
        wish(edit("期望路段：", "DBEdit_qiwangluduan", "期望所处路段")),
        wish(other(Input::Memo, "备注：", "DBMemo_qiwangbiezhu", "要求备注"))};
    // houseBox is DBEdit_zuzhufanghao, the control of this list's 现租住房号 field, which registration
    // lacks. Fields has fourteen Main entries, Key included, and eleven wishes. The four button
    // names are the ones TForm_qiouzuren_xiangxi hooks. The last two values pair button_peidui
    // with the window name Form_qiouzuren_peidui.
    static const DetailKind k{
        QStringLiteral("Form_qiouzuren_xiangxi"), QStringLiteral("求租人详细信息"), QSize(742, 490),
        QStringLiteral("strip_3"), &TDM::Query_qiouzuren, &TDM::ds_qiouzuren, fields,
        detailWrites(fields, "DBEdit_zuzhufanghao"), ClientLayout, QStringLiteral("该求租人期望的出租房情况："),
        navigator("DBNavigator1", "刷新记录"), QStringLiteral("数据操作"),
        button("suiButton1", "开始修改 &K"), button("button_tijiaoxiougai", "提交修改 &T"),
        button("suiButton3", "删除记录 &D"), button("suiButton4", "关闭 &C"), QStringLiteral("修改成功！"),
        button("button_peidui", "配对房源 &M"), QStringLiteral("Form_qiouzuren_peidui")};
    return k;
}

const DetailKind &buyerDetail()
{
    // This list has the same shape as the rent-seeker fields: the Key field first, the date just
    // before the remarks, then the wishes. It holds eleven Main entries and ten wishes. Its own
    // cross-reference edit, DBEdit_goumaifanghao, sits before the date.
    static const QVector<Field> fields{
        other(Input::Key, "求购人号：", "DBEdit_qiougourenhao", "求购人号"),
        edit("姓名：", "DBEdit_name", "姓名"),
        edit("年龄：", "DBEdit_age", "年龄"),
        list("性别：", "DBComboBox_sex", "性别", sexes()),
        edit("籍贯：", "DBEdit_jiguan", "籍贯"),
        edit("身份证号：", "DBEdit_shenfenzheng", "身份证"),
        edit("已收中介费(元)：", "DBEdit_zhongjiefei", "收取中介费用(元)"),
        edit("联系电话：", "DBEdit_lianxidianhua", "联系电话"),
        edit("已购买房号：", "DBEdit_goumaifanghao", "现已购买的房号"),
        other(Input::Date, "登记时间：", "DBDateTimePicker_dengjishijian", "登记时间"),
        other(Input::Memo, "备注：", "DBMemo_beizhu", "备注"),
        wish(list("期望房产地域：", "DBComboBox_qiwangdiyu", "期望房产区域", districts())),
        wish(list("期望房产类别：", "DBComboBox_qiwangfangchanleibie", "期望房产类别", categories())),
        wish(list("期望房间套型：", "DBComboBox_qiwangtaoxing", "期望房间类型", layouts())),
        wish(list("期望房屋面积：", "DBComboBox_qiwangmianji", "期望房屋面积", areas())),
        wish(list("期望价格：", "DBComboBox_qiwangjiage", "期望出售价格", prices())),
        wish(list("期望房间楼层：", "DBComboBox_qiwanglouceng", "期望房间楼层", floors())),
        wish(list("期望装修情况：", "DBComboBox_qiwangzhuangxiou", "期望装修情况", decorations())),
        wish(list("期望房产权属：", "DBComboBox_qiwangquanshu", "期望房产权属", ownerships())),
        wish(edit("期望所处路段：", "DBEdit_qiwangluduan", "期望所处路段")),
        wish(other(Input::Memo, "备注：", "DBMemo_qiwangbeizhu", "要求备注"))};
    // The button names differ from the rent-seeker detail, apart from button_tijiaoxiougai.
    // TForm_qiougouren_xiangxi hooks exactly these four, so a rename must happen in both places.
    static const DetailKind k{
        QStringLiteral("Form_qiougouren_xiangxi"), QStringLiteral("求购人详细资料"), QSize(748, 456),
        QStringLiteral("strip_4"), &TDM::Query_qiougouren, &TDM::ds_qiougouren, fields,
        detailWrites(fields, "DBEdit_goumaifanghao"), ClientLayout, QStringLiteral("该求购人期望的出售房情况："),
        navigator("DBNavigator1", "刷新记录"), QStringLiteral("数据操作"),
        button("button_xiougai", "开始修改 &K"), button("button_tijiaoxiougai", "提交修改 &T"),
        button("button_delete", "删除记录 &D"), button("button_cancel", "关闭 &C"), QStringLiteral("修改成功！"),
        button("button_peidui", "配对房源 &M"), QStringLiteral("Form_qiougouren_peidui")};
    return k;
}

// --- search -----------------------------------------------------------------------------

const SearchKind &rentSeekerSearch()
{
    // The assembled SearchKind goes through withSearch, and its result initializes the static
    // once. Each criterion carries a short fourth key after its column, and no two keys in the
    // list repeat. The house number is the one criterion built with numberCriterion rather than
    // edit or list. There are ten criteria in all.
    static const SearchKind k = withSearch(SearchKind{
        QStringLiteral("Form_find_qiouzuren"), QStringLiteral("求租人信息查询系统"), QSize(676, 385),
        QStringLiteral("strip_3"), &TDM::Query_qiouzuren, &TDM::ds_qiouzuren,
        Selection(),
        {edit("姓名：", "Edit_name", "姓名", "name"),
         list("性别：", "ComboBox_sex", "性别", sexes(), "sex"),
         edit("年龄：", "Edit_age", "年龄", "age"),
         edit("籍贯：", "Edit_jiguan", "籍贯", "jiguan"),
         edit("身份证号：", "Edit_shenfenzheng", "身份证号", "shenfenzheng"),
         list("和租情况：", "ComboBox_hezuqingkuang", "合租情况", sharedRenting(), "hezu"),
         list("婚姻状况：", "ComboBox2", "婚姻状况", maritalStates(), "hunying"),
         edit("联系电话：", "Edit_lianxidianhua", "联系电话", "dianhua"),
         edit("工作：", "Edit_gongzuo", "工作", "gongzuo"),
         numberCriterion("现租住房号：", "Edit_fanghao", "现租住房号", "fanghao")},
        3, searchCount("Label_qiouzurencount"),
        [] {
            // The immediately invoked lambda lets a static const table take a column list that was
            // changed after columns() returned. c.last() needs a non-empty list; six columns are
            // given here, the last being 现租住房号.
            QVector<GridColumn> c = columns({{"姓名", 60}, {"性别", 40}, {"身份证号", 60}, {"已收取中介费用(元)", 100},
                                             {"联系电话", 60}, {"现租住房号", 65}});
            c.last().alignment = Qt::AlignLeft;
            return c;
        }(),
        navigator("DBNavigator2", nullptr, false), QStringLiteral("数据操作"),
        button("button_start", "开始查找 &K"), button("button_chankan", "查看详细资料 &V"),
        button("button_delete", "删除该记录 &D"), button("button_cancel", "关闭 &C"),
        QStringLiteral("Form_qiouzuren_xiangxi"), {QStringLiteral("StaticText1"), QStringLiteral("StaticText2")}, true});
    return k;
}

const SearchKind &buyerSearch()
{
    // This kind has six criteria against the rent-seeker's ten, and none for the house number. It
    // uses DBNavigator1 with a caption, where the rent-seeker search passes DBNavigator2, no
    // caption and false. The detail window named near the end must stay Form_qiougouren_xiangxi to
    // match buyerDetail.
    static const SearchKind k = withSearch(SearchKind{
        QStringLiteral("Form_find_qiougouren"), QStringLiteral("求购人查询系统"), QSize(695, 345),
        QStringLiteral("strip_4"), &TDM::Query_qiougouren, &TDM::ds_qiougouren,
        Selection(),
        {edit("姓名：", "Edit_name", "姓名", "name"),
         list("性别：", "ComboBox_sex", "性别", sexes(), "sex"),
         edit("年龄：", "Edit_age", "年龄", "age"),
         edit("籍贯：", "Edit_jiguan", "籍贯", "jiguan"),
         edit("身份证号：", "Edit_shenfenzheng", "身份证", "shenfenzheng"),
         edit("联系电话：", "Edit_lianxidianhua", "联系电话", "dianhua")},
        3, searchCount("Label17"),
        // The grid is narrower than its columns: the house number stands at
        // the left of its cut column, where it shows (0 as in the browse
        // grid), rather than at the hidden right.
        [] {
            QVector<GridColumn> c = columns({{"求购人号", 64}, {"姓名", 65}, {"性别", 40}, {"身份证", 66}, {"联系电话", 66},
                                             {"现已购买的房号", 117}});
            c.last().alignment = Qt::AlignLeft;
            return c;
        }(),
        navigator("DBNavigator1", "刷新记录"), QStringLiteral("数据操作"),
        button("button_start", "开始查找 &K"), button("button_view", "查看详细信息 &X"),
        button("button_delete", "删除该记录 &D"), button("button_cancel", "关闭 &C"),
        QStringLiteral("Form_qiougouren_xiangxi"), {QStringLiteral("StaticText3"), QStringLiteral("StaticText4")}, true});
    return k;
}
}
