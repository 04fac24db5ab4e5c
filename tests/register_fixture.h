/*
 * Holds the expected shape of the four register kinds as a table built once on first use, with
 * lookups by id, by side and by column, and a check of one control's focus colour. RegisterFixture
 * is made for each test function. It creates the workspace's data module, sets the user role and
 * builds the four windows of every built kind, owning them until it is destroyed; tests then find
 * windows by the object names in the rows. Its helpers seed records with INSERTs straight into a
 * kind's table and read counts, cells, types and the last key back with SQL, so tests can check
 * what the screens wrote without going through them.
 */
#pragma once
// The registers the screen tests run over, as one table: a row per kind of
// register (houses for rent, houses for sale, rent-seekers, buyers) with the
// names of its windows and controls, its table and columns, and the texts
// its screens show and write, as the screens are meant to be. The tests
// look every kind-specific name up here, and the data-driven tests take
// their rows from it, so a new kind of register is a new row. Where two
// kinds differ in shape (a count line's labels, a date column, a navigator's
// name, which lists a modification writes) the difference is a value here.
//
// The table is written by hand and is never read from the screens' own
// kind tables: a test that took its names from the code under test would
// only restate it.
#include "clients/client_windows.h"
#include "listings/listing_windows.h"
#include "platform/session.h"
#include "tests/support/harness.h"
#include "tests/support/ui_driver.h"

#include <QAbstractItemView>
#include <QDate>
#include <QLabel>

#include <memory>
#include <vector>

// Which side of the agency a register belongs to: the houses, or the
// people who want one. Each side's lookup shows a window of the other.
enum class Side { Listing, Client };

// How a registration writes a list: only when something is chosen, or
// always (an empty choice then gives the empty text).
enum class Written { IfChosen, Always };

// A list of a registration form, the column it feeds, how it is written,
// and the item the tests pick in it.
struct ListInput {
    QString control, column, item;
    // Defaults to IfChosen. Among the rows, only the rental row's rent-unit list is marked Always.
    Written written = Written::IfChosen;
};

// An edit or memo of a registration form, its column and the text the
// tests type into it.
struct TextInput {
    QString control, column, text;
};

// A criterion of a search window: its control, the column it searches and
// its parameter.
struct Criterion {
    QString control, column, parameter;
};

// A control bound to one column, as the detail windows have them.
struct Bound {
    QString control, column;
};

// A column whose stored value is not among the detail list's items, that
// value, and the list that shows it.
struct Foreign {
    // In the rows this is a unit or price text outside the list's items: 元/一年 for the rent units
    // and 面议 for the sale prices.
    QString column, value, control;
};

// The buttons of one group box (or of the window itself when the group's
// title is empty), each as name=caption.
struct ButtonGroup {
    // An empty title stands for buttons placed on the window itself, as the browse windows'
    // show-all button is.
    QString title;
    // Each entry is name=caption, with the caption's & accelerator and spacing exactly as the
    // screen shows them.
    QStringList buttons;
};

// Where a screen's captions stand: left of their boxes on the same line, or
// above them.
enum class Placement { Beside, Above };

using WindowMaker = FormWindow *(*)();

// One register kind's expected names and texts. Each QString is compared as written, so a changed
// caption or object name on a screen must be changed here too.
struct RegisterKind {
    const char *id;   // the row's name in data-driven tests
    // Listing kinds look up clients and client kinds look up listings. builtKinds(Side) and
    // addKindRows(Side) filter on this.
    Side side;
    // True once the four windows of the kind are built; the tests run only
    // on such rows.
    bool built;

    // The four windows, their makers and their captions.
    QString browse, registration, detail, search;
    // Plain function pointers to make<W>, each returning a new window its caller owns. The fixture
    // keeps them in unique_ptrs.
    WindowMaker makeBrowse, makeRegistration, makeDetail, makeSearch;
    // The window titles, compared as written. Even the word order differs between rows, as in
    // 新出租房登记表 and 登记新出售房.
    QString browseCaption, registrationCaption, detailCaption, searchCaption;
    // Where the browse window's captions stand; the registration, detail and
    // search windows of every kind have them beside their boxes.
    Placement browseCaptionPlacement;
    // The caption of the group box holding the wishes for the house sought
    // (registration and detail); empty for a kind without one.
    QString wishesGroup;

    // The register's table and query.
    QString table, key, crossReference;
    // A pointer to a Query member of TDM, applied to the fixture's data module as dm->*query.
    Query *TDM::*query;
    // The columns the tests tell records apart by, search by and seed.
    QString nameColumn;       // whose record it is (联系人, 姓名)
    QString phoneColumn;      // 联系电话
    QString narrowColumn;     // the column the search tests narrow by, seeded with district names
    QString districtColumn;   // a district list
    QString categoryColumn;   // a building-type list
    QString roadColumn;       // a free-text column nobody types into in the detail test
    QString dateColumn;       // the registration date (登记日期, 登记时间)
    // Holds the date as yyyyMMdd read as an integer, written by record beside dateColumn; all four
    // rows name it 登记日期整数.
    QString dateIntegerColumn;
    // The other columns of a full record, as the tests seed it: every
    // searched column holds a value. A seeded record is registered on
    // RegisterFixture::seedDate.
    QList<QPair<QString, QVariant>> seedColumns;

    // The other side: the table a lookup reads, its name column, its query,
    // the window the lookup shows and the end of the lookup's SQL.
    QString otherTable, otherNameColumn;
    // The rows pair up: each house row's other query is a client row's own query, and the other
    // way round.
    Query *TDM::*otherQuery;
    QString otherWindow;

    // Browse window.
    QString countLabel, untakenLabel;
    // Five texts in the houses' and the clients' rows alike: a lead, the total, a noun, the
    // untaken count and a closing word, with both counts 0 on an empty table.
    QStringList countLine;   // the labels' texts left to right, at start
    QString countTimer;
    int countInterval;
    QString registerButton, detailsButton, lookupButton, searchButton, showAllButton;
    QString browseCrossBox;   // the cross-reference box the lookup reads
    QString browseNavigator;
    QStringList browseGrid;   // title:width
    QStringList browseHints;
    QList<ButtonGroup> browseButtons;

    // Registration form.
    QString submitButton, closeButton;
    QList<ButtonGroup> registrationButtons;
    QList<ListInput> lists;   // every list, in the order the form writes them
    QList<TextInput> texts;   // every edit and memo, in the order the form writes them
    QString registrationDatePicker;   // today's date when its form first opens
    // The value a registration writes to the cross-reference column: the integer 0 for the houses
    // and the text "0" for the clients, which cellType can tell apart.
    QVariant crossReferenceWritten;
    QString successMessage;
    // A record registered while a search selection is active stays in the
    // grids only when the selection takes it in (clients), or whatever it
    // holds (houses).
    bool registrationKeepsToSelection = false;

    // Detail window.
    QString startButton, modifySubmitButton, deleteButton, detailCloseButton;
    QList<ButtonGroup> detailButtons;
    QString keyBox, detailCrossBox, detailNameEdit, detailDistrictList, detailCategoryList;
    QString detailDatePicker, detailNavigator;
    QStringList lockable;      // the controls modification unlocks
    // In each row, every highlighted control is also in lockable.
    QStringList highlighted;   // the edits and memos with a focus highlight
    Foreign foreign;
    bool detailWritesEmptyLists;   // a list showing empty is written as empty text
    QStringList detailHints;

    // Search window.
    QString searchCountLabel, startSearchButton, viewButton, searchDeleteButton, searchCloseButton;
    QList<ButtonGroup> searchButtons;
    QString searchNavigator;
    QList<Criterion> criteria;   // in the order of their parameters
    QStringList searchGrid;      // title:width
    QStringList searchHints;
    // Three texts in all four rows: a lead, the found count starting at 0, and a trailing word.
    QStringList searchCountLine;

    // A linear search that returns the first match. An unknown column stops the whole run through
    // qFatal, which does not return, so a mistyped column name cannot pass as a default.
    const Criterion &criterion(const QString &column) const
    {
        for (const Criterion &c : criteria)
            if (c.column == column)
                return c;
        qFatal("no criterion on %s", qPrintable(column));
    }
    // The seeded value of one of the seed columns.
    QVariant seedValue(const QString &column) const
    {
        // The same search over seedColumns. The four finders differ only in the list they search
        // and their message.
        for (const auto &c : seedColumns)
            if (c.first == column)
                return c.second;
        qFatal("no seeded column %s", qPrintable(column));
    }
    const TextInput &text(const QString &column) const
    {
        // Matches by column, not by control, so two edits feeding one column would return the
        // first.
        for (const TextInput &t : texts)
            if (t.column == column)
                return t;
        qFatal("no edit for %s", qPrintable(column));
    }
    const ListInput &list(const QString &column) const
    {
        for (const ListInput &l : lists)
            if (l.column == column)
                return l;
        qFatal("no list for %s", qPrintable(column));
    }
};

