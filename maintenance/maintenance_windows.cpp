/*
 * Backs up, restores and empties the record database through three windows that share global
 * state. backupCopy writes a new generation through the backup window's store when that window
 * exists, so its clock and the option.ini rules apply, and otherwise through a store on the backup
 * folder alone. The backup window saves the automatic backup choice and the retention rules in
 * option.ini, lists the generations, and restores one through a fixed sequence of check, keep and
 * replace. The cleanup options window asks twice, may take a backup, then starts the wait window.
 * The wait window reads the options window's check boxes on its fourth timer tick and empties
 * those tables in one pass.
 */
#include "maintenance/maintenance_windows.h"

#include "data/backup.h"
#include "data/cleanup.h"
#include "data/register_selections.h"
#include "data/dm.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QColor>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Each is tested with its bool conversion before use, so backupCopy, button_clearClick and runPass
// act on a window only once it exists.
LazyWindow<Tform_db_bak> form_db_bak;
LazyWindow<TForm23> Form23;
LazyWindow<Tform_clear_londing> form_clear_londing;

QString backupFilePath() { return dataFolder() + QStringLiteral("db_bak/house.bak"); }

QString optionFilePath() { return dataFolder() + QStringLiteral("option.ini"); }

QString backupFolderPath() { return dataFolder() + QStringLiteral("db_bak/"); }

// The list is refreshed on both outcomes while the backup window is visible; on failure the error
// is rethrown unchanged after that refresh.
qint64 backupCopy(GenerationKind kind)
{
    if (!DM)
        raiseError(QStringLiteral("The data module was not created"));
    // A store from the window carries its clock and the rules read from option.ini; the fallback
    // store gets the folder alone.
    BackupGenerations store = form_db_bak ? form_db_bak->generations() : BackupGenerations(backupFolderPath());
    // write sets this only for a server copy; it stays -1 for a file, which button_beifenClick
    // uses to choose its message.
    qint64 rows = -1;
    try {
        store.write(*DM->ADOConnection1, kind, &rows);
    } catch (const VError &) {
        if (form_db_bak && form_db_bak->isVisible())
            form_db_bak->refreshGenerations();
        throw;
    }
    if (form_db_bak && form_db_bak->isVisible())
        form_db_bak->refreshGenerations();
    return rows;
}

namespace {

const QString kNotice = QStringLiteral("提示");
const QString kWarning = QStringLiteral("警告");
const QString kBackupFailed = QStringLiteral("备份出错");
const QString kRestoreFailed = QStringLiteral("恢复出错");

// The record connection closed and opened again has every table query
// closed; each is opened again with the SQL text and parameters it holds.
void reopenTableQueries()
{
    for (Query *q : DM->tableQueries())
        q->open();
}


// The four record tables the cleanup may empty, in the order of the pass.
struct CleanupTable {
    // Pointers to members let this one table create the check boxes in TForm23 and pick the
    // queries to empty in runPass.
    QCheckBox *TForm23::*box;
    const char *name;
    const char *caption;
    const char *table;
    // Passed to the pass as the query, and to registers::wholeRegister for the selection that
    // covers the whole register.
    Query *TDM::*query;
};
// The order sets both the boxes' top-to-bottom placing and the order of the tables in the pass.
const CleanupTable kCleanupTables[] = {
    {&TForm23::CheckBox_clear_chuzufang, "CheckBox_clear_chuzufang", "清空出租房记录", "出租房信息表",
     &TDM::Query_chuzufang},
    {&TForm23::CheckBox_clear_chushoufang, "CheckBox_clear_chushoufang", "清空出售房记录", "出售房信息表",
     &TDM::Query_chushoufang},
    {&TForm23::CheckBox_clear_qiouzuren, "CheckBox_clear_qiouzuren", "清空求租人记录", "求租人信息表",
     &TDM::Query_qiouzuren},
    {&TForm23::CheckBox_clear_qiougouren, "CheckBox_clear_qiougouren", "清空求购人记录", "求购人信息表",
     &TDM::Query_qiougouren},
};

// The warning, broken by hand every nine characters.
const char *const kWarningLines[] = {
    "      警告！",       "数据库清理操作会将", "所选择的数据记录全", "部删除，要十分小心", "，在一般情况下不推",
    "荐使用，如果要使用", "，强烈建议做好备份", "，以免造成不必要的", "损失！",
};

const QString kWaitingText = QStringLiteral("请稍等,正在清理数据...");
const QString kWaitingTitle = QStringLiteral("请等待...");

}  // namespace

