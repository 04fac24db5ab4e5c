/*
 * Builds and runs the statistics window: one tab per view, each with an optional house-pair list
 * and category list, a note, a chart and a table. The period comes from the choice list and the
 * two date edits. Each reload asks figures for a Table with that period and the page's options,
 * keeps it in the page, refills the grid and replaces the chart. The kept table then feeds the
 * chart title, the printed report, both exports and openRecords, which turns a clicked row and
 * column into records shown in a register's browse window. Changing the period or pressing 刷新
 * reloads all views within one Reading.
 */
#include "stats/stats_window.h"
#include "ui/date_edit.h"

#include "clients/client_kinds.h"
#include "data/dm.h"
#include "exchange/export.h"
#include "listings/listing_kinds.h"
#include "platform/error.h"
#include "platform/file_dialogs.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "registers/choices.h"
#include "reportengine/preview.h"
#include "stats/charts.h"
#include "stats/stats_print.h"
#include "ui/art.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSaveFile>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>

namespace stats {

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

constexpr int ClientWidth = 1180, ClientHeight = 640;
// Controls start 10 px to the right of the window's strip, and Width is what remains of the client
// area after a 10 px margin on each side.
const int Left = ScreenWindow::StripWidth + 10;
const int Width = ClientWidth - Left - 10;
// The chart's width: the rents' and prices' table has the most columns.
int chartWidth(View v) { return v == View::Amounts ? 560 : 620; }

// The suffix of each view's control names.
QString suffix(View v)
{
    switch (v) {
    case View::Registrations: return u("dengji");
    case View::Houses: return u("fangyuan");
    case View::Amounts: return u("jiage");
    case View::Deals: return u("chengjiao");
    case View::Unfitted: return u("wupipei");
    }
    return {};
}

// What a view says under its options about how it counts.
QString hint(View v)
{
    switch (v) {
    case View::Registrations: return u("按登记日期统计四个登记表每月新登记的记录。");
    case View::Houses: return u("期间内登记的房源，按地域分为空闲与已成交。");
    case View::Amounts: return u("租金折合元/月；区间取中点，“以上”取下限，“以下”取一半。");
    case View::Deals: return u("未取消的成交，按成交日期统计笔数与双方佣金。");
    case View::Unfitted: return u("无房求租人、求购人：没有一套空闲房源相符的空闲客户；滞租、滞售：没有一位空闲客户相符的空闲房源。");
    }
    return {};
}

// Any subject other than the first three, Buyer included, gets the buyers' browse kind.
const registers::BrowseKind &browseOf(Subject s)
{
    switch (s) {
    case Subject::Rental: return listing::rentalBrowse();
    case Subject::Sale: return listing::saleBrowse();
    case Subject::RentSeeker: return client::rentSeekerBrowse();
    case Subject::Buyer: break;
    }
    return client::buyerBrowse();
}

Connection &db()
{
    // Raises an error rather than dereferencing a missing data module.
    if (!DM)
        raiseError(u("The data module was not created"));
    return *DM->ADOConnection1;
}

}