namespace kinds_detail {
// The four navigator hints in the order first, prior, next, last, with the refresh hint added
// fifth when it is not empty. navigatorHints("刷新数据") gives five texts and
// navigatorHints(QString()) gives four.
inline QStringList navigatorHints(const QString &refresh)
{
    QStringList h{QStringLiteral("第一条记录"), QStringLiteral("上一条记录"), QStringLiteral("下一条记录"),
                  QStringLiteral("最后一条记录")};
    if (!refresh.isEmpty())
        h << refresh;
    return h;
}
template <typename W>
FormWindow *make()
{
    // A new window of type W, owned by whoever calls the maker.
    return new W;
}
using Columns = QList<QPair<QString, QVariant>>;
}

// The four registers. The client rows are written down already; their
// windows are not built yet, so no test runs on them (`built` false).
inline const std::vector<RegisterKind> &registerKinds()
{
    using namespace kinds_detail;
    // The lambda runs once, on the first call, and the rows stay in that vector for the rest of
    // the program, so pointers from builtKinds stay valid. Rows are pushed in the order rental,
    // sale, rentSeeker, buyer.
    static const std::vector<RegisterKind> rows = [] {
        std::vector<RegisterKind> r;

        // Fields not set below keep their initialisers, so registrationKeepsToSelection stays
        // false for both house rows.
        RegisterKind rental;
        rental.id = "rental";
        // Side::Listing puts this row in builtKinds(Side::Listing) and addKindRows(Side::Listing).
        rental.side = Side::Listing;
        rental.built = true;
        rental.browse = QStringLiteral("form_chuzufang");
        rental.registration = QStringLiteral("form_add_chuzufang");
        rental.detail = QStringLiteral("form_chuzufang_xiangxi");
        rental.search = QStringLiteral("form_find_chuzufang");
        // Each maker is the template instance for the screen's own class, converted to
        // WindowMaker.
        rental.makeBrowse = make<Tform_chuzufang>;
        rental.makeRegistration = make<Tform_add_chuzufang>;
        rental.makeDetail = make<Tform_chuzufang_xiangxi>;
        rental.makeSearch = make<Tform_find_chuzufang>;
        rental.browseCaption = QStringLiteral("出租房信息");
        rental.registrationCaption = QStringLiteral("新出租房登记表");
        rental.detailCaption = QStringLiteral("出租房详细资料");
        rental.searchCaption = QStringLiteral("出租房信息查询系统");
        rental.browseCaptionPlacement = Placement::Beside;
        rental.wishesGroup = QString();
        rental.table = QStringLiteral("出租房信息表");
        // The key column, which cell, cellType and lastKey put into their SQL unquoted, as the
        // WHERE or max column.
        rental.key = QStringLiteral("出租房号");
        rental.crossReference = QStringLiteral("获租人");
        rental.query = &TDM::Query_chuzufang;
        rental.nameColumn = QStringLiteral("联系人");
        rental.phoneColumn = QStringLiteral("联系电话");
        // The house rows narrow and seed by district, the same column as districtColumn. The
        // client rows narrow by 籍贯 instead.
        rental.narrowColumn = QStringLiteral("房产地域");
        rental.districtColumn = QStringLiteral("房产地域");
        rental.categoryColumn = QStringLiteral("房产类别");
        rental.roadColumn = QStringLiteral("所处路段");
        rental.dateColumn = QStringLiteral("登记日期");
        rental.dateIntegerColumn = QStringLiteral("登记日期整数");
        // Ten more columns. record puts the narrow, name, phone, date, date-integer and
        // cross-reference columns before these, and the two lists share no column.
        rental.seedColumns = Columns{{QStringLiteral("房产类别"), QStringLiteral("高层楼")},
                                     {QStringLiteral("房间套型"), QStringLiteral("中套")},
                                     {QStringLiteral("所处路段"), QStringLiteral("Harbour Street")},
                                     {QStringLiteral("房间面积"), QStringLiteral("70-90 平方米")},
                                     {QStringLiteral("房间楼层"), QStringLiteral("3层")},
                                     {QStringLiteral("装修情况"), QStringLiteral("中等装修")},
                                     {QStringLiteral("房产权属"), QStringLiteral("个人产权")},
                                     {QStringLiteral("备注"), QStringLiteral("")},
                                     {QStringLiteral("租金"), QStringLiteral("500-700")},
                                     {QStringLiteral("租金单位"), QStringLiteral("元/月")}};
        // The other side's table, read by the lookup. For the rentals it is the seekers' table,
        // whose name column is 姓名 rather than 联系人.
        rental.otherTable = QStringLiteral("求租人信息表");
        rental.otherNameColumn = QStringLiteral("姓名");
        rental.otherQuery = &TDM::Query_qiouzuren;
        // The other side's detail window, the same text as that row's detail field, so the lookup
        // can be checked against a window the fixture made.
        rental.otherWindow = QStringLiteral("Form_qiouzuren_xiangxi");
        rental.countLabel = QStringLiteral("Label2");
        rental.untakenLabel = QStringLiteral("Label4");
        rental.countLine = QStringList{"当前共有：", "0", "个出租房", "0", "个空闲"};
        // Each browse row names its count timer. The rental one is set to 10 and the other three
        // rows to 100.
        rental.countTimer = QStringLiteral("Timer_chuzufang");
        rental.countInterval = 10;
        rental.registerButton = QStringLiteral("button_dengji");
        rental.detailsButton = QStringLiteral("button_chuzufang_xiangxi");
        rental.lookupButton = QStringLiteral("button_huozurenxingxi");
        rental.searchButton = QStringLiteral("Button_chaxun");
        // suiButton1 is the show-all button here, but it is the sale row's register button and the
        // rent-seeker registration's submit button. Each name is read only within its own window.
        rental.showAllButton = QStringLiteral("suiButton1");
        rental.browseCrossBox = QStringLiteral("DBEdit_huozuren");
        rental.browseNavigator = QStringLiteral("DBNavigator1");
        // Each entry is a column title and its width, split at the colon.
        rental.browseGrid = QStringList{"出租房号:60", "所处路段:60", "联系人:60", "联系电话:60", "获租人:60"};
        rental.browseHints = navigatorHints(QStringLiteral("刷新数据"));
        // The show-all button stands outside any group, hence the second group's empty title.
        rental.browseButtons = {{QStringLiteral("数据操作"),
                                 {"button_dengji=登记新出租房 &D", "button_chuzufang_xiangxi=查看详细资料 &V",
                                  "button_huozurenxingxi=查看获租人信息 &H", "Button_chaxun=查询房屋信息 &F"}},
                                {QString(), {"suiButton1=全部显示 &A"}}};
        // The rental and sale registrations share these submit and close names. Each client form
        // uses names of its own.
        rental.submitButton = QStringLiteral("button_tijiaodengji");
        rental.closeButton = QStringLiteral("button_cancel");
        rental.registrationButtons = {
            {QStringLiteral("数据操作"), {"button_tijiaodengji=提交登记 &A", "button_cancel=关闭 &C"}}};
        // Nine lists. Each picked item differs from the seeded value of the same column.
        rental.lists = {
            {QStringLiteral("ComboBox_add_fangchandiyu"), QStringLiteral("房产地域"), QStringLiteral("城东南")},
            {QStringLiteral("ComboBox_add_fangchanleibie"), QStringLiteral("房产类别"), QStringLiteral("商住综合")},
            {QStringLiteral("ComboBox_add_fangjiantaoxing"), QStringLiteral("房间套型"), QStringLiteral("特大套")},
            {QStringLiteral("ComboBox_add_fangwumianjie"), QStringLiteral("房间面积"), QStringLiteral("50-70 平方米")},
            {QStringLiteral("ComboBox_add_fangjianlouceng"), QStringLiteral("房间楼层"), QStringLiteral("8层以上")},
            {QStringLiteral("ComboBox1_zujing"), QStringLiteral("租金"), QStringLiteral("1000-3000")},
            {QStringLiteral("ComboBox_add_zujing_shijian"), QStringLiteral("租金单位"), QStringLiteral("元/年"),
             Written::Always},
            {QStringLiteral("ComboBox_add_zhuangxiouqingkuang"), QStringLiteral("装修情况"), QStringLiteral("豪华装修")},
            {QStringLiteral("ComboBox_add_fangchanquanshu"), QStringLiteral("房产权属"), QStringLiteral("房改房")}};
        rental.texts = {
            {QStringLiteral("Edit_add_jutiluduan"), QStringLiteral("所处路段"), QStringLiteral("Elm Road 12")},
            {QStringLiteral("Edit_add_lianxiren"), QStringLiteral("联系人"), QStringLiteral("Wang")},
            {QStringLiteral("Edit_add_lianxidianhua"), QStringLiteral("联系电话"), QStringLiteral("13905511234")},
            {QStringLiteral("Memo_add_beizhu"), QStringLiteral("备注"), QStringLiteral("south facing")}};
        // Both house forms use this date picker name. The client forms name theirs after 登记时间.
        rental.registrationDatePicker = QStringLiteral("DateTimePicker_add_dengjiriqi");
        rental.crossReferenceWritten = 0;
        rental.successMessage = QStringLiteral("新出租房添加成功！");
        rental.startButton = QStringLiteral("button_xiougai");
        rental.modifySubmitButton = QStringLiteral("button_tijiao");
        rental.deleteButton = QStringLiteral("button_Delete");
        rental.detailCloseButton = QStringLiteral("button_cancel");
        // The delete caption has two spaces before &D, and is compared with them.
        rental.detailButtons = {{QStringLiteral("数据操作"),
                                 {"button_xiougai=开始修改 &K", "button_tijiao=提交修改 &T",
                                  "button_Delete=删除记录  &D", "button_cancel=关闭 &C"}}};
        rental.keyBox = QStringLiteral("dbedit_fanghao");
        rental.detailCrossBox = QStringLiteral("DBEdit_huozuren");
        rental.detailNameEdit = QStringLiteral("dbEdit_lianxiren");
        rental.detailDistrictList = QStringLiteral("dbComboBox_diyu");
        rental.detailCategoryList = QStringLiteral("dbComboBox_leibie");
        rental.detailDatePicker = QStringLiteral("DBDateTimePicker_dengji");
        rental.detailNavigator = QStringLiteral("DBNavigator1");
        // Fifteen controls, including the cross-reference box and the date picker.
        rental.lockable = QStringList{"dbComboBox_diyu",      "dbComboBox_leibie",      "dbDBComboBox_fangjiantaoxing",
                                      "dbEdit_luduan",        "dbComboBox_mianji",      "dbComboBox_louceng",
                                      "DBComboBox_zujing",    "DBComboBox_zujingdanwei", "dbComboBox_zhuangxiou",
                                      "dbComboBox_chanquan",  "DBEdit_huozuren",        "DBDateTimePicker_dengji",
                                      "dbEdit_lianxiren",     "dbedit_call",            "DBMemo_beizhu"};
        // Five of the fifteen lockable controls. No list and no date picker is among them.
        rental.highlighted = QStringList{"dbEdit_luduan", "dbEdit_lianxiren", "dbedit_call", "DBEdit_huozuren", "DBMemo_beizhu"};
        // 元/一年 is stored in 租金单位 but is not an item of the unit list, unlike the 元/年 picked on
        // registration.
        rental.foreign = {QStringLiteral("租金单位"), QStringLiteral("元/一年"), QStringLiteral("DBComboBox_zujingdanwei")};
        // The rental detail window is the one kind that does not write a list showing empty as
        // empty text.
        rental.detailWritesEmptyLists = false;
        rental.detailHints = navigatorHints(QStringLiteral("刷新数据"));
        rental.searchCountLabel = QStringLiteral("Label12");
        rental.startSearchButton = QStringLiteral("Button_start");
        rental.viewButton = QStringLiteral("button_view");
        rental.searchDeleteButton = QStringLiteral("button_delete");
        rental.searchCloseButton = QStringLiteral("button_cancel");
        rental.searchButtons = {{QStringLiteral("查询操作"),
                                 {"Button_start=开始查找 &K", "button_view=该房详细信息 &X", "button_delete=删除该记录 &D",
                                  "button_cancel=关闭 &C"}}};
        rental.searchNavigator = QStringLiteral("DBNavigator1");
        // Twelve criteria, in the order the search binds their parameters.
        rental.criteria = {{"ComboBox_diyu", "房产地域", "diyu"},
                           {"ComboBox_leibie", "房产类别", "leibie"},
                           {"Edit_luduan", "所处路段", "luduan"},
                           {"ComboBox_mianji", "房间面积", "mianji"},
                           {"ComboBox_louceng", "房间楼层", "louceng"},
                           {"ComboBox_quanshu", "房产权属", "quanshu"},
                           {"Edit_lianxiren", "联系人", "lianxiren"},
                           {"Edit_lianxidianhua", "联系电话", "lianxidianhua"},
                           {"ComboBox_zhuangxiouqingkuang", "装修情况", "zhuangxiou"},
                           {"ComboBox_taoxing", "房间套型", "taoxing"},
                           {"ComboBox_zujing", "租金", "zujin"},
                           {"ComboBox_danwei", "租金单位", "danwei"}};
        // Titles and widths differ from the browse grid's, which gives every column 60.
        rental.searchGrid = QStringList{"出租房号:52", "所处路段:100", "联系人:80", "联系电话:80", "获租人:50"};
        // The rental search has no refresh hint, so it has four hints.
        rental.searchHints = navigatorHints(QString());
        rental.searchCountLine = QStringList{"共找到：", "0", "条记录"};
        r.push_back(rental);

        RegisterKind sale;
        sale.id = "sale";
        sale.side = Side::Listing;
        sale.built = true;
        // The sale windows' names start with Form_ in capitals while the rental ones start with
        // form_. window() compares them exactly.
        sale.browse = QStringLiteral("Form_chugoufangxinxi");
        sale.registration = QStringLiteral("Form_add_chushoufang");
        sale.detail = QStringLiteral("Form_chushoufang_xiangxi");
        sale.search = QStringLiteral("Form_find_chushoufang");
        // The sale classes start with TForm_ where the rental ones start with Tform_.
        sale.makeBrowse = make<TForm_chugoufangxinxi>;
        sale.makeRegistration = make<TForm_add_chushoufang>;
        sale.makeDetail = make<TForm_chushoufang_xiangxi>;
        sale.makeSearch = make<TForm_find_chushoufang>;
        sale.browseCaption = QStringLiteral("出售房信息");
        sale.registrationCaption = QStringLiteral("登记新出售房");
        sale.detailCaption = QStringLiteral("出售房详细资料");
        sale.searchCaption = QStringLiteral("出售房查询系统");
        sale.browseCaptionPlacement = Placement::Beside;
        sale.wishesGroup = QString();
        sale.table = QStringLiteral("出售房信息表");
        sale.key = QStringLiteral("出购房号");
        sale.crossReference = QStringLiteral("购买人");
        sale.query = &TDM::Query_chushoufang;
        sale.nameColumn = QStringLiteral("联系人");
        sale.phoneColumn = QStringLiteral("联系电话");
        sale.narrowColumn = QStringLiteral("房产地域");
        sale.districtColumn = QStringLiteral("房产地域");
        sale.categoryColumn = QStringLiteral("房产类别");
        sale.roadColumn = QStringLiteral("所处路段");
        sale.dateColumn = QStringLiteral("登记日期");
        sale.dateIntegerColumn = QStringLiteral("登记日期整数");
        // Nine seed columns: the rental ones without 租金 and 租金单位, plus 出售价格.
        sale.seedColumns = Columns{{QStringLiteral("房产类别"), QStringLiteral("高层楼")},
                                   {QStringLiteral("房间套型"), QStringLiteral("中套")},
                                   {QStringLiteral("所处路段"), QStringLiteral("Harbour Street")},
                                   {QStringLiteral("房间面积"), QStringLiteral("70-90 平方米")},
                                   {QStringLiteral("房间楼层"), QStringLiteral("3层")},
                                   {QStringLiteral("装修情况"), QStringLiteral("中等装修")},
                                   {QStringLiteral("房产权属"), QStringLiteral("个人产权")},
                                   {QStringLiteral("备注"), QStringLiteral("")},
                                   {QStringLiteral("出售价格"), QStringLiteral("60000-80000")}};
        // Mirrors the rental row on the buyers' side: their table, name column and detail window.
        sale.otherTable = QStringLiteral("求购人信息表");
        sale.otherNameColumn = QStringLiteral("姓名");
        sale.otherQuery = &TDM::Query_qiougouren;
        sale.otherWindow = QStringLiteral("Form_qiougouren_xiangxi");
        // These count labels have their own names, where the other three rows use Label2 and
        // Label4.
        sale.countLabel = QStringLiteral("labe_chushoufang");
        sale.untakenLabel = QStringLiteral("Label_kongxian");
        sale.countLine = QStringList{"当前共有：", "0", "个出售房", "0", "个空闲"};
        sale.countTimer = QStringLiteral("Timer");
        sale.countInterval = 100;
        sale.registerButton = QStringLiteral("suiButton1");
        sale.detailsButton = QStringLiteral("button_chuzufang_xiangxi");
        sale.lookupButton = QStringLiteral("button_huozurenxingxi");
        sale.searchButton = QStringLiteral("Button_chaxun");
        sale.showAllButton = QStringLiteral("button_view_all");
        sale.browseCrossBox = QStringLiteral("DBEdit_goumairen");
        sale.browseNavigator = QStringLiteral("DBNavigator1");
        sale.browseGrid = QStringList{"出购房号:55", "所处路段:80", "联系人:55", "联系电话:55", "购买人:60"};
        // The sale browse window's refresh hint reads 刷新记录, not 刷新数据.
        sale.browseHints = navigatorHints(QStringLiteral("刷新记录"));
        sale.browseButtons = {{QStringLiteral("数据操作"),
                               {"suiButton1=登记新出售房 &D", "button_chuzufang_xiangxi=查看详细资料 &V",
                                "button_huozurenxingxi=查看购买人信息 &H", "Button_chaxun=查询房屋信息 &F"}},
                              {QString(), {"button_view_all=全部显示 &A"}}};
        sale.submitButton = QStringLiteral("button_tijiaodengji");
        sale.closeButton = QStringLiteral("button_cancel");
        // This group title ends with a full-width colon and the submit caption has two spaces
        // before &A; both are compared as written.
        sale.registrationButtons = {
            {QStringLiteral("数据操作："), {"button_tijiaodengji=提交登记  &A", "button_cancel=关闭 &C"}}};
        // Eight lists with no Written::Always entry, so each is written only when something is
        // chosen.
        sale.lists = {
            {QStringLiteral("ComboBox_add_fangchandiyu"), QStringLiteral("房产地域"), QStringLiteral("城郊区")},
            {QStringLiteral("ComboBox_add_fangchanleixing"), QStringLiteral("房产类别"), QStringLiteral("别墅")},
            {QStringLiteral("ComboBox_add_fangjianleixing"), QStringLiteral("房间套型"), QStringLiteral("复式")},
            {QStringLiteral("ComboBox_add_fangjianmianji"), QStringLiteral("房间面积"), QStringLiteral("110-150 平方米")},
            {QStringLiteral("ComboBox1"), QStringLiteral("出售价格"), QStringLiteral("100000以上")},
            {QStringLiteral("ComboBox_add_fangjianlouceng"), QStringLiteral("房间楼层"), QStringLiteral("1层")},
            {QStringLiteral("ComboBox_add_zhuangxiouqingkuang"), QStringLiteral("装修情况"), QStringLiteral("一般装修")},
            {QStringLiteral("ComboBox_add_fangchanquanshu"), QStringLiteral("房产权属"), QStringLiteral("居住权")}};
        sale.texts = {{QStringLiteral("Edit_add_luduan"), QStringLiteral("所处路段"), QStringLiteral("Elm Road 12")},
                      {QStringLiteral("Edit_add_lianxiren"), QStringLiteral("联系人"), QStringLiteral("Wang")},
                      {QStringLiteral("Edit_add_lianxidianhua"), QStringLiteral("联系电话"), QStringLiteral("13905511234")},
                      {QStringLiteral("memo_add_beizhu"), QStringLiteral("备注"), QStringLiteral("south facing")}};
        sale.registrationDatePicker = QStringLiteral("DateTimePicker_add_dengjiriqi");
        sale.crossReferenceWritten = 0;
        sale.successMessage = QStringLiteral("新出售房添加成功！");
        sale.startButton = QStringLiteral("button_xiougai");
        // The modify-submit and delete buttons are named differently from the rental ones, so
        // tests read them from the row.
        sale.modifySubmitButton = QStringLiteral("button_tijiaoxiougai");
        sale.deleteButton = QStringLiteral("button_shanchu");
        sale.detailCloseButton = QStringLiteral("button_cancel");
        sale.detailButtons = {{QStringLiteral("数据操作"),
                               {"button_xiougai=开始修改 &K", "button_tijiaoxiougai=提交修改 &T",
                                "button_shanchu=删除记录 &D", "button_cancel=关闭 &C"}}};
        sale.keyBox = QStringLiteral("DBEdit_chushoufanghao");
        sale.detailCrossBox = QStringLiteral("DBEdit_goumairen");
        sale.detailNameEdit = QStringLiteral("DBEdit_lianxiren");
        sale.detailDistrictList = QStringLiteral("DBComboBox_fangchandiyu");
        sale.detailCategoryList = QStringLiteral("DBComboBox_fangchanleibie");
        sale.detailDatePicker = QStringLiteral("DBDateTimePicker_dengji");
        sale.detailNavigator = QStringLiteral("DBNavigator1");
        // Fourteen controls, one fewer than the rentals: there is a single price list and no
        // separate unit list.
        sale.lockable = QStringList{"DBComboBox_fangchandiyu",  "DBComboBox_fangchanleibie",     "DBComboBox_fangjiantaoxing",
                                    "DBEdit_suochuluduan",      "DBComboBox_fangwumianji",       "DBComboBox_chushoujiage",
                                    "DBComboBox_fangjianlouceng", "DBComboBox_zhuangxiouqingkuang", "DBComboBox_fangchanquanshu",
                                    "DBEdit_goumairen",         "DBDateTimePicker_dengji",       "DBEdit_lianxiren",
                                    "DBEdit_lianxidianhua",     "DBMemo_beizhu"};
        sale.highlighted =
            QStringList{"DBEdit_suochuluduan", "DBEdit_lianxiren", "DBEdit_lianxidianhua", "DBEdit_goumairen", "DBMemo_beizhu"};
        // The sale price column stores 面议, a value the price list does not offer.
        sale.foreign = {QStringLiteral("出售价格"), QStringLiteral("面议"), QStringLiteral("DBComboBox_chushoujiage")};
        // Unlike the rentals, a list showing empty is written as empty text.
        sale.detailWritesEmptyLists = true;
        sale.detailHints = navigatorHints(QStringLiteral("刷新记录"));
        sale.searchCountLabel = QStringLiteral("Label_chushoufangcount");
        sale.startSearchButton = QStringLiteral("Button_start");
        sale.viewButton = QStringLiteral("button_view");
        sale.searchDeleteButton = QStringLiteral("button_delete");
        // The sale search closes with button_close; the other three rows use button_cancel.
        sale.searchCloseButton = QStringLiteral("button_close");
        sale.searchButtons = {{QStringLiteral("查询操作"),
                               {"Button_start=开始查找 &K", "button_view=该房详细信息 &X", "button_delete=删除记录 &D",
                                "button_close=关闭 &C"}}};
        sale.searchNavigator = QStringLiteral("DBNavigator1");
        // Eleven criteria: the rental twelve less the rent and its unit, with 出售价格 under parameter
        // jiage.
        sale.criteria = {{"ComboBox_fangchandiyu", "房产地域", "diyu"},
                         {"ComboBox_leibie", "房产类别", "leibie"},
                         {"Edit_suochuluduan", "所处路段", "luduan"},
                         {"ComboBox_fangjianmianji", "房间面积", "mianji"},
                         {"ComboBox_louceng", "房间楼层", "louceng"},
                         {"ComboBox_fangchanquanshu", "房产权属", "quanshu"},
                         {"Edit_lianxiren", "联系人", "lianxiren"},
                         {"Edit_lianxidianhua", "联系电话", "lianxidianhua"},
                         {"ComboBox_zhuangxiouqingkuang", "装修情况", "zhuangxiou"},
                         {"ComboBox_fangjiantaoxing", "房间套型", "taoxing"},
                         {"ComboBox_chushoujiage", "出售价格", "jiage"}};
        // Four columns, starting with the price and without the key.
        sale.searchGrid = QStringList{"出售价格:80", "联系人:60", "联系电话:60", "购买人:60"};
        sale.searchHints = navigatorHints(QString());
        sale.searchCountLine = QStringList{"共找到：", "0", "条记录"};
        r.push_back(sale);


        // The client kinds. Their windows are placeholders for now: set
        // `built` to true when they are built, and every test that takes its
        // rows from builtKinds(Side::Client) or builtKinds() runs on them.
        // Their lists and edits are in the order the forms write them, the
        // date and its integer standing just before 备注 (dateColumn).
        RegisterKind seeker;
        seeker.id = "rentSeeker";
        seeker.side = Side::Client;
        // Set to true, so builtKinds includes this row and the fixture builds its four windows.
        seeker.built = true;
        seeker.registrationKeepsToSelection = true;
        // All four of this kind's window names start with Form_.
        seeker.browse = QStringLiteral("Form_qiouzurenxinxi");
        seeker.registration = QStringLiteral("Form_add_qiouzuren");
        seeker.detail = QStringLiteral("Form_qiouzuren_xiangxi");
        seeker.search = QStringLiteral("Form_find_qiouzuren");
        seeker.makeBrowse = make<TForm_qiouzurenxinxi>;
        seeker.makeRegistration = make<TForm_add_qiouzuren>;
        seeker.makeDetail = make<TForm_qiouzuren_xiangxi>;
        seeker.makeSearch = make<TForm_find_qiouzuren>;
        seeker.browseCaption = QStringLiteral("求租人信息");
        seeker.registrationCaption = QStringLiteral("新求租人登记表");
        seeker.detailCaption = QStringLiteral("求租人详细信息");
        seeker.searchCaption = QStringLiteral("求租人信息查询系统");
        // The client browse windows put their captions above the boxes; the houses' stand beside
        // them.
        seeker.browseCaptionPlacement = Placement::Above;
        // The group title ends with a full-width colon and is compared as written.
        seeker.wishesGroup = QStringLiteral("该求租人期望的出租房情况：");
        seeker.table = QStringLiteral("求租人信息表");
        seeker.key = QStringLiteral("求租人号");
        // The cross-reference names the house the seeker now rents, the reverse of the rentals'
        // 获租人.
        seeker.crossReference = QStringLiteral("现租住房号");
        seeker.query = &TDM::Query_qiouzuren;
        seeker.nameColumn = QStringLiteral("姓名");
        seeker.phoneColumn = QStringLiteral("联系电话");
        // 籍贯 is the narrow column while the district lives in 期望房产地域. record therefore writes the
        // given district to 籍贯 and the seed's district to 期望房产地域.
        seeker.narrowColumn = QStringLiteral("籍贯");
        seeker.districtColumn = QStringLiteral("期望房产地域");
        seeker.categoryColumn = QStringLiteral("期望房产类别");
        seeker.roadColumn = QStringLiteral("期望所处路段");
        // The clients' date column is 登记时间, while the integer column keeps the houses' name.
        seeker.dateColumn = QStringLiteral("登记时间");
        seeker.dateIntegerColumn = QStringLiteral("登记日期整数");
        // Nineteen seed columns, the wishes among them. None repeats a column that record adds
        // itself.
        seeker.seedColumns = Columns{{QStringLiteral("年龄"), QStringLiteral("30")},
                                     {QStringLiteral("性别"), QStringLiteral("男")},
                                     {QStringLiteral("身份证号"), QStringLiteral("340104197501011234")},
                                     {QStringLiteral("已收取中介费用(元)"), QStringLiteral("200")},
                                     {QStringLiteral("工作"), QStringLiteral("Teacher")},
                                     {QStringLiteral("婚姻状况"), QStringLiteral("未婚")},
                                     {QStringLiteral("合租情况"), QStringLiteral("单人")},
                                     {QStringLiteral("备注"), QStringLiteral("")},
                                     {QStringLiteral("期望房产地域"), QStringLiteral("城南")},
                                     {QStringLiteral("期望房产类别"), QStringLiteral("高层楼")},
                                     {QStringLiteral("期望房间套型"), QStringLiteral("中套")},
                                     {QStringLiteral("期望房屋面积"), QStringLiteral("70-90 平方米")},
                                     {QStringLiteral("期望租金"), QStringLiteral("500-700")},
                                     {QStringLiteral("期望租金单位"), QStringLiteral("元/月")},
                                     {QStringLiteral("期望房间楼层"), QStringLiteral("3层")},
                                     {QStringLiteral("期望装修情况"), QStringLiteral("中等装修")},
                                     {QStringLiteral("期望房产权属"), QStringLiteral("个人产权")},
                                     {QStringLiteral("期望所处路段"), QStringLiteral("Harbour Street")},
                                     {QStringLiteral("要求备注"), QStringLiteral("")}};
        seeker.otherTable = QStringLiteral("出租房信息表");
        seeker.otherNameColumn = QStringLiteral("联系人");
        seeker.otherQuery = &TDM::Query_chuzufang;
        seeker.otherWindow = QStringLiteral("form_chuzufang_xiangxi");
        seeker.countLabel = QStringLiteral("Label2");
        seeker.untakenLabel = QStringLiteral("Label4");
        // The fifth text counts the seekers who have not yet rented.
        seeker.countLine = QStringList{"当前共有：", "0", "个求租人", "0", "个尚未获租"};
        seeker.countTimer = QStringLiteral("Timer_qiouzuren");
        seeker.countInterval = 100;
        // Both client browse windows use these register, details, lookup and search button names.
        seeker.registerButton = QStringLiteral("button_add");
        seeker.detailsButton = QStringLiteral("button_chankanxiangxi");
        seeker.lookupButton = QStringLiteral("button_chankanfangwu");
        seeker.searchButton = QStringLiteral("Button_find");
        seeker.showAllButton = QStringLiteral("suiButton1");
        seeker.browseCrossBox = QStringLiteral("DBEdit_xianzhufanghao");
        seeker.browseNavigator = QStringLiteral("DBNavigator1");
        // The key, 姓名, 身份证号, the phone and the current house number, each 55 wide except the last
        // at 80.
        seeker.browseGrid = QStringList{"求租人号:55", "姓名:55", "身份证号:55", "联系电话:55", "现租住房号:80"};
        seeker.browseHints = navigatorHints(QStringLiteral("刷新数据"));
        seeker.browseButtons = {{QStringLiteral("数据操作"),
                                 {"button_add=登记求租人 &D", "button_chankanxiangxi=查看详细信息 &X",
                                  "button_chankanfangwu=查看所租房信息 &V", "Button_find=查询求租人信息 &F"}},
                                {QString(), {"suiButton1=全部显示 &A"}}};
        // The registration buttons are suiButton1 and suiButton2. The detail window's start and
        // delete buttons are suiButton1 and suiButton3 in another window.
        seeker.submitButton = QStringLiteral("suiButton1");
        seeker.closeButton = QStringLiteral("suiButton2");
        seeker.registrationButtons = {{QStringLiteral("数据操作"), {"suiButton1=提交登记 &A", "suiButton2=关闭 &C"}}};
        // Twelve lists: the client's own three before the nine wishes.
        seeker.lists = {
            {QStringLiteral("ComboBox_add_sex"), QStringLiteral("性别"), QStringLiteral("女")},
            {QStringLiteral("ComboBox_hunyingzhuangkuang"), QStringLiteral("婚姻状况"), QStringLiteral("已婚")},
            {QStringLiteral("ComboBox_add_shifouhezu"), QStringLiteral("合租情况"), QStringLiteral("2人")},
            {QStringLiteral("ComboBox_add_qiwang_fangchandiyu"), QStringLiteral("期望房产地域"), QStringLiteral("城东南")},
            {QStringLiteral("ComboBox_add_qiwang_fangchanleibie"), QStringLiteral("期望房产类别"), QStringLiteral("商住综合")},
            {QStringLiteral("ComboBox_add_qiwang_fangjiantaoxing"), QStringLiteral("期望房间套型"), QStringLiteral("特大套")},
            {QStringLiteral("ComboBox_add_qiwang_fangjianmianji"), QStringLiteral("期望房屋面积"), QStringLiteral("50-70 平方米")},
            {QStringLiteral("ComboBox_qiwangzujing"), QStringLiteral("期望租金"), QStringLiteral("1000-3000")},
            {QStringLiteral("ComboBox_shijian"), QStringLiteral("期望租金单位"), QStringLiteral("元/年")},
            {QStringLiteral("ComboBox_add_qiwang_fangjianlouceng"), QStringLiteral("期望房间楼层"), QStringLiteral("8层以上")},
            {QStringLiteral("ComboBox_add_qiwang_zhuangxiouqingkuang"), QStringLiteral("期望装修情况"), QStringLiteral("豪华装修")},
            {QStringLiteral("ComboBox_add_qiwang_fangchanquanshu"), QStringLiteral("期望房产权属"), QStringLiteral("房改房")}};
        // Ten edits and memos. 备注 is the client's note and 要求备注 the note on the wishes.
        seeker.texts = {
            {QStringLiteral("Edit_add_name"), QStringLiteral("姓名"), QStringLiteral("Wang")},
            {QStringLiteral("edit_add_age"), QStringLiteral("年龄"), QStringLiteral("35")},
            {QStringLiteral("edit_add_jiguan"), QStringLiteral("籍贯"), QStringLiteral("Hefei")},
            {QStringLiteral("edit_add_shenfenzheng"), QStringLiteral("身份证号"), QStringLiteral("340104197001011234")},
            {QStringLiteral("edit_add_yishouqu"), QStringLiteral("已收取中介费用(元)"), QStringLiteral("200")},
            {QStringLiteral("edit_add_gongzuo"), QStringLiteral("工作"), QStringLiteral("Teacher")},
            {QStringLiteral("edit_add_lianxidianhua"), QStringLiteral("联系电话"), QStringLiteral("13905511234")},
            {QStringLiteral("memo_add_beizhu"), QStringLiteral("备注"), QStringLiteral("south facing")},
            {QStringLiteral("edit_add_qiwang_luduan"), QStringLiteral("期望所处路段"), QStringLiteral("Elm Road 12")},
            {QStringLiteral("memo_add_qiwang_beizhu"), QStringLiteral("要求备注"), QStringLiteral("quiet street")}};
        seeker.registrationDatePicker = QStringLiteral("DateTimePicker_dengjishijian");
        seeker.crossReferenceWritten = QStringLiteral("0");
        seeker.successMessage = QStringLiteral("新求租人添加成功！");
        seeker.startButton = QStringLiteral("suiButton1");
        seeker.modifySubmitButton = QStringLiteral("button_tijiaoxiougai");
        seeker.deleteButton = QStringLiteral("suiButton3");
        seeker.detailCloseButton = QStringLiteral("suiButton4");
        seeker.detailButtons = {{QStringLiteral("数据操作"),
                                 {"suiButton1=开始修改 &K", "button_tijiaoxiougai=提交修改 &T", "suiButton3=删除记录 &D",
                                  "suiButton4=关闭 &C"}}};
        seeker.keyBox = QStringLiteral("DBEdit_qiouzurenhao");
        seeker.detailCrossBox = QStringLiteral("DBEdit_zuzhufanghao");
        seeker.detailNameEdit = QStringLiteral("DBEdit_xingming");
        seeker.detailDistrictList = QStringLiteral("DBComboBox_qiwangdiyu");
        seeker.detailCategoryList = QStringLiteral("DBComboBox_qiwangleibie");
        seeker.detailDatePicker = QStringLiteral("DBDateTimePicker_dengji");
        seeker.detailNavigator = QStringLiteral("DBNavigator1");
        // Twenty-three controls covering the seeker's own fields and the wishes.
        seeker.lockable = QStringList{"DBEdit_xingming",         "DBEdit_nianling",          "DBComboBox_sex",
                                      "DBEdit_jiguan",           "DBEdit_shengfengzheng",    "DBEdit_zhongjiefeiyong",
                                      "DBEdit_gongzuo",          "DBEdit_lianxidianhua",     "DBEdit_zuzhufanghao",
                                      "DBComboBox_hunyingzhuangkuang", "DBComboBox_hezuqingkuang", "DBMemo_beizhu",
                                      "DBComboBox_qiwangdiyu",   "DBComboBox_qiwangleibie",  "DBComboBox_qiwangtaoxing",
                                      "DBComboBox_qiwangmianji", "DBComboBox_qiwangzujing",  "DBComboBox_qiwangdanwei",
                                      "DBComboBox_qiwanglouceng", "DBComboBox_qiwangzhuangxiou", "DBComboBox9",
                                      "DBEdit_qiwangluduan",     "DBMemo_qiwangbiezhu"};
        // Eleven of the twenty-three lockable controls; no list is highlighted.
        seeker.highlighted = QStringList{"DBEdit_xingming",      "DBEdit_nianling",     "DBEdit_jiguan",
                                         "DBEdit_shengfengzheng", "DBEdit_zhongjiefeiyong", "DBEdit_gongzuo",
                                         "DBEdit_lianxidianhua", "DBEdit_zuzhufanghao", "DBEdit_qiwangluduan",
                                         "DBMemo_beizhu",        "DBMemo_qiwangbiezhu"};
        // As in the rental row, 元/一年 stands outside the unit list, here in the wished unit column.
        seeker.foreign = {QStringLiteral("期望租金单位"), QStringLiteral("元/一年"), QStringLiteral("DBComboBox_qiwangdanwei")};
        seeker.detailWritesEmptyLists = true;
        seeker.detailHints = navigatorHints(QStringLiteral("刷新记录"));
        // The four rows' search count labels all have different names.
        seeker.searchCountLabel = QStringLiteral("Label_qiouzurencount");
        // The client searches name their start button in lower case, button_start; the house
        // searches use Button_start.
        seeker.startSearchButton = QStringLiteral("button_start");
        seeker.viewButton = QStringLiteral("button_chankan");
        seeker.searchDeleteButton = QStringLiteral("button_delete");
        seeker.searchCloseButton = QStringLiteral("button_cancel");
        seeker.searchButtons = {{QStringLiteral("数据操作"),
                                 {"button_start=开始查找 &K", "button_chankan=查看详细资料 &V",
                                  "button_delete=删除该记录 &D", "button_cancel=关闭 &C"}}};
        // This search window's navigator is DBNavigator2, where the other rows use DBNavigator1.
        seeker.searchNavigator = QStringLiteral("DBNavigator2");
        // Nine criteria over the seeker's own fields, none over the wishes.
        seeker.criteria = {{"Edit_name", "姓名", "name"},
                           {"ComboBox_sex", "性别", "sex"},
                           {"Edit_age", "年龄", "age"},
                           {"Edit_jiguan", "籍贯", "jiguan"},
                           {"Edit_shenfenzheng", "身份证号", "shenfenzheng"},
                           {"ComboBox_hezuqingkuang", "合租情况", "hezu"},
                           {"ComboBox2", "婚姻状况", "hunying"},
                           {"Edit_lianxidianhua", "联系电话", "dianhua"},
                           {"Edit_gongzuo", "工作", "gongzuo"}};
        // Six columns; 已收取中介费用(元), at 100, is the widest.
        seeker.searchGrid = QStringList{"姓名:60", "性别:40", "身份证号:60", "已收取中介费用(元):100", "联系电话:60",
                                        "现租住房号:65"};
        // Four empty texts where the other rows use navigatorHints.
        seeker.searchHints = QStringList{QString(), QString(), QString(), QString()};   // no hints
        seeker.searchCountLine = QStringList{"共找到：", "0", "条记录"};
        r.push_back(seeker);

        RegisterKind buyer;
        buyer.id = "buyer";
        buyer.side = Side::Client;
        buyer.built = true;
        buyer.registrationKeepsToSelection = true;
        buyer.browse = QStringLiteral("Form_qiougourenxinxi");
        // Among the client windows, only the buyer registration's object name starts with a
        // lower-case form_.
        buyer.registration = QStringLiteral("form_add_qiougouren");
        buyer.detail = QStringLiteral("Form_qiougouren_xiangxi");
        buyer.search = QStringLiteral("Form_find_qiougouren");
        buyer.makeBrowse = make<TForm_qiougourenxinxi>;
        buyer.makeRegistration = make<Tform_add_qiougouren>;
        buyer.makeDetail = make<TForm_qiougouren_xiangxi>;
        buyer.makeSearch = make<TForm_find_qiougouren>;
        buyer.browseCaption = QStringLiteral("求购人信息");
        buyer.registrationCaption = QStringLiteral("求购人登记表");
        buyer.detailCaption = QStringLiteral("求购人详细资料");
        buyer.searchCaption = QStringLiteral("求购人查询系统");
        buyer.browseCaptionPlacement = Placement::Above;
        buyer.wishesGroup = QStringLiteral("该求购人期望的出售房情况：");
        buyer.table = QStringLiteral("求购人信息表");
        buyer.key = QStringLiteral("求购人号");
        buyer.crossReference = QStringLiteral("现已购买的房号");
        buyer.query = &TDM::Query_qiougouren;
        buyer.nameColumn = QStringLiteral("姓名");
        buyer.phoneColumn = QStringLiteral("联系电话");
        buyer.narrowColumn = QStringLiteral("籍贯");
        // The buyers' district column is 期望房产区域, not the seekers' 期望房产地域, and their id column is
        // 身份证 rather than 身份证号.
        buyer.districtColumn = QStringLiteral("期望房产区域");
        buyer.categoryColumn = QStringLiteral("期望房产类别");
        buyer.roadColumn = QStringLiteral("期望所处路段");
        buyer.dateColumn = QStringLiteral("登记时间");
        buyer.dateIntegerColumn = QStringLiteral("登记日期整数");
        // Fifteen seed columns. Unlike the seekers' row, there is no 工作, 婚姻状况 or 合租情况.
        buyer.seedColumns = Columns{{QStringLiteral("年龄"), QStringLiteral("30")},
                                    {QStringLiteral("性别"), QStringLiteral("男")},
                                    {QStringLiteral("身份证"), QStringLiteral("340104197501011234")},
                                    {QStringLiteral("收取中介费用(元)"), QStringLiteral("200")},
                                    {QStringLiteral("备注"), QStringLiteral("")},
                                    {QStringLiteral("期望房产区域"), QStringLiteral("城南")},
                                    {QStringLiteral("期望房产类别"), QStringLiteral("高层楼")},
                                    {QStringLiteral("期望房间类型"), QStringLiteral("中套")},
                                    {QStringLiteral("期望房屋面积"), QStringLiteral("70-90 平方米")},
                                    {QStringLiteral("期望出售价格"), QStringLiteral("60000-80000")},
                                    {QStringLiteral("期望房间楼层"), QStringLiteral("3层")},
                                    {QStringLiteral("期望装修情况"), QStringLiteral("中等装修")},
                                    {QStringLiteral("期望房产权属"), QStringLiteral("个人产权")},
                                    {QStringLiteral("期望所处路段"), QStringLiteral("Harbour Street")},
                                    {QStringLiteral("要求备注"), QStringLiteral("")}};
        buyer.otherTable = QStringLiteral("出售房信息表");
        buyer.otherNameColumn = QStringLiteral("联系人");
        buyer.otherQuery = &TDM::Query_chushoufang;
        buyer.otherWindow = QStringLiteral("Form_chushoufang_xiangxi");
        buyer.countLabel = QStringLiteral("Label2");
        buyer.untakenLabel = QStringLiteral("Label4");
        // The fifth text counts the buyers who have not yet bought.
        buyer.countLine = QStringList{"当前共有：", "0", "个求购人", "0", "个尚未购买"};
        buyer.countTimer = QStringLiteral("Timer_qiouzuren");
        buyer.countInterval = 100;
        buyer.registerButton = QStringLiteral("button_add");
        buyer.detailsButton = QStringLiteral("button_chankanxiangxi");
        buyer.lookupButton = QStringLiteral("button_chankanfangwu");
        buyer.searchButton = QStringLiteral("Button_find");
        buyer.showAllButton = QStringLiteral("suiButton1");
        buyer.browseCrossBox = QStringLiteral("DBEdit_goudefanghao");
        buyer.browseNavigator = QStringLiteral("DBNavigator1");
        // The buyers' browse grid shows 身份证 at 60 and the bought house at 75.
        buyer.browseGrid = QStringList{"求购人号:55", "姓名:50", "身份证:60", "联系电话:60", "现已购买的房号:75"};
        buyer.browseHints = navigatorHints(QStringLiteral("刷新数据"));
        buyer.browseButtons = {{QStringLiteral("数据操作"),
                                {"button_add=登记求购人 &D", "button_chankanxiangxi=查看详细信息 &V",
                                 "button_chankanfangwu=查看所购房信息 &C", "Button_find=查询求购人信息 &F"}},
                               {QString(), {"suiButton1=全部显示 &A"}}};
        buyer.submitButton = QStringLiteral("button_add_tijiaoxiougai");
        buyer.closeButton = QStringLiteral("BitBtn3");
        buyer.registrationButtons = {
            {QStringLiteral("数据操作"), {"button_add_tijiaoxiougai=提交登记 &A", "BitBtn3=关闭 &C"}}};
        // Nine lists: 性别 and eight wishes, with 期望出售价格 in place of the rent and its unit.
        buyer.lists = {
            {QStringLiteral("ComboBox_add_sex"), QStringLiteral("性别"), QStringLiteral("女")},
            {QStringLiteral("ComboBox_add_qiwang_fangchandiyu"), QStringLiteral("期望房产区域"), QStringLiteral("城郊区")},
            {QStringLiteral("ComboBox_add_qiwang_fangchanleibie"), QStringLiteral("期望房产类别"), QStringLiteral("别墅")},
            {QStringLiteral("ComboBox_add_qiwang_fangjiantaoxing"), QStringLiteral("期望房间类型"), QStringLiteral("复式")},
            {QStringLiteral("ComboBox_add_qiwang_fangjiamianji"), QStringLiteral("期望房屋面积"), QStringLiteral("110-150 平方米")},
            {QStringLiteral("ComboBox_qiwang_jiage"), QStringLiteral("期望出售价格"), QStringLiteral("100000以上")},
            {QStringLiteral("ComboBox_add_qiwang_louceng"), QStringLiteral("期望房间楼层"), QStringLiteral("1层")},
            {QStringLiteral("ComboBox_add_qiwang_zhuangxiouqingkuang"), QStringLiteral("期望装修情况"), QStringLiteral("一般装修")},
            {QStringLiteral("ComboBox_add_qiwang_fangchanquanshu"), QStringLiteral("期望房产权属"), QStringLiteral("居住权")}};
        // Nine edits and memos; the buyer form has no 工作 edit.
        buyer.texts = {
            {QStringLiteral("edit_name"), QStringLiteral("姓名"), QStringLiteral("Wang")},
            {QStringLiteral("edit_age"), QStringLiteral("年龄"), QStringLiteral("35")},
            {QStringLiteral("Edit_add_jiguan"), QStringLiteral("籍贯"), QStringLiteral("Hefei")},
            {QStringLiteral("Edit_add_shenfenzheng"), QStringLiteral("身份证"), QStringLiteral("340104197001011234")},
            {QStringLiteral("Edit_add_shouquzhongjiefei"), QStringLiteral("收取中介费用(元)"), QStringLiteral("200")},
            {QStringLiteral("Edit_add_dianhua"), QStringLiteral("联系电话"), QStringLiteral("13905511234")},
            {QStringLiteral("Memo_add_beizhu"), QStringLiteral("备注"), QStringLiteral("south facing")},
            {QStringLiteral("edit_add_quwang_luduan"), QStringLiteral("期望所处路段"), QStringLiteral("Elm Road 12")},
            {QStringLiteral("memo_add_qiwang_beizhu"), QStringLiteral("要求备注"), QStringLiteral("quiet street")}};
        buyer.registrationDatePicker = QStringLiteral("DateTimePicker_add_dengjishijian");
        buyer.crossReferenceWritten = QStringLiteral("0");
        buyer.successMessage = QStringLiteral("新求购人添加成功！");
        buyer.startButton = QStringLiteral("button_xiougai");
        buyer.modifySubmitButton = QStringLiteral("button_tijiaoxiougai");
        buyer.deleteButton = QStringLiteral("button_delete");
        buyer.detailCloseButton = QStringLiteral("button_cancel");
        buyer.detailButtons = {{QStringLiteral("数据操作"),
                                {"button_xiougai=开始修改 &K", "button_tijiaoxiougai=提交修改 &T",
                                 "button_delete=删除记录 &D", "button_cancel=关闭 &C"}}};
        buyer.keyBox = QStringLiteral("DBEdit_qiougourenhao");
        // The detail window's cross-reference box is DBEdit_goumaifanghao, while the browse
        // window's is DBEdit_goudefanghao.
        buyer.detailCrossBox = QStringLiteral("DBEdit_goumaifanghao");
        buyer.detailNameEdit = QStringLiteral("DBEdit_name");
        buyer.detailDistrictList = QStringLiteral("DBComboBox_qiwangdiyu");
        buyer.detailCategoryList = QStringLiteral("DBComboBox_qiwangfangchanleibie");
        buyer.detailDatePicker = QStringLiteral("DBDateTimePicker_dengjishijian");
        buyer.detailNavigator = QStringLiteral("DBNavigator1");
        // Nineteen controls.
        buyer.lockable = QStringList{"DBEdit_name",             "DBEdit_age",              "DBComboBox_sex",
                                     "DBEdit_jiguan",           "DBEdit_shenfenzheng",     "DBEdit_zhongjiefei",
                                     "DBEdit_lianxidianhua",    "DBEdit_goumaifanghao",    "DBMemo_beizhu",
                                     "DBComboBox_qiwangdiyu",   "DBComboBox_qiwangfangchanleibie", "DBComboBox_qiwangtaoxing",
                                     "DBComboBox_qiwangmianji", "DBComboBox_qiwangjiage",  "DBComboBox_qiwanglouceng",
                                     "DBComboBox_qiwangzhuangxiou", "DBComboBox_qiwangquanshu", "DBEdit_qiwangluduan",
                                     "DBMemo_qiwangbeizhu"};
        // Ten of the nineteen lockable controls; no list is highlighted.
        buyer.highlighted = QStringList{"DBEdit_name",          "DBEdit_age",           "DBEdit_jiguan",
                                        "DBEdit_shenfenzheng",  "DBEdit_zhongjiefei",   "DBEdit_lianxidianhua",
                                        "DBEdit_goumaifanghao", "DBEdit_qiwangluduan",  "DBMemo_beizhu",
                                        "DBMemo_qiwangbeizhu"};
        // 期望出售价格 holds 面议, outside the list's items, as in the sale row.
        buyer.foreign = {QStringLiteral("期望出售价格"), QStringLiteral("面议"), QStringLiteral("DBComboBox_qiwangjiage")};
        buyer.detailWritesEmptyLists = true;
        buyer.detailHints = navigatorHints(QStringLiteral("刷新记录"));
        buyer.searchCountLabel = QStringLiteral("Label17");
        buyer.startSearchButton = QStringLiteral("button_start");
        buyer.viewButton = QStringLiteral("button_view");
        buyer.searchDeleteButton = QStringLiteral("button_delete");
        buyer.searchCloseButton = QStringLiteral("button_cancel");
        buyer.searchButtons = {{QStringLiteral("数据操作"),
                                {"button_start=开始查找 &K", "button_view=查看详细信息 &X", "button_delete=删除该记录 &D",
                                 "button_cancel=关闭 &C"}}};
        buyer.searchNavigator = QStringLiteral("DBNavigator1");
        // Six criteria, all over the buyer's own fields.
        buyer.criteria = {{"Edit_name", "姓名", "name"},
                          {"ComboBox_sex", "性别", "sex"},
                          {"Edit_age", "年龄", "age"},
                          {"Edit_jiguan", "籍贯", "jiguan"},
                          {"Edit_shenfenzheng", "身份证", "shenfenzheng"},
                          {"Edit_lianxidianhua", "联系电话", "dianhua"}};
        // Six columns; the bought house, at 117, is the widest.
        buyer.searchGrid = QStringList{"求购人号:64", "姓名:65", "性别:40", "身份证:66", "联系电话:66", "现已购买的房号:117"};
        // The buyer search shows the refresh hint too, so it has five hints.
        buyer.searchHints = navigatorHints(QStringLiteral("刷新记录"));
        buyer.searchCountLine = QStringList{"共找到：", "0", "条记录"};
        r.push_back(buyer);
        // Rows come back in push order, which builtKinds and the fixture's windows follow.
        return r;
    }();
    return rows;
}

