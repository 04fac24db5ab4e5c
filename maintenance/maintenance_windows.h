#pragma once
// The database tools: the backup window with the automatic backup choice, the
// cleanup options window and the cleanup wait window.
#include "ui/lazy_window.h"
#include "data/generations.h"
#include "ui/window.h"

class EmptyingPass;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

// The backup file "db_bak/house.bak" and the settings file, both beside the
// executable.
QString backupFilePath();
QString optionFilePath();

// The folder db_bak, with its trailing separator.
QString backupFolderPath();

// The backup copy: a new generation of the record database in db_bak, made
// by `kind`, which house.bak then is (BackupGenerations::write). The folder
// db_bak is never created. A failure leaves every earlier backup as it was
// and raises the reason. Returns the records written from a server (-1 for
// a file, copied whole).
qint64 backupCopy(GenerationKind kind = GenerationKind::Manual);

class Tform_db_bak : public FormWindow {
    Q_OBJECT
public:
    explicit Tform_db_bak(QWidget *owner = nullptr);

    void button_beifenClick();
    void suiButton1Click();
    void suiRadioButton1Click();
    void suiRadioButton2Click();
    void suiRadioButton3Click();

    // The automatic backup choice in effect: the selected radio button; none
    // is selected until the main window's first showing loads the choice.
    enum class Choice { NoneSelected, Begin, End, Manual };
    Choice backupChoice() const;

    // Reads section radio_button, key value of option.ini and selects the
    // matching radio button ("begin", "end", empty; anything else selects none).
    void loadBackupChoice();
    // Whether the main window has read the choice (after the login): from
    // then on a backup window made (when first opened) loads it itself, as
    // one made before would show it.
    static void setChoiceRead(bool read);
    static bool choiceRead() { return s_choiceRead; }
    // The choice option.ini holds, read without the window: whether a backup
    // is due at start ("begin") or at exit ("end").
    static Choice savedBackupChoice();
    // With "begin" selected: the backup copy (its failure unreported), then
    // the record connection closed and opened again and the four table
    // queries opened in order with the SQL they hold.
    void startupBackup();
    // With "end" selected: the backup copy; a failure is told, and
    // closing goes on.
    void exitBackup();

    // The generations of db_bak as the window finds them, with the time
    // the window's clock gives and the rules of option.ini.
    BackupGenerations generations() const;
    // The time the backups are named by (tests set it; the current time
    // when empty).
    void setClock(BackupGenerations::Clock clock) { m_clock = std::move(clock); }
    // Lists the generations again, newest first.
    void refreshGenerations();
    // The generations as listed, in the list's order.
    const QList<Generation> &listedGenerations() const { return m_listed; }
    void button_baocunClick();

    QPushButton *button_beifen;
    QPushButton *suiButton1;
    QGroupBox *GroupBox1;
    QRadioButton *suiRadioButton1;
    QRadioButton *suiRadioButton2;
    QRadioButton *suiRadioButton3;
    QTreeWidget *ListView_banben;
    QGroupBox *GroupBox_baoliu;
    QSpinBox *SpinBox_zuijin;
    QSpinBox *SpinBox_meitian;
    QSpinBox *SpinBox_meiyue;
    QSpinBox *SpinBox_baoliu;
    QPushButton *button_baocun;

protected:
    void showEvent(QShowEvent *e) override;

private:
    static bool s_choiceRead;
    void select(QRadioButton *button);   // null: none selected
    void writeChoice(const QString &value);
    void automaticBackup(GenerationKind kind, const QString &when);
    // The current state kept as a generation before a restore replaces it;
    // raises why it could not be kept.
    void keepBeforeRestore(BackupGenerations &store);
    void showRules();

    QButtonGroup *m_choices;
    BackupGenerations::Clock m_clock;
    QList<Generation> m_listed;
};

class TForm23 : public FormWindow {
    Q_OBJECT
public:
    explicit TForm23(QWidget *owner = nullptr);

    void button_clearClick();

    QGroupBox *GroupBox1;
    QCheckBox *CheckBox_clear_chuzufang;
    QCheckBox *CheckBox_clear_chushoufang;
    QCheckBox *CheckBox_clear_qiouzuren;
    QCheckBox *CheckBox_clear_qiougouren;
    QPlainTextEdit *memo;
    QPushButton *button_clear;
};

class Tform_clear_londing : public FormWindow {
    Q_OBJECT
public:
    explicit Tform_clear_londing(QWidget *owner = nullptr);

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void suiButton1Click();

    // The waiting state every cleanup starts from: counter 0, the waiting
    // texts, OK disabled, no progress; the timer runs again when the window
    // is already on screen.
    void startWaiting();
    int tickCount() const { return m_ticks; }

    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QLabel *Label_progress;
    QPushButton *suiButton1;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void runPass();
    void showProgress(const EmptyingPass &pass);

    int m_ticks = 0;
};

extern LazyWindow<Tform_db_bak> form_db_bak;
extern LazyWindow<TForm23> Form23;
extern LazyWindow<Tform_clear_londing> form_clear_londing;