StatsScreen::StatsScreen(QWidget *owner)
    : ScreenWindow(owner, u("Form_tongji"), u("统计分析"), QSize(ClientWidth, ClientHeight),
                   (initArtResources(), u(":/art/strip_3.jpg")))
{
    addLabel(nullptr, u("Label_qijian"), u("统计期间："), QRect(Left, 10, 70, 22));
    m_choice = place(new QComboBox, nullptr, u("ComboBox_qijian"), QRect(Left + 72, 8, 100, 24));
    m_choice->addItems(periodChoiceNames());
    m_from = place(new DateEdit, nullptr, u("DateEdit_cong"), QRect(Left + 182, 8, 110, 24));
    addLabel(nullptr, u("Label_zhi"), u("至"), QRect(Left + 298, 10, 20, 22));
    m_to = place(new DateEdit, nullptr, u("DateEdit_dao"), QRect(Left + 320, 8, 110, 24));
    addButton(nullptr, u("button_shuaxin"), u("刷新 &R"), QRect(Left + 442, 6, 90, 28));

    m_tabs = place(new QTabWidget, nullptr, u("PageControl1"), QRect(Left, 40, Width, 520));
    for (View v : AllViews)
        buildPage(v);

    // the buttons under the views, each with its handler
    struct ButtonDef {
        const char *name, *caption;
        int x, width;
        void (StatsScreen::*handler)();
    };
    // Each row pairs a button's name and caption with its place in the group box and the member it
    // calls. The close button sits 110 px from the group's right edge.
    const ButtonDef buttons[] = {{"button_dayin", "打印 &P", 10, 100, &StatsScreen::button_dayinClick},
                                 {"button_daochu", "导出表格 &E", 120, 110, &StatsScreen::button_daochuClick},
                                 {"button_tupian", "导出图表 &G", 240, 110, &StatsScreen::button_tupianClick},
                                 {"button_cancel", "关闭 &C", Width - 110, 100, &StatsScreen::button_cancelClick}};
    QGroupBox *group = addGroup(u("GroupBox1"), u("数据操作"), QRect(Left, ClientHeight - 72, Width, 64));
    for (const ButtonDef &b : buttons) {
        addButton(group, u(b.name), u(b.caption), QRect(b.x, 22, b.width, 30));
        onClick(u(b.name), b.handler);
    }
    onClick(u("button_shuaxin"), &StatsScreen::button_shuaxinClick);
    // activated fires only on a user's pick, so setting the index in code does not reload here;
    // setPeriod calls the change handler itself.
    connect(m_choice, &QComboBox::activated, this, guarded([this](int) { ComboBox_qijianChange(); }));
    // this month's days at first; a date typed by hand makes the period a
    // chosen one, which 刷新 reads
    const Period p = periodOf(PeriodChoice::ThisMonth, QDate::currentDate());
    m_from->setDate(p.from);
    m_to->setDate(p.to);
    for (DateEdit *e : {m_from, m_to})
        connect(e, &DateEdit::dateChanged, this, [this] {
            const QSignalBlocker quiet(m_choice);
            m_choice->setCurrentIndex(int(PeriodChoice::Chosen));
        });
}

void StatsScreen::buildPage(View v)
{
    Page &pg = page(v);
    pg.widget = new QWidget;
    pg.widget->setObjectName(u("TabSheet_") + suffix(v));
    m_tabs->addTab(pg.widget, viewName(v));
    const int inner = Width - 8;
    int x = 6;
    // Only the houses and amounts views get the rent/sale list. x moves past each list placed, so
    // the note fills whatever is left of the row.
    if (v == View::Houses || v == View::Amounts) {
        pg.pair = place(new QComboBox, pg.widget, u("ComboBox_fangyuan_") + suffix(v), QRect(x, 6, 90, 24));
        pg.pair->addItems({u("出租房"), u("出售房")});
        connect(pg.pair, &QComboBox::activated, this, guarded([this, v](int) { reload(v); }));
        x += 100;
    }
    if (v == View::Houses) {
        pg.category = place(new QComboBox, pg.widget, u("ComboBox_leibie"), QRect(x, 6, 110, 24));
        pg.category->addItem(u("全部类别"));
        // Index 0 stays 全部类别, which options reads as no category.
        pg.category->addItems(registers::choices::categories());
        connect(pg.category, &QComboBox::activated, this, guarded([this, v](int) { reload(v); }));
        x += 120;
    }
    auto *note = place(new QLabel(hint(v)), pg.widget, u("Label_shuoming_") + suffix(v), QRect(x, 6, inner - x, 24));
    note->setWordWrap(false);

    const int chart = chartWidth(v);
    pg.chart = place(new QChartView, pg.widget, u("Chart_") + suffix(v), QRect(6, 36, chart, 450));
    pg.chart->setRenderHint(QPainter::Antialiasing);
    pg.grid = place(new QTableWidget, pg.widget, u("Grid_") + suffix(v), QRect(chart + 12, 36, inner - chart - 12, 450));
    pg.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pg.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    pg.grid->verticalHeader()->hide();
    pg.grid->verticalHeader()->setDefaultSectionSize(22);
    // long titles wrap under each other, so that every column shows whole
    pg.grid->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // a double click on a row of the table opens its records as a click on its bar does
    connect(pg.grid, &QTableWidget::cellDoubleClicked, this, guarded([this, v](int row, int column) {
                // Column 0 holds the row's label, so a double click there opens the first number
                // column. Columns 0 and 1 both give 0, and column 3 gives 2.
                openRecords(v, row, std::max(0, column - 1));
            }));
}