// The row of a kind by its id ("rental", "sale", "rentSeeker", "buyer").
// The focus highlight of one control of an active window: money green
// (C0DCC0) while it has the focus when `highlighted`, never otherwise, and
// white again once the focus moved to `elsewhere`.
inline void checkFocusHighlight(QWidget *window, const QString &control, bool highlighted, const QString &elsewhere)
{
    const QColor green(0xC0, 0xDC, 0xC0), white(0xFF, 0xFF, 0xFF);
    // Focus settles only in the active window, so the window is made active before the focus is
    // set.
    QApplication::setActiveWindow(window);
    QWidget *w = child(window, control);
    // QVERIFY2 returns from this function on failure, naming the missing control.
    QVERIFY2(w, qPrintable(control));
    w->setFocus(Qt::TabFocusReason);
    // QTRY_VERIFY keeps processing events until the focus has arrived or the wait times out.
    QTRY_VERIFY(w->hasFocus());
    // Compared as a boolean: the base colour must be green exactly when highlighted says so.
    QCOMPARE(w->palette().color(QPalette::Base) == green, highlighted);
    child(window, elsewhere)->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!w->hasFocus());
    // A highlighted control must go back to plain white. Either way, it must not stay green.
    if (highlighted)
        QCOMPARE(w->palette().color(QPalette::Base), white);
    QVERIFY(w->palette().color(QPalette::Base) != green);
}