// --- backup window ----------------------------------------------------------------

Tform_db_bak::Tform_db_bak(QWidget *owner)
    : FormWindow(owner, QStringLiteral("form_db_bak"), QStringLiteral("数据库备份选项"), QSize(780, 330),
                 FixedBorder | StayOnTop | CloseAndMinimiseOnly | ThemedFrame)
{
    move(213, 122);
    // Created in their tab order: the two buttons, then the group with the
    // radio buttons 1, 2, 3. The backup button sits left of the restore
    // button, below the group.
    button_beifen = place(new QPushButton(QStringLiteral("开始备份")), content(), QStringLiteral("button_beifen"),
                           QRect(40, 204, 86, 32));
    suiButton1 = place(new QPushButton(QStringLiteral("立即恢复")), content(), QStringLiteral("suiButton1"), QRect(148, 204, 86, 32));
    GroupBox1 = place(new QGroupBox(QStringLiteral("备份选项")), content(), QStringLiteral("GroupBox1"), QRect(16, 12, 241, 170));
    // The three buttons share x and width; y steps by 44 (34, 78, 122) inside GroupBox1.
    auto radio = [this](const char *name, const char *caption, int y) {
        return place(new QRadioButton(QString::fromUtf8(caption)), GroupBox1, QString::fromLatin1(name), QRect(20, y, 212, 24));
    };
    suiRadioButton1 = radio("suiRadioButton1", "每次启动该系统时备份一次", 34);
    suiRadioButton2 = radio("suiRadioButton2", "每次退出该系统时备份一次", 78);
    suiRadioButton3 = radio("suiRadioButton3", "手动备份", 122);
    // The group makes the buttons exclusive, which is why select must lift exclusivity to clear
    // all three.
    m_choices = new QButtonGroup(this);
    for (QRadioButton *b : {suiRadioButton1, suiRadioButton2, suiRadioButton3}) {
        m_choices->addButton(b);
        theme::setTheme(b, theme::Theme::MacOS);
    }

    // Right of them the generations in db_bak, newest first, and below the
    // list the numbers the retention rules keep.
    ListView_banben = place(new QTreeWidget, content(), QStringLiteral("ListView_banben"), QRect(285, 12, 483, 214));
    ListView_banben->setRootIsDecorated(false);
    ListView_banben->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView_banben->setHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("类别"), QStringLiteral("出租房"),
                                      QStringLiteral("出售房"), QStringLiteral("求租人"), QStringLiteral("求购人"),
                                      QStringLiteral("状态")});
    ListView_banben->header()->setStretchLastSection(true);
    ListView_banben->setColumnWidth(0, 128);
    ListView_banben->setColumnWidth(1, 44);
    for (int c = 2; c <= 5; ++c)
        ListView_banben->setColumnWidth(c, 48);
    GroupBox_baoliu = place(new QGroupBox(QStringLiteral("保留规则")), content(), QStringLiteral("GroupBox_baoliu"),
                            QRect(285, 234, 483, 88));
    // The label is right-aligned in 96 pixels, the spin box sits at x + 100 and the unit at x +
    // 160. Only the spin box is returned, because the labels are never changed later.
    auto rule = [this](const char *name, const char *before, const char *after, int x, int y) {
        auto *label = place(new QLabel(QString::fromUtf8(before)), GroupBox_baoliu, QString(), QRect(x, y, 96, 24));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *box = place(new QSpinBox, GroupBox_baoliu, QString::fromLatin1(name), QRect(x + 100, y, 56, 24));
        box->setRange(0, 9999);
        place(new QLabel(QString::fromUtf8(after)), GroupBox_baoliu, QString(), QRect(x + 160, y, 30, 24));
        return box;
    };
    SpinBox_zuijin = rule("SpinBox_zuijin", "保留最近", "个", 4, 22);
    SpinBox_meitian = rule("SpinBox_meitian", "每天一个，共", "天", 180, 22);
    SpinBox_meiyue = rule("SpinBox_meiyue", "每月一个，共", "个月", 4, 54);
    SpinBox_baoliu = rule("SpinBox_baoliu", "清理导入恢复前", "天", 180, 54);
    SpinBox_baoliu->setToolTip(QStringLiteral("清理前、导入前和恢复前的备份至少保留的天数"));
    button_baocun = place(new QPushButton(QStringLiteral("保存规则")), GroupBox_baoliu, QStringLiteral("button_baocun"),
                          QRect(384, 38, 86, 30));

    using T = Tform_db_bak;
    // Each name is the object name given to place above.
    onClick(QStringLiteral("button_baocun"), &T::button_baocunClick);
    onClick(QStringLiteral("button_beifen"), &T::button_beifenClick);
    onClick(QStringLiteral("suiButton1"), &T::suiButton1Click);
    onClick(QStringLiteral("suiRadioButton1"), &T::suiRadioButton1Click);
    onClick(QStringLiteral("suiRadioButton2"), &T::suiRadioButton2Click);
    onClick(QStringLiteral("suiRadioButton3"), &T::suiRadioButton3Click);
    // Before the choice has been read, a window made here leaves all three buttons unchecked, so
    // backupChoice returns NoneSelected.
    if (s_choiceRead)
        loadBackupChoice();
}

