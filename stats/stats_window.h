#pragma once
// The window "统计分析": a period (本月, 上月, 本年 or chosen dates) and five
// views, each a chart with its table beside it. A click on a bar, box or
// point shows the records behind it in the register's browse window,
// narrowed as its search narrows it; each view prints (chart and table on
// one page), exports its table to a workbook and its chart to a PNG file.
// 刷新 reads every figure again from the engine (other desks' changes too).
#include "reportengine/report.h"
#include "stats/figures.h"
#include "ui/screen.h"

#include <QImage>

#include <array>
#include <memory>

class QChartView;
class QComboBox;
class DateEdit;
class QTabWidget;
class QTableWidget;

namespace stats {

class StatsScreen : public ScreenWindow {
    Q_OBJECT
public:
    explicit StatsScreen(QWidget *owner);

    void ComboBox_qijianChange();   // a period chosen from the list
    void button_shuaxinClick();     // every view read again
    void button_dayinClick();       // the current view printed
    void button_daochuClick();      // its table to a workbook
    void button_tupianClick();      // its chart to a PNG file
    void button_cancelClick() { close(); }

    Period period() const;
    // Sets the period's choice (and, for chosen dates, its days) and reads
    // every view again.
    void setPeriod(PeriodChoice choice, const QDate &from = {}, const QDate &to = {});
    View currentView() const;
    void setCurrentView(View v);
    Options options(View v) const;
    // Sets what a view shows beside the period and reads it again.
    void setOptions(View v, const Options &o);

    const Table &table(View v) const { return page(v).table; }
    QChartView *chartView(View v) const { return page(v).chart; }
    QTableWidget *grid(View v) const { return page(v).grid; }

    // Shows the records behind a figure in the register's browse window.
    void openRecords(View v, int row, int column);
    // What the buttons write, without their file dialogs.
    void exportTable(View v, const QString &path) const;
    void exportChart(View v, const QString &path) const;
    std::shared_ptr<rpt::Report> report(View v) const;
    QImage chartPicture(View v, const QSize &size, qreal scale) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Page {
        QWidget *widget = nullptr;
        QChartView *chart = nullptr;
        QTableWidget *grid = nullptr;
        QComboBox *pair = nullptr;       // the houses' and the amounts' pair of registers
        QComboBox *category = nullptr;   // the houses' category
        Table table;
    };
    Page &page(View v) { return m_pages[size_t(v)]; }
    const Page &page(View v) const { return m_pages[size_t(v)]; }
    void buildPage(View v);
    // Reads a view again, within a refresh's reading or in one of its own.
    void reload(View v, Reading *reading = nullptr);
    void reloadAll();
    // The chart's title: the view, what it shows and, for the deals, the total.
    QString chartTitle(View v) const;
    QString subtitle(View v) const;

    QComboBox *m_choice;
    DateEdit *m_from, *m_to;
    QTabWidget *m_tabs;
    std::array<Page, 5> m_pages;
};
}

class TForm_tongji : public stats::StatsScreen {
    Q_OBJECT
public:
    explicit TForm_tongji(QWidget *owner = nullptr) : StatsScreen(owner) {}
};