inline const RegisterKind &kindOf(const QString &id)
{
    // Matches the id as Latin-1 text. An unknown id ends the run through qFatal.
    for (const RegisterKind &k : registerKinds())
        if (QLatin1String(k.id) == id)
            return k;
    qFatal("no register kind %s", qPrintable(id));
}

// The kinds whose windows are built, of one side or of both.
inline QList<const RegisterKind *> builtKinds()
{
    // Pointers into the static rows, valid for the whole run and kept in the rows' order.
    QList<const RegisterKind *> out;
    for (const RegisterKind &k : registerKinds())
        if (k.built)
            out << &k;
    return out;
}
inline QList<const RegisterKind *> builtKinds(Side side)
{
    QList<const RegisterKind *> out;
    // Filters the built kinds, so a side's rows keep their table order too.
    for (const RegisterKind *k : builtKinds())
        if (k->side == side)
            out << k;
    return out;
}

// The built kinds of a side, or of both sides, as the rows of a
// data-driven test, in a column "kind" holding the kind's id.
inline void addKindRows(Side side)
{
    // A test calling this from its _data function gets one row per built kind of the side, named
    // by the id. With none built, it gets no rows.
    QTest::addColumn<QString>("kind");
    for (const RegisterKind *k : builtKinds(side))
        QTest::newRow(k->id) << QString::fromLatin1(k->id);
}
inline void addKindRows()
{
    QTest::addColumn<QString>("kind");
    for (const RegisterKind *k : builtKinds())
        QTest::newRow(k->id) << QString::fromLatin1(k->id);
}