bool Tform_db_bak::s_choiceRead = false;
void Tform_db_bak::setChoiceRead(bool read) { s_choiceRead = read; }

// The buttons are tested in order 1, 2, 3; NoneSelected is the state select(nullptr) leaves.
Tform_db_bak::Choice Tform_db_bak::backupChoice() const
{
    if (suiRadioButton1->isChecked())
        return Choice::Begin;
    if (suiRadioButton2->isChecked())
        return Choice::End;
    if (suiRadioButton3->isChecked())
        return Choice::Manual;
    return Choice::NoneSelected;
}

void Tform_db_bak::select(QRadioButton *button)
{
    if (button) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; clearing them all needs
    // the group opened for a moment.
    m_choices->setExclusive(false);
    for (QAbstractButton *b : m_choices->buttons())
        b->setChecked(false);
    m_choices->setExclusive(true);
}

// A failed write raises, so no later step of the click runs.
void Tform_db_bak::writeChoice(const QString &value)
{
    const QString path = optionFilePath();
    if (!writeProfileString(path, QStringLiteral("radio_button"), QStringLiteral("value"), value))
        raiseError(QStringLiteral("Unable to write to %1").arg(path));
}

void Tform_db_bak::suiRadioButton1Click() { writeChoice(QStringLiteral("begin")); }
void Tform_db_bak::suiRadioButton2Click() { writeChoice(QStringLiteral("end")); }
void Tform_db_bak::suiRadioButton3Click() { writeChoice(QString()); }

Tform_db_bak::Choice Tform_db_bak::savedBackupChoice()
{
    // Compared exactly: another letter case is another value.
    const QString v = readProfileString(optionFilePath(), QStringLiteral("radio_button"), QStringLiteral("value"),
                                        QString());
    if (v == QLatin1String("begin"))
        return Choice::Begin;
    if (v == QLatin1String("end"))
        return Choice::End;
    // The default passed to readProfileString is empty, so a missing key reads as Manual just as a
    // stored empty value does; a value such as "Begin" gives NoneSelected.
    return v.isEmpty() ? Choice::Manual : Choice::NoneSelected;
}

void Tform_db_bak::loadBackupChoice()
{
    switch (savedBackupChoice()) {
    case Choice::Begin: select(suiRadioButton1); break;
    case Choice::End: select(suiRadioButton2); break;
    case Choice::Manual: select(suiRadioButton3); break;
    case Choice::NoneSelected: select(nullptr); break;
    }
}

// An automatic backup is silent about its success only: a failure is told
// to whoever works at the desk, and the work goes on.
void Tform_db_bak::automaticBackup(GenerationKind kind, const QString &when)
{
    // The failure notice goes to the parent widget when there is one, else to this window; the
    // error never leaves this method.
    try {
        backupCopy(kind);
    } catch (const VError &e) {
        notice(parentWidget() ? parentWidget() : this, kBackupFailed,
               QStringLiteral("%1的自动备份失败：%2\n原有的备份没有改动。").arg(when, e.message()));
    }
}

// Works only after loadBackupChoice has checked button 1. The reconnect also runs after a failed
// backup, because automaticBackup swallows the error; the queries that the reconnect closed are
// then opened again.
void Tform_db_bak::startupBackup()
{
    if (!suiRadioButton1->isChecked())
        return;
    automaticBackup(GenerationKind::Startup, QStringLiteral("启动时"));
    DM->ADOConnection1->disconnect();
    DM->ADOConnection1->connect();
    reopenTableQueries();
}

