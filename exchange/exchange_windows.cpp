/*
 * Connects the register screens to the spreadsheet exchange. An export starts in exportRegister,
 * which counts the whole table and the shared query's rows and shows TForm_daochu; its choice goes
 * to exportScope and exportQuery, which pick the records, ask for a file and call exportRecords
 * under a progress dialog. The import window TForm_daoru reads a sheet, proposes a register and a
 * column mapping, checks the rows with checkRows, writes them with writeRows and reopens the
 * register's shared query. Every file dialog goes through chooseFile, which a test can redirect
 * with setFileChooser.
 */
#include "exchange/exchange_windows.h"

#include "data/dm.h"
#include "data/register_selections.h"
#include "maintenance/maintenance_windows.h"
#include "platform/error.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/msgbox.h"
#include "ui/style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>

LazyWindow<TForm_daoru> Form_daoru;

namespace exchange {

namespace {

// A function-local static, so it exists on first use; while it is an empty function, chooseFile
// shows the real dialogs.
FileChooser &chooserHook()
{
    static FileChooser hook;
    return hook;
}

const QString kNotice = QStringLiteral("提示");
const QString kXlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV UTF-8（逗号分隔）(*.csv)");

// A set hook takes the call whole. For a save, a name typed without a suffix gets the chosen
// filter's suffix: with the CSV filter, 名单 becomes 名单.csv, and with any other filter it becomes
// 名单.xlsx. An open returns the path as chosen, or empty text when the user cancels.
QString chooseFile(QWidget *owner, bool save, const QString &caption, const QString &suggestion,
                   const QString &filters)
{
    if (chooserHook())
        return chooserHook()(owner, save, caption, suggestion, filters);
    QString selected;
    if (save) {
        QString path = filedialog::saveFileName(owner, caption, suggestion, filters, &selected);
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += selected == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        return path;
    }
    return filedialog::openFileName(owner, caption, filters, &selected);
}

// A progress dialog that shows itself only when the work takes a while.
class Progressing {
public:
    // Modal only to its owner's window. It appears only after 500 ms of work, and it closes itself
    // once the value reaches the maximum.
    Progressing(QWidget *owner, const QString &label)
        : m_dialog(label, QStringLiteral("取消"), 0, 100, owner)
    {
        m_dialog.setWindowTitle(kNotice);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoClose(true);
    }
    // The lambda keeps this object's address, so it must not be called after the Progressing is
    // destroyed. A total of 0 is raised to 1 so the range stays valid, and done is clamped into
    // it. The lambda returns false once 取消 was pressed, which tells the work to stop.
    Progress callback()
    {
        return [this](int done, int total) {
            m_dialog.setMaximum(qMax(total, 1));
            m_dialog.setValue(qMin(done, qMax(total, 1)));
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

}  // namespace

// An empty function restores the dialogs, because chooseFile tests the hook for emptiness.
void setFileChooser(FileChooser chooser) { chooserHook() = std::move(chooser); }

namespace {
// The register's records as its browse screen lists them all.
QString registerSql(const Register &reg) { return QStringLiteral("select * from %1").arg(reg.tableName()); }

// Counts every record of the table with its own statement, whatever the shared query now selects;
// it gives 0 when the statement yields no row.
int registerCount(const Register &reg)
{
    Statement count(*DM->ADOConnection1, QStringLiteral("select count(*) from %1").arg(reg.tableName()));
    return count.step() ? int(count.integer(0)) : 0;
}

// The register's shared query, opened with its current SQL when no screen
// has opened it yet, as the print-outs do.
Query *sharedQuery(const Register &reg)
{
    // Raises before the member pointer is followed when the data module is missing.
    if (!DM)
        raiseError(QStringLiteral("The data module was not created"));
    Query *q = DM->*reg.query;
    if (!q->isOpen())
        q->open();
    return q;
}
}  // namespace

void exportRegister(QWidget *owner, const Register &reg)
{
    const Query *q = sharedQuery(reg);
    const int whole = registerCount(reg);
    const int selected = q->rowCount();
    // The query counts as narrowed only when its SQL, with whitespace collapsed and case ignored,
    // differs from the plain select of the table and its row count also differs from the table's.
    // A search that happens to find every record therefore still proposes the whole register.
    const bool narrowed = q->sql().simplified().compare(registerSql(reg), Qt::CaseInsensitive) != 0 && selected != whole;
    auto *dialog = new TForm_daochu(owner, reg, whole, selected, narrowed);
    // The dialog deletes itself when closed, so nothing here keeps it. It does hold a reference to
    // reg, so reg must outlive it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->showWindow();
}

// Writes the records a query holds to a file the user chooses, telling how
// many went.
static void exportQuery(QWidget *owner, const Query &records, const QString &title, const QString &noun,
                 const QString &caption)
{
    // The suggestion is the title followed by today's date as yyyyMMdd and .xlsx, placed in the
    // start folder.
    const QString suggestion = QDir(filedialog::startFolder()).filePath(
        title + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx"));
    const QString path = chooseFile(owner, true, caption, suggestion, kXlsxFilter + QStringLiteral(";;") + kCsvFilter);
    if (path.isEmpty())
        return;
    int n = 0;
    {
        // Gone before the result is told: it never stands over the message.
        Progressing progress(owner, QStringLiteral("正在导出%1…").arg(title));
        // The format follows the suffix of the path as returned, so a name ending in .csv writes
        // CSV whichever filter was picked. Write errors are raised, not returned.
        n = exportRecords(records, path, formatOfPath(path), progress.callback());
    }
    // A negative count means the user cancelled in the progress dialog, and nothing is reported
    // then.
    if (n < 0)
        return;
    const QString file = QDir::toNativeSeparators(path);
    // Even with no records, the file is written and holds the title row.
    if (n == 0)
        notice(owner, kNotice, QStringLiteral("文件：%1\n没有%2记录可以导出，文件中只写了标题行。").arg(file, noun));
    else
        notice(owner, kNotice, QStringLiteral("文件：%1\n%2条%3记录导出成功！").arg(file).arg(n).arg(noun));
}

// A query of its own on the given connection, separate from the shared one, so exporting the whole
// register leaves the screens' selection as it was.
std::unique_ptr<Query> wholeRegisterQuery(Connection &c, const Register &reg)
{
    // read in key order through pages, never held whole
    auto q = std::make_unique<Query>(&c, registers::wholeRegister(reg.query));
    q->open();
    return q;
}

// The shared query is opened even when the whole register is chosen. In that case a separate query
// is made and freed when the function returns. The save dialog's caption is the export command
// without its last character.
void exportScope(QWidget *owner, const Register &reg, ExportScope scope)
{
    Query *shared = sharedQuery(reg);
    std::unique_ptr<Query> all;
    if (scope == ExportScope::Register)
        all = wholeRegisterQuery(*DM->ADOConnection1, reg);
    exportQuery(owner, all ? *all : *shared, reg.title, reg.noun, reg.exportCommand.chopped(1));
}

void exportHistory(QWidget *owner)
{
    // Ordered by 编号 descending, so the newest change comes first. The query lives only for this
    // call.
    Query history(DM->ADOConnection1, QStringLiteral("select * from 修改记录 order by 编号 desc"), QStringLiteral("修改记录"));
    history.open();
    exportQuery(owner, history, QStringLiteral("修改记录"), QStringLiteral("修改"), QStringLiteral("导出修改记录"));
}

}  // namespace exchange

using namespace exchange;

TForm_daochu::TForm_daochu(QWidget *owner, const Register &reg, int registerCount, int selectionCount, bool narrowed)
    : FormWindow(owner, QStringLiteral("Form_daochu"), reg.exportCommand.chopped(1), QSize(300, 160),
                 FixedBorder | StayOnTop | CentreOnMain | CloseAndMinimiseOnly | ThemedFrame),
      m_reg(reg),
      m_owner(owner)
{
    // Application modal: no other window takes input until 确定 or 取消 is pressed.
    setWindowModality(Qt::ApplicationModal);
    Label1 = place(new QLabel(QStringLiteral("导出哪些%1记录：").arg(reg.noun)), nullptr, QStringLiteral("Label1"),
                   QRect(16, 12, 268, 20));
    RadioButton_quanbu = place(new QRadioButton(QStringLiteral("全部%1（%2条）").arg(reg.title).arg(registerCount)),
                               nullptr, QStringLiteral("RadioButton_quanbu"), QRect(28, 40, 256, 24));
    RadioButton_chaxun = place(new QRadioButton(QStringLiteral("当前查询结果（%1条）").arg(selectionCount)), nullptr,
                               QStringLiteral("RadioButton_chaxun"), QRect(28, 70, 256, 24));
    auto *choices = new QButtonGroup(this);
    choices->addButton(RadioButton_quanbu);
    choices->addButton(RadioButton_chaxun);
    (narrowed ? RadioButton_chaxun : RadioButton_quanbu)->setChecked(true);
    button_queding = place(new QPushButton(QStringLiteral("确定 &O")), nullptr, QStringLiteral("button_queding"),
                           QRect(60, 116, 80, 28));
    button_quxiao = place(new QPushButton(QStringLiteral("取消 &C")), nullptr, QStringLiteral("button_quxiao"),
                          QRect(160, 116, 80, 28));
    button_queding->setDefault(true);
    onClick(QStringLiteral("button_queding"), &TForm_daochu::button_quedingClick);
    onClick(QStringLiteral("button_quxiao"), &TForm_daochu::button_quxiaoClick);
}

ExportScope TForm_daochu::scope() const
{
    return RadioButton_chaxun->isChecked() ? ExportScope::Selection : ExportScope::Register;
}

void TForm_daochu::button_quedingClick()
{
    // The choice is read before the window closes; the export then runs after this dialog is
    // already hidden.
    const ExportScope chosen = scope();
    close();   // the file dialog and the messages follow on the owner
    exportScope(m_owner, m_reg, chosen);
}

void TForm_daochu::button_quxiaoClick() { close(); }

TForm_daoru::TForm_daoru(QWidget *owner)
    : FormWindow(owner, QStringLiteral("Form_daoru"), QStringLiteral("导入数据"), QSize(640, 560),
                 FixedBorder | StayOnTop | CentreOnScreen | CloseAndMinimiseOnly | ThemedFrame)
{
    Label1 = place(new QLabel(QStringLiteral("导入到：")), nullptr, QStringLiteral("Label1"), QRect(12, 14, 60, 20));
    ComboBox_biao = place(new QComboBox, nullptr, QStringLiteral("ComboBox_biao"), QRect(76, 12, 150, 22));
    // Registers are added in allRegisters() order, so a combo index is an index into that vector;
    // currentRegister and loadFile both rely on this.
    for (const Register &r : allRegisters())
        ComboBox_biao->addItem(r.title);
    Label2 = place(new QLabel(QStringLiteral("文件：")), nullptr, QStringLiteral("Label2"), QRect(240, 14, 40, 20));
    Edit_wenjian = place(new QLineEdit, nullptr, QStringLiteral("Edit_wenjian"), QRect(282, 12, 250, 22));
    Edit_wenjian->setReadOnly(true);
    button_xuanze = place(new QPushButton(QStringLiteral("选择文件… &F")), nullptr, QStringLiteral("button_xuanze"),
                          QRect(538, 11, 92, 24));
    Label_bianma = place(new QLabel, nullptr, QStringLiteral("Label_bianma"), QRect(12, 40, 618, 18));

    Label3 = place(new QLabel(QStringLiteral("前20行预览：")), nullptr, QStringLiteral("Label3"), QRect(12, 62, 200, 18));
    Grid_yulan = place(new QTableWidget, nullptr, QStringLiteral("Grid_yulan"), QRect(12, 82, 618, 150));
    // Both grids are read-only. A mapping changes only through the combo boxes that fillMapping
    // places in the second column.
    Grid_yulan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_yulan->verticalHeader()->setDefaultSectionSize(20);

    Label4 = place(new QLabel(QStringLiteral("列的对应（可以修改）：")), nullptr, QStringLiteral("Label4"),
                   QRect(12, 238, 300, 18));
    Grid_duiying = place(new QTableWidget, nullptr, QStringLiteral("Grid_duiying"), QRect(12, 258, 300, 250));
    Grid_duiying->setColumnCount(2);
    Grid_duiying->setHorizontalHeaderLabels({QStringLiteral("表中的列"), QStringLiteral("取自表格的列")});
    Grid_duiying->horizontalHeader()->setStretchLastSection(true);
    Grid_duiying->verticalHeader()->hide();
    Grid_duiying->verticalHeader()->setDefaultSectionSize(22);
    Grid_duiying->setColumnWidth(0, 120);
    Grid_duiying->setEditTriggers(QAbstractItemView::NoEditTriggers);

    Label5 = place(new QLabel(QStringLiteral("不能导入的行：")), nullptr, QStringLiteral("Label5"), QRect(322, 238, 300, 18));
    List_jujue = place(new QListWidget, nullptr, QStringLiteral("List_jujue"), QRect(322, 258, 308, 250));
    Label_jieguo = place(new QLabel, nullptr, QStringLiteral("Label_jieguo"), QRect(12, 516, 300, 34));
    Label_jieguo->setWordWrap(true);

    button_jiancha = place(new QPushButton(QStringLiteral("检查 &K")), nullptr, QStringLiteral("button_jiancha"),
                           QRect(330, 520, 90, 28));
    button_daoru = place(new QPushButton(QStringLiteral("开始导入 &I")), nullptr, QStringLiteral("button_daoru"),
                         QRect(430, 520, 100, 28));
    button_guanbi = place(new QPushButton(QStringLiteral("关闭 &C")), nullptr, QStringLiteral("button_guanbi"),
                          QRect(540, 520, 90, 28));

    onClick(QStringLiteral("button_xuanze"), &TForm_daoru::button_xuanzeClick);
    onClick(QStringLiteral("button_jiancha"), &TForm_daoru::button_jianchaClick);
    onClick(QStringLiteral("button_daoru"), &TForm_daoru::button_daoruClick);
    onClick(QStringLiteral("button_guanbi"), &TForm_daoru::button_guanbiClick);
    // A change of register rebuilds the mapping for the loaded sheet and clears the last check.
    connect(ComboBox_biao, &QComboBox::currentIndexChanged, this, guarded([this](int) { ComboBox_biaoChange(); }));
    // Nothing is loaded yet, so the result label asks for a file.
    clearCheck();
}

const Register &TForm_daoru::currentRegister() const
{
    // The index is clamped to the vector's range, so no selection (index -1) yields the first
    // register.
    return allRegisters().at(qBound(0, ComboBox_biao->currentIndex(), int(allRegisters().size()) - 1));
}

void TForm_daoru::button_xuanzeClick()
{
    const QString path = chooseFile(this, false, QStringLiteral("选择要导入的文件"), filedialog::startFolder(),
                                    QStringLiteral("电子表格 (*.xlsx *.csv *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        loadFile(path);
}

void TForm_daoru::loadFile(const QString &path)
{
    // The sheet is read into a local before m_sheet changes, so a file that raises while being
    // read leaves the previous sheet and the window as they were.
    Sheet s = readSheet(path);
    m_sheet = std::move(s);
    m_loaded = true;
    // The register the sheet's titles fit best is proposed in place of the
    // last one chosen.
    const Register &best = bestRegister(m_sheet.header, currentRegister());
    {
        // Signals are blocked so this change does not run ComboBox_biaoChange; fillMapping runs
        // below anyway. The index is best's position in allRegisters(), so bestRegister must
        // return a reference into that vector.
        const QSignalBlocker quiet(ComboBox_biao);
        ComboBox_biao->setCurrentIndex(int(&best - allRegisters().data()));
    }
    Edit_wenjian->setText(QDir::toNativeSeparators(path));
    Label_bianma->setText(QStringLiteral("读作 %1，标题行有%2列，数据共%3行；表格的标题最符合「%4」。")
                              .arg(m_sheet.encoding)
                              .arg(m_sheet.header.size())
                              .arg(m_sheet.rows.size())
                              .arg(best.title));
    fillPreview();
    fillMapping();
    clearCheck();
}

// Shows at most 20 rows. Each row's label is its line in the sheet from m_sheet.lines, or 0 when
// lines is shorter. Cells beyond the header's width are dropped, and short rows leave empty cells.
void TForm_daoru::fillPreview()
{
    Grid_yulan->clear();
    Grid_yulan->setColumnCount(m_sheet.header.size());
    Grid_yulan->setHorizontalHeaderLabels(m_sheet.header);
    const int shown = qMin(20, int(m_sheet.rows.size()));
    Grid_yulan->setRowCount(shown);
    QStringList lines;
    for (int r = 0; r < shown; ++r) {
        lines << QString::number(m_sheet.lines.value(r));
        const QStringList &row = m_sheet.rows[r];
        for (int c = 0; c < row.size() && c < m_sheet.header.size(); ++c)
            Grid_yulan->setItem(r, c, new QTableWidgetItem(row[c]));
    }
    Grid_yulan->setVerticalHeaderLabels(lines);
}

void TForm_daoru::fillMapping()
{
    const Register &reg = currentRegister();
    const QVector<ColumnRule> rules = reg.rules();
    // Before any file is loaded, every rule is proposed as -1 and each combo offers only （不导入）.
    const Mapping proposed = m_loaded ? proposeMapping(m_sheet.header, reg) : Mapping(rules.size(), -1);
    Grid_duiying->clearContents();
    Grid_duiying->setRowCount(0);
    for (int r = 0; r < rules.size(); ++r) {
        // Skip and Computed columns are never taken from the sheet, so they get no grid row.
        if (rules[r].fill == Fill::Skip || rules[r].fill == Fill::Computed)
            continue;
        const int row = Grid_duiying->rowCount();
        Grid_duiying->insertRow(row);
        auto *name = new QTableWidgetItem(rules[r].column);
        // The rule's index in rules() is stored in the name cell, so mapping() can put the choice
        // back in its place even though skipped rules leave gaps.
        name->setData(Qt::UserRole, r);
        Grid_duiying->setItem(row, 0, name);
        auto *choice = new QComboBox;
        choice->setObjectName(QStringLiteral("ComboBox_lie_") + rules[r].column);
        choice->addItem(QStringLiteral("（不导入）"), -1);
        for (int c = 0; c < m_sheet.header.size(); ++c)
            choice->addItem(QStringLiteral("%1. %2").arg(c + 1).arg(m_sheet.header[c]), c);
        // Index 0 is （不导入） with data -1, and sheet column c sits at index c+1, so proposed[r]+1
        // picks the matching item: a proposal of 2 selects the item labelled "3. " followed by the
        // third title.
        choice->setCurrentIndex(proposed[r] + 1);
        // Any change to the mapping discards the results of the last check.
        connect(choice, &QComboBox::currentIndexChanged, this, [this](int) { clearCheck(); });
        Grid_duiying->setCellWidget(row, 1, choice);
    }
}

Mapping TForm_daoru::mapping() const
{
    // Every rule starts at -1, so Skip and Computed rules, which have no grid row, stay unmapped.
    // Each other rule gets the chosen sheet column index, or -1 for （不导入）.
    Mapping m(currentRegister().rules().size(), -1);
    for (int row = 0; row < Grid_duiying->rowCount(); ++row) {
        const int rule = Grid_duiying->item(row, 0)->data(Qt::UserRole).toInt();
        if (auto *choice = qobject_cast<QComboBox *>(Grid_duiying->cellWidget(row, 1)))
            m[rule] = choice->currentData().toInt();
    }
    return m;
}

void TForm_daoru::clearCheck()
{
    List_jujue->clear();
    Label_jieguo->setText(m_loaded ? QStringLiteral("请检查列的对应，然后按“检查”或“开始导入”。")
                                   : QStringLiteral("请选择要导入的 CSV 或 XLSX 文件。"));
}

CheckedRows TForm_daoru::check()
{
    // Raises when no file has been loaded, so checkRows never sees an empty default sheet.
    if (!m_loaded)
        raiseError(QStringLiteral("请先选择要导入的文件。"));
    const CheckedRows checked = checkRows(m_sheet, mapping(), currentRegister(), QDateTime::currentDateTime());
    List_jujue->clear();
    // Each refused row is listed under its line number in the sheet, together with the reason
    // checkRows gave.
    for (const Refusal &r : checked.refused)
        List_jujue->addItem(QStringLiteral("第%1行：%2").arg(r.line).arg(r.reason));
    Label_jieguo->setText(QStringLiteral("可以导入%1行，不能导入%2行。").arg(checked.rows.size()).arg(checked.refused.size()));
    return checked;
}

void TForm_daoru::button_jianchaClick() { check(); }

void TForm_daoru::button_daoruClick()
{
    // A fresh check runs first, so the rows written are the ones produced by the mapping as it
    // stands now. When nothing passes, nothing further is asked.
    const CheckedRows checked = check();
    const Register &reg = currentRegister();
    if (checked.rows.isEmpty()) {
        notice(this, kNotice, QStringLiteral("没有可以导入的行，数据库没有改变。"));
        return;
    }
    // The fit warning comes first; if the user declines, the label says the database is unchanged
    // and nothing is written.
    const QString warning = fitWarning(m_sheet.header, mapping(), reg);
    if (!warning.isEmpty() && !askYesNo(this, kNotice, warning)) {
        Label_jieguo->setText(QStringLiteral("没有导入，数据库没有改变。"));
        return;
    }
    // Declining here leaves the refused list and the check's counts on view.
    if (!checked.refused.isEmpty()
        && !askYesNo(this, kNotice,
                     QStringLiteral("有%1行不符合要求，不会导入（原因见列表）。\n要导入其余的%2行吗？")
                         .arg(checked.refused.size())
                         .arg(checked.rows.size())))
        return;
    // Raises before the member pointer is followed when the data module is missing.
    if (!DM)
        raiseError(QStringLiteral("The data module was not created"));
    Query *q = DM->*reg.query;
    // A pending insert or edit is settled first, as every cursor move does.
    if (q->state() == QueryState::Inserting || q->state() == QueryState::Editing)
        q->post();
    int n = 0;
    {
        Progressing progress(this, QStringLiteral("正在导入%1…").arg(reg.title));
        // The backup step is handed to writeRows as a callback rather than run here. A negative
        // result means the import was cancelled.
        n = writeRows(*DM->ADOConnection1, reg, checked, [] { backupCopy(GenerationKind::BeforeImport); }, progress.callback());
    }
    if (n < 0) {
        notice(this, kNotice, QStringLiteral("导入已取消，数据库没有改变。"));
        return;
    }
    // The screens of the register show the new records: the query runs its
    // selection again.
    if (q->isOpen()) {
        // Only an open query is reopened; a closed one will run its own SQL when a screen opens
        // it.
        q->close();
        q->open();
    }
    Label_jieguo->setText(QStringLiteral("已导入%1行，不能导入%2行。").arg(n).arg(checked.refused.size()));
    notice(this, kNotice, QStringLiteral("成功导入%1条%2记录！").arg(n).arg(reg.noun));
}

void TForm_daoru::button_guanbiClick() { close(); }

void TForm_daoru::ComboBox_biaoChange()
{
    // The new register has other rules, so the mapping is proposed again for the sheet already
    // loaded.
    fillMapping();
    clearCheck();
}