// Fresh databases, the data module and the windows of every built kind,
// made for every test function.
class RegisterFixture {
public:
    RegisterFixture()
    {
        // Made before any window, so the windows are built over this data module.
        dm = ws.makeDataModule();
        session::setUserRole(1);
        // as at start-up: the browse windows first, then each kind's others
        for (const RegisterKind *k : builtKinds())
            windows.emplace_back(k->makeBrowse());
        // Each kind's registration, detail and search windows in turn, after all the browse
        // windows exist.
        for (const RegisterKind *k : builtKinds()) {
            windows.emplace_back(k->makeRegistration());
            windows.emplace_back(k->makeDetail());
            windows.emplace_back(k->makeSearch());
        }
    }
    // Clearing in the body destroys the windows before any other member, while the workspace and
    // data module still exist.
    ~RegisterFixture() { windows.clear(); }

    FormWindow *window(const QString &name) const
    {
        // Matched by object name. A name no window carries gives nullptr.
        for (const auto &w : windows)
            if (w->objectName() == name)
                return w.get();
        return nullptr;
    }
    // These getters look the kind up by id, then the window by name. An unknown id stops the run,
    // and a kind whose windows were not made gives nullptr.
    FormWindow *browse(const QString &kind) const { return window(kindOf(kind).browse); }
    FormWindow *registration(const QString &kind) const { return window(kindOf(kind).registration); }
    FormWindow *detail(const QString &kind) const { return window(kindOf(kind).detail); }
    FormWindow *search(const QString &kind) const { return window(kindOf(kind).search); }
    // Applies the kind's pointer to member to this fixture's data module.
    Query *query(const QString &kind) const { return dm->*kindOf(kind).query; }
    Query *otherQuery(const QString &kind) const { return dm->*kindOf(kind).otherQuery; }
    // Both db() and exec() go through the data module's ADOConnection1.
    Connection &db() const { return *dm->ADOConnection1; }
    void exec(const QString &sql) const { dm->ADOConnection1->exec(sql); }

