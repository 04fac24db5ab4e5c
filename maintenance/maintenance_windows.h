#pragma once
// The database tools: the backup window with the automatic backup choice, the
// cleanup options window and the cleanup wait window.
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
class QTimer;

// The backup file "db_bak/house.bak" and the settings file, both beside the
// executable.
QString backupFilePath();
QString optionFilePath();

// The backup copy: a consistent copy of the record database, written beside
// the backup file and renamed over it. The folder db_bak is never created.
// A failure leaves the previous backup as it was and raises the reason.
qint64 backupCopy();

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
    // With "begin" selected: the backup copy (its failure unreported), then
    // the record connection closed and opened again and the four table
    // queries opened in order with the SQL they hold.
    void startupBackup();
    // With "end" selected: the backup copy, its failure unreported.
    void exitBackup();

    QPushButton *button_beifen;
    QPushButton *suiButton1;
    QGroupBox *GroupBox1;
    QRadioButton *suiRadioButton1;
    QRadioButton *suiRadioButton2;
    QRadioButton *suiRadioButton3;

private:
    void select(QRadioButton *button);   // null: none selected
    void writeChoice(const QString &value);

    QButtonGroup *m_choices;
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

extern Tform_db_bak *form_db_bak;
extern TForm23 *Form23;
extern Tform_clear_londing *form_clear_londing;