void StatsScreen::showEvent(QShowEvent *e)
{
    ScreenWindow::showEvent(e);
    // Only shows the program asks for reload. A spontaneous show, such as the window system
    // restoring the window, keeps the figures as they are.
    if (!e->spontaneous())
        runGuarded([this] { reloadAll(); });
}

Period StatsScreen::period() const
{
    return periodOf(PeriodChoice(m_choice->currentIndex()), QDate::currentDate(), m_from->date(), m_to->date());
}

void StatsScreen::setPeriod(PeriodChoice choice, const QDate &from, const QDate &to)
{
    m_choice->setCurrentIndex(int(choice));
    // Other choices ignore from and to; ComboBox_qijianChange then computes their days.
    if (choice == PeriodChoice::Chosen) {
        m_from->setDate(from);
        m_to->setDate(to);
    }
    ComboBox_qijianChange();
}

void StatsScreen::ComboBox_qijianChange()
{
    const Period p = period();
    {
        // Blocked so that setting the computed dates does not flip the choice to Chosen through
        // the edits' dateChanged handler.
        const QSignalBlocker a(m_from), b(m_to);
        m_from->setDate(p.from);
        m_to->setDate(p.to);
    }
    reloadAll();
}

// A tab widget with no current tab reports -1, which is read here as the first view.
View StatsScreen::currentView() const { return AllViews[std::max(0, m_tabs->currentIndex())]; }
void StatsScreen::setCurrentView(View v) { m_tabs->setCurrentIndex(int(v)); }

Options StatsScreen::options(View v) const
{
    const Page &pg = page(v);
    Options o;
    if (pg.pair)
        o.pair = pg.pair->currentIndex() == 1 ? Pair::Sale : Pair::Rent;
    if (pg.category && pg.category->currentIndex() > 0)
        o.category = pg.category->currentText();
    return o;
}

void StatsScreen::setOptions(View v, const Options &o)
{
    Page &pg = page(v);
    if (pg.pair)
        pg.pair->setCurrentIndex(o.pair == Pair::Sale ? 1 : 0);
    if (pg.category)
        pg.category->setCurrentIndex(o.category.isEmpty() ? 0 : std::max(0, pg.category->findText(o.category)));
    reload(v);
}

void StatsScreen::button_shuaxinClick() { reloadAll(); }

void StatsScreen::reloadAll()
{
    Reading reading(db());
    for (View v : AllViews)
        reload(v, &reading);
}

QString StatsScreen::subtitle(View v) const
{
    const Options o = options(v);
    const QString houses = o.pair == Pair::Rent ? u("出租房") : u("出售房");
    switch (v) {
    case View::Houses: return houses + u("，") + (o.category.isEmpty() ? u("全部类别") : o.category);
    // For the amounts view the unit follows the pair: 元/月 for rents, 元 for prices.
    case View::Amounts: return houses + (o.pair == Pair::Rent ? u("租金(元/月)") : u("价格(元)"));
    default: return {};
    }
}

QString StatsScreen::chartTitle(View v) const
{
    QString title = viewName(v);
    const QString sub = subtitle(v);
    if (!sub.isEmpty())
        title += u("（%1）").arg(sub);
    const Table &t = table(v);
    // The deals' total row is the table's last. Its first two values are summed into the deal
    // count and its fifth is shown as money; value() gives 0 for an index the row lacks.
    if (v == View::Deals && t.hasTotal) {
        const QList<double> &total = t.rows.last().values;
        title += u("：成交 %1 笔，佣金合计 %2 元").arg(total.value(0) + total.value(1)).arg(daily::moneyText(total.value(4)));
    }
    return title;
}