    // The registration date of every seeded record.
    static inline const QDate seedDate{2005, 3, 7};

    // Inserts a record with the given columns straight into the kind's
    // table and returns its key.
    qlonglong insert(const QString &kind, const QList<QPair<QString, QVariant>> &columns) const
    {
        QStringList names, marks;
        for (const auto &c : columns) {
            // Column names are double-quoted because they are Chinese texts, some with parentheses
            // such as 收取中介费用(元). The table name goes in unquoted.
            names << QLatin1Char('"') + c.first + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        Statement st(db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(kindOf(kind).table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        // SQLite's placeholders count from 1, so column i binds at i + 1.
        for (int i = 0; i < columns.size(); ++i)
            st.bind(i + 1, columns[i].second);
        st.step();
        // The rowid of this connection's last insert, returned as the new record's key.
        return sqlite3_last_insert_rowid(db().handle());
    }
    // A record with every searched column filled in: the seed columns of
    // the kind, the given district (in the column the search tests narrow
    // by), phone, name and cross-reference, and the seed date with its
    // integer.
    qlonglong record(const QString &kind, const QString &district, const QString &phone,
                     const QVariant &crossReference = 0, const QString &name = QStringLiteral("Chen")) const
    {
        const RegisterKind &k = kindOf(kind);
        // The six kind-specific columns come first, then the kind's seed columns; with the
        // defaults, the cross-reference is the integer 0. The date is written as the ISO date with
        // a midnight time, and the integer as yyyyMMdd read as a number, so day d of month m of
        // year y gives y × 10000 + m × 100 + d.
        QList<QPair<QString, QVariant>> c{{k.narrowColumn, district},
                                          {k.nameColumn, name},
                                          {k.phoneColumn, phone},
                                          {k.dateColumn, seedDate.toString(Qt::ISODate) + QStringLiteral(" 00:00:00")},
                                          {k.dateIntegerColumn, seedDate.toString(QStringLiteral("yyyyMMdd")).toInt()},
                                          {k.crossReference, crossReference}};
        c += k.seedColumns;
        return insert(kind, c);
    }
    int gridRows(QWidget *window) const
    {
        auto *g = child<QAbstractItemView>(window, QStringLiteral("DBGrid1"));
        // -1 tells a window without a DBGrid1 view apart from an empty grid.
        return g ? g->model()->rowCount() : -1;
    }
    int rows(const QString &kind) const
    {
        // Counts every row of the kind's table, whether or not any window shows it.
        return dbValue(db(), QStringLiteral("SELECT count(*) FROM ") + kindOf(kind).table).toInt();
    }
    QVariant cell(const QString &kind, qlonglong key, const QString &column) const
    {
        const RegisterKind &k = kindOf(kind);
        // The column is double-quoted for its Chinese name; the key goes in as a number.
        return dbValue(db(), QStringLiteral("SELECT \"%1\" FROM %2 WHERE %3 = %4").arg(column, k.table, k.key).arg(key));
    }
    QString cellType(const QString &kind, qlonglong key, const QString &column) const
    {
        const RegisterKind &k = kindOf(kind);
        // The same query as cell, but it gives the type dbType reports for the stored value. That
        // tells the houses' integer 0 from the clients' text "0" in the cross-reference.
        return dbType(db(), QStringLiteral("SELECT \"%1\" FROM %2 WHERE %3 = %4").arg(column, k.table, k.key).arg(key));
    }
    // The greatest key of the kind's table.
    qlonglong lastKey(const QString &kind) const
    {
        const RegisterKind &k = kindOf(kind);
        return dbValue(db(), QStringLiteral("SELECT max(%1) FROM %2").arg(k.key, k.table)).toLongLong();
    }
    // Enters a criterion: picks the item in a list, types the text into an
    // edit. Characters beyond ASCII come as key events carrying the
    // character, as an input method delivers them.
    static void enter(QWidget *window, const QString &control, const QString &text)
    {
        QWidget *w = child(window, control);
        QVERIFY2(w, qPrintable(control));
        if (qobject_cast<QComboBox *>(w)) {
            // Lists are set by choosing the item, not by typing into them.
            choose(window, control, text);
            return;
        }
        // The edit is emptied first, so the keys replace its text rather than extend it.
        typeInto(window, control, QString());
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // Only a QLineEdit's text is read back for the comparison.
        QCOMPARE(qobject_cast<QLineEdit *>(w) ? qobject_cast<QLineEdit *>(w)->text() : QString(), text);
    }
    QString labelText(QWidget *window, const QString &name) const
    {
        auto *l = child<QLabel>(window, name);
        // A missing label yields <missing>, which no expected text matches, instead of a null
        // dereference.
        return l ? l->text() : QStringLiteral("<missing>");
    }

    Workspace ws;
    BoxScript boxes;
    TDM *dm = nullptr;
    // The fixture owns every window it made, and window() searches this list.
    std::vector<std::unique_ptr<FormWindow>> windows;
};