// Unlike the startup backup, this one neither reconnects nor reopens queries.
void Tform_db_bak::exitBackup()
{
    if (!suiRadioButton2->isChecked())
        return;
    automaticBackup(GenerationKind::Exit, QStringLiteral("退出时"));
}

// A fresh store on each call, with the rules read from option.ini. Spin box values therefore count
// only after button_baocunClick has written them.
BackupGenerations Tform_db_bak::generations() const
{
    BackupGenerations store(backupFolderPath(), m_clock);
    store.setRules(readRetentionRules(optionFilePath()));
    return store;
}

// Every showing reloads the spin boxes from option.ini, which drops unsaved edits, and then lists
// the generations again.
void Tform_db_bak::showEvent(QShowEvent *e)
{
    FormWindow::showEvent(e);
    runGuarded([this] {
        showRules();
        refreshGenerations();
    });
}

void Tform_db_bak::showRules()
{
    const RetentionRules r = readRetentionRules(optionFilePath());
    SpinBox_zuijin->setValue(r.newest);
    SpinBox_meitian->setValue(r.days);
    SpinBox_meiyue->setValue(r.months);
    SpinBox_baoliu->setValue(r.protectDays);
}

void Tform_db_bak::button_baocunClick()
{
    RetentionRules r;
    r.newest = SpinBox_zuijin->value();
    r.days = SpinBox_meitian->value();
    r.months = SpinBox_meiyue->value();
    r.protectDays = SpinBox_baoliu->value();
    const QString path = optionFilePath();
    // A failed write raises before the notice, so the success notice appears only after all four
    // values are written.
    if (!writeRetentionRules(path, r))
        raiseError(QStringLiteral("Unable to write to %1").arg(path));
    notice(this, kNotice, QStringLiteral("保留规则已保存，下一次备份时生效。"));
}

void Tform_db_bak::refreshGenerations()
{
    // m_listed keeps the same order as the tree rows; suiButton1Click maps a row index straight
    // into it.
    m_listed = generations().list();
    ListView_banben->clear();
    for (const Generation &g : m_listed) {
        QStringList cells;
        // The file name stands in when the time is invalid, and the kind cell stays blank when
        // none is known.
        cells << (g.made.isValid() ? g.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : g.fileName)
              << (g.kind ? generationKindName(*g.kind) : QString());
        for (int r = 0; r < 4; ++r)
            cells << (size_t(r) < g.rows.size() && g.rows[size_t(r)] >= 0 ? QString::number(g.rows[size_t(r)]) : QString());
        QString status = generationStatusText(g.status);
        if (g.latest)
            status += QStringLiteral("（最新）");
        else if (g.fileName == QFileInfo(backupFilePath()).fileName())
            status += QStringLiteral("（house.bak）");
        cells << status;
        auto *item = new QTreeWidgetItem(ListView_banben, cells);
        QString tip = g.fileName;
        if (!g.problem.isEmpty())
            tip += QLatin1Char('\n') + g.problem;
        for (int c = 0; c < cells.size(); ++c)
            item->setToolTip(c, tip);
        // Generations that cannot be restored are drawn in red in every column.
        if (!g.restorable())
            for (int c = 0; c < cells.size(); ++c)
                item->setForeground(c, QColor(0xb0, 0x20, 0x20));
    }
}

void Tform_db_bak::button_beifenClick()
{
    qint64 rows = -1;
    try {
        rows = backupCopy(GenerationKind::Manual);
    } catch (const VError &e) {
        notice(this, kBackupFailed, QStringLiteral("数据库备份失败：%1\n原有的备份文件没有改动。").arg(e.message()));
        return;
    }
    // A server's registers are copied row by row: the count says what the file holds.
    notice(this, kNotice, rows < 0 ? QStringLiteral("数据库备份成功!")
                                   : QStringLiteral("数据库备份成功!\n备份文件中共有 %1 条记录。").arg(rows));
}