void StatsScreen::reload(View v, Reading *reading)
{
    Page &pg = page(v);
    // A refresh passes its Reading. A reload on its own, from a page's list or from setOptions,
    // reads through the data module's connection.
    pg.table = reading ? figures(*reading, v, period(), options(v)) : figures(db(), v, period(), options(v));
    const Table &t = pg.table;

    // clear drops the old items and headers before the new table's size and titles are set.
    pg.grid->clear();
    pg.grid->setColumnCount(t.columnCount());
    pg.grid->setRowCount(int(t.rows.size()));
    pg.grid->setHorizontalHeaderLabels(t.titles);
    for (int r = 0; r < t.rows.size(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            auto *item = new QTableWidgetItem(t.text(r, c));
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            pg.grid->setItem(r, c, item);
        }
    // the label as wide as it needs, the numbers sharing the rest
    pg.grid->resizeColumnToContents(0);
    const int numbers = std::max(1, t.columnCount() - 1);
    // For example, a grid 500 px wide with a 1 px frame and a 120 px label column leaves 500 − 2 −
    // 120 − 4 = 374 px. Three number columns then get 124 px each, and no column goes below 48.
    const int rest = pg.grid->width() - 2 * pg.grid->frameWidth() - pg.grid->columnWidth(0) - 4;
    for (int c = 1; c < t.columnCount(); ++c)
        pg.grid->setColumnWidth(c, std::max(48, rest / numbers));
    // Leaves room for three lines of wrapped heading text plus 8 px.
    pg.grid->horizontalHeader()->setFixedHeight(3 * pg.grid->fontMetrics().height() + 8);

    QChart *old = pg.chart->chart();
    // Clicks on the new chart come back as openRecords with the clicked figure's row and column.
    pg.chart->setChart(makeChart(v, t, chartTitle(v), [this, v](int row, int column) {
        runGuarded([&] { openRecords(v, row, column); });
    }));
    // QChartView releases its previous chart without deleting it, so the old chart is deleted
    // after the new one is set.
    delete old;
}

void StatsScreen::openRecords(View v, int row, int column)
{
    Records r;
    // Nothing happens when recordsBehind returns false for the figure.
    if (!recordsBehind(db(), v, period(), options(v), table(v), row, column, &r))
        return;
    const registers::BrowseKind &k = browseOf(r.subject);
    FormWindow *browse = FormWindow::find(k.objectName);
    if (!browse)
        raiseError(u("The window was not created"));
    // shown first (a browse window shown brings back its whole table), then
    // narrowed as its search narrows it
    browse->showWindow();
    (DM->*k.query)->requeryRows(k.whole.table, engine::Sql{r.condition, parameterNames(r.params), {}}, r.params);
}

QImage StatsScreen::chartPicture(View v, const QSize &size, qreal scale) const
{
    return chartImage(v, table(v), chartTitle(v), size, scale);
}

std::shared_ptr<rpt::Report> StatsScreen::report(View v) const
{
    // The chart is drawn at 720×380 with scale 2.5 for the page.
    return viewReport(v, period(), subtitle(v), table(v), chartPicture(v, QSize(720, 380), 2.5));
}

void StatsScreen::exportTable(View v, const QString &path) const
{
    const Table &t = table(v);
    QList<QVariantList> rows;
    for (const Table::Row &r : t.rows) {
        // Values go out as numbers rather than the table's formatted texts, so the workbook can
        // compute with them.
        QVariantList row{r.label};
        for (double x : r.values)
            row << x;
        rows << row;
    }
    exchange::exportTable(path, viewName(v), t.titles, rows);
}

void StatsScreen::exportChart(View v, const QString &path) const
{
    const QImage image = chartPicture(v, QSize(960, 540), 2);
    QSaveFile file(path);
    // QSaveFile replaces the file only on commit, so a failed open or a failed encoding leaves any
    // earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        raiseError(u("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

void StatsScreen::button_dayinClick()
{
    auto r = report(currentView());
    // The preview is titled with the definition's name: 统计分析 followed by the view's name.
    rpt::previewAndWait(r, r->definition().name);
}

namespace {
// Asks where to save, offering `name` with the filter's kind; writes there
// with `write` and says so.
template <typename F>
void saveAs(QWidget *owner, const QString &caption, const QString &name, const QString &filter, const QString &done, F write)
{
    const QString path = filedialog::saveFileName(owner, caption, name, filter);
    // An empty path means the dialog was cancelled, so nothing is written and no notice is shown.
    // An error raised by write also skips the notice.
    if (path.isEmpty())
        return;
    write(path);
    notice(owner, u("提示"), done);
}
}

void StatsScreen::button_daochuClick()
{
    const View v = currentView();
    saveAs(this, u("导出统计表"), viewName(v) + u(".xlsx"), u("Excel 工作簿 (*.xlsx)"), u("统计表已导出！"),
           [&](const QString &path) { exportTable(v, path); });
}

void StatsScreen::button_tupianClick()
{
    const View v = currentView();
    saveAs(this, u("导出图表"), viewName(v) + u(".png"), u("PNG 图片 (*.png)"), u("图表已导出！"),
           [&](const QString &path) { exportChart(v, path); });
}
}