void Tform_db_bak::suiButton1Click()
{
    if (!askYesNo(this, kNotice, QStringLiteral("注意！该操作将替换原有的数据库文件,是否继续？")))
        return;
    if (!DM)
        raiseError(QStringLiteral("The data module was not created"));
    const auto refuse = [this](const QString &reason) {
        refreshGenerations();
        notice(this, kRestoreFailed, QStringLiteral("数据库恢复失败：%1\n原有的数据库没有改动。").arg(reason));
    };
    // The generation chosen in the list, or the latest backup (house.bak)
    // when none is chosen.
    BackupGenerations store = generations();
    QString backup;
    // A current item counts only while it is also selected; otherwise chosen is -1 and the latest
    // backup is used.
    const int chosen = ListView_banben->currentItem() && ListView_banben->currentItem()->isSelected()
                           ? ListView_banben->indexOfTopLevelItem(ListView_banben->currentItem())
                           : -1;
    try {
        // The bounds test keeps a row index beyond m_listed from being used; such an index falls
        // back to the latest source.
        if (chosen >= 0 && chosen < m_listed.size()) {
            const Generation &g = m_listed[chosen];
            if (!g.restorable())
                raiseError(QStringLiteral("%1 %2：%3")
                               .arg(QDir::toNativeSeparators(g.path), generationStatusText(g.status), g.problem));
            backup = g.path;
        } else {
            // latestSource may raise, which the catch below turns into a refusal.
            backup = store.latestSource();
        }
    } catch (const VError &e) {
        refuse(e.message());
        return;
    }
    // Only an intact record database of this system replaces the open one.
    try {
        checkRecordDatabase(backup);
    } catch (const VError &e) {
        // Marking the file damaged before refuse refreshes the list means the generation shows in
        // red at once.
        store.markDamaged(backup, e.message());
        refuse(e.message());
        return;
    }
    // What the database holds now becomes a generation first, so that the
    // restore can be undone.
    store.spare(backup);
    try {
        keepBeforeRestore(store);
    } catch (const VError &e) {
        refuse(QStringLiteral("恢复之前无法备份现在的数据库：%1").arg(e.message()));
        return;
    }
    qint64 rows = -1;
    // The rows written onto a server take a while: a dialog shows how far
    // the restore is. It is on screen before the restore starts and is then
    // painted between the batches of rows, as the cleanup's window is;
    // nothing else runs meanwhile.
    QProgressDialog progress(QStringLiteral("正在恢复数据库…"), QString(), 0, 1000, this);
    progress.setObjectName(QStringLiteral("ProgressDialog_huifu"));
    progress.setWindowTitle(kNotice);
    progress.setCancelButton(nullptr);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.reset();   // shown here, not by its own timer
    // The dialog is put on screen only for a server, whose restore writes rows in batches.
    if (DM->ADOConnection1->onServer()) {
        progress.show();
        QElapsedTimer shown;
        shown.start();
        // Waits up to 500 ms for the dialog to be exposed, handling events in 50 ms slices but no
        // user input, so no click is acted on during the restore.
        while (!(progress.windowHandle() && progress.windowHandle()->isExposed()) && shown.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
    // The failure comes back as text rather than an exception; an empty text means the restore
    // succeeded.
    const QString failure = replaceDatabaseFile(*DM->ADOConnection1, backup, &rows, [&](qint64 done, qint64 total) {
        // For example, 250 done of 1000 gives 250 on the bar; a total of 0 gives 0 instead of
        // dividing by zero.
        progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
        progress.setLabelText(QStringLiteral("正在恢复数据库…\n已写入 %1 / %2 行").arg(done).arg(total));
        progress.repaint();
    });
    // These steps run on success and on failure alike: the dialog closes, the queries are opened
    // again and the list is refreshed.
    progress.reset();
    progress.hide();
    reopenTableQueries();
    refreshGenerations();
    if (!failure.isEmpty()) {
        notice(this, kRestoreFailed, QStringLiteral("数据库恢复失败：%1\n原有的数据库没有改动。").arg(failure));
        return;
    }
    // The written row count is reported only for a server; a file restore has no such count.
    notice(this, kNotice, !DM->ADOConnection1->onServer()
                              ? QStringLiteral("数据库已经成功恢复!")
                              : QStringLiteral("数据库已经成功恢复!\n共有 %1 条记录写入数据库服务器。").arg(rows));
}

void Tform_db_bak::keepBeforeRestore(BackupGenerations &store)
{
    Connection &db = *DM->ADOConnection1;
    try {
        store.write(db, GenerationKind::BeforeRestore);
    } catch (const VError &e) {
        // A database file the engine cannot read (the restore is the way
        // back from it) is kept as it is; one that cannot be kept at all
        // is not replaced.
        const QString file = db.databasePath();
        // A server, an unknown path or a path that is not a file rethrows the original error, so
        // the restore stops.
        if (db.onServer() || file.isEmpty() || !QFileInfo(file).isFile())
            throw;
        try {
            store.writeRawCopy(file, GenerationKind::BeforeRestore);
        } catch (const VError &raw) {
            // When the raw copy also fails, both reasons are raised together.
            raiseError(e.message() + QLatin1Char('\n') + raw.message());
        }
    }
}

// --- cleanup options window ----------------------------------------------------------

TForm23::TForm23(QWidget *owner)
    : FormWindow(owner, QStringLiteral("Form23"), QStringLiteral("数据库清理选项"), QSize(322, 261),
                 FixedBorder | StayOnTop | CentreOnScreen | CloseAndMinimiseOnly | ThemedFrame)
{
    // Created in their tab order: the four boxes, the button, the memo.
    GroupBox1 = place(new QGroupBox(QStringLiteral("数据库清理选项")), content(), QStringLiteral("GroupBox1"), QRect(12, 12, 150, 237));
    // The boxes sit at y 36, 86, 136 and 186, 50 apart inside the 237-pixel group.
    int y = 36;
    for (const CleanupTable &t : kCleanupTables) {
        this->*(t.box) = place(new QCheckBox(QString::fromUtf8(t.caption)), GroupBox1, QString::fromLatin1(t.name), QRect(18, y, 124, 24));
        theme::setTheme(this->*(t.box), theme::Theme::MacOS);
        y += 50;
    }
    button_clear = place(new QPushButton(QStringLiteral("确定清空")), content(), QStringLiteral("button_clear"),
                          QRect(190, 214, 106, 32));
    memo = place(new QPlainTextEdit, content(), QStringLiteral("memo"), QRect(176, 12, 134, 190));
    memo->setReadOnly(true);
    // No wrapping, because kWarningLines are already cut to fit the memo's width.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    style::warningMemo(memo);
    theme::setBorder(memo, theme::CaptionTextColour);
    QStringList lines;
    for (const char *line : kWarningLines)
        lines << QString::fromUtf8(line);
    memo->setPlainText(lines.join(QLatin1Char('\n')));

    onClick(QStringLiteral("button_clear"), &TForm23::button_clearClick);
}

void TForm23::button_clearClick()
{
    if (!askYesNo(this, kWarning, QStringLiteral("警告!,该操作将删除所选的全部数据记录,是否继续？")))
        return;
    // Answering no here skips the backup, and the cleanup still goes ahead.
    if (askYesNo(this, kWarning, QStringLiteral("警告!,强烈建议备份数据,是否备份？"))) {
        // The backup asked for must exist before anything is deleted.
        try {
            backupCopy(GenerationKind::BeforeCleanup);
        } catch (const VError &e) {
            notice(this, kBackupFailed,
                   QStringLiteral("数据库备份失败：%1\n数据清理已取消,没有删除任何记录。").arg(e.message()));
            // A failed backup ends the click before the wait window starts, so nothing is deleted.
            return;
        }
    }
    if (!form_clear_londing)
        raiseError(QStringLiteral("The window was not created"));
    // startWaiting must come first: a window that is already visible gets its reset and its timer
    // restarted here, while a hidden one gets its timer started by showEvent.
    form_clear_londing->startWaiting();
    form_clear_londing->showWindow();
}

// --- cleanup wait window ---------------------------------------------------------------

Tform_clear_londing::Tform_clear_londing(QWidget *owner)
    : FormWindow(owner, QStringLiteral("form_clear_londing"), kWaitingTitle, QSize(223, 164),
                 FixedBorder | StayOnTop | CloseAndMinimiseOnly | ThemedFrame)
{
    // Only the minimise button: the window's OK button is its way to close.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    move(290, 203);
    Label1 = place(new QLabel(kWaitingText), content(), QStringLiteral("Label1"), QRect(0, 26, 223, 22));
    style::waitMessage(Label1);
    ProgressBar1 = place(new QProgressBar, content(), QStringLiteral("ProgressBar1"), QRect(20, 60, 183, 16));
    ProgressBar1->setTextVisible(false);
    Label_progress = place(new QLabel, content(), QStringLiteral("Label_progress"), QRect(0, 80, 223, 20));
    Label_progress->setAlignment(Qt::AlignCenter);
    suiButton1 = place(new QPushButton(QStringLiteral("确定")), content(), QStringLiteral("suiButton1"), QRect(68, 116, 86, 30));
    // One tick a second; the pass begins on the fourth tick.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // The window is not yet visible, so this resets the texts without starting the timer.
    startWaiting();

    onClick(QStringLiteral("suiButton1"), &Tform_clear_londing::suiButton1Click);
    onTimer(QStringLiteral("Timer1"), &Tform_clear_londing::Timer1Timer);
}

void Tform_clear_londing::FormCreate() { m_ticks = 0; }

void Tform_clear_londing::startWaiting()
{
    m_ticks = 0;
    Label1->setText(kWaitingText);
    setWindowTitle(kWaitingTitle);
    suiButton1->setEnabled(false);
    ProgressBar1->hide();
    ProgressBar1->setValue(0);
    Label_progress->clear();
    if (isVisible())
        Timer1->start();
}

void Tform_clear_londing::showEvent(QShowEvent *e)
{
    FormWindow::showEvent(e);
    runGuarded([this] { FormShow(); });
}

// Starts the timer on every showing; when the window is shown again after a pass, Timer1Timer
// stops it on the first tick above four.
void Tform_clear_londing::FormShow() { Timer1->start(); }

void Tform_clear_londing::suiButton1Click() { close(); }

// Shown at time 0, the window reaches tick 4 about four seconds later; the timer is stopped before
// runPass so that no tick can arrive while the pass holds the interface.
void Tform_clear_londing::Timer1Timer()
{
    ++m_ticks;
    // About four seconds with the interface live; the ticks are read at the fourth.
    if (m_ticks < 4)
        return;
    if (m_ticks > 4) {
        // Shown again after its pass: nothing more to do until the next cleanup.
        Timer1->stop();
        return;
    }
    Timer1->stop();
    runPass();
}

void Tform_clear_londing::showProgress(const EmptyingPass &pass)
{
    // A negative total is counted as 0 in both the bar and the label.
    const qint64 total = std::max<qint64>(pass.total(), 0);
    // The bar counts in thousandths of the whole.
    ProgressBar1->setMaximum(1000);
    // A finished pass shows a full bar even with a total of 0; otherwise, for example, 300 deleted
    // of 1200 gives 250.
    ProgressBar1->setValue(pass.finished() ? 1000 : total > 0 ? int(pass.deleted() * 1000 / total) : 0);
    ProgressBar1->show();
    Label_progress->setText(QStringLiteral("已删除 %1 / %2 条记录").arg(pass.deleted()).arg(total));
    // The pass holds the interface; the window is painted between its transactions.
    repaint();
}

void Tform_clear_londing::runPass()
{
    std::vector<EmptyingPass::Table> tables;
    // Without the options window or the data module the table list stays empty; otherwise the
    // tables follow kCleanupTables order, checked boxes only.
    if (Form23 && DM)
        for (const CleanupTable &t : kCleanupTables)
            if ((Form23->*(t.box))->isChecked())
                tables.push_back({DM->*(t.query), registers::wholeRegister(t.query)});
    EmptyingPass pass(std::move(tables));
    // The finished box closes with its OK button, or with Enter as a
    // message box does.
    const auto offerOk = [this] {
        suiButton1->setEnabled(true);
        suiButton1->setFocus(Qt::OtherFocusReason);
    };
    try {
        // Progress is painted after each step that reports more work.
        while (pass.step())
            showProgress(pass);
    } catch (const VError &) {
        // Reported once by the guard; the window says what was done.
        Label1->setText(QStringLiteral("数据清理已中止！"));
        Label_progress->setText(QStringLiteral("已删除 %1 条记录").arg(pass.deleted()));
        setWindowTitle(QStringLiteral("已中止！"));
        offerOk();
        // The texts and the OK button are set before the rethrow, so the window shows the aborted
        // state with the count deleted so far.
        throw;
    }
    // A final update after the loop fills the bar, because the last step returned false without
    // painting.
    showProgress(pass);
    offerOk();
    Label1->setText(QStringLiteral("数据清理完毕！"));
    setWindowTitle(QStringLiteral("完成！"));
    Timer1->stop();
}
