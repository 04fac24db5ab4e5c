#pragma once
// Where the exchange with spreadsheets is reached: the export commands
// (open to every user) and the import window (behind the permission gate),
// with the standard file dialog and a progress dialog for long work.
#include "ui/lazy_window.h"
#include "exchange/import.h"
#include "ui/window.h"

#include <functional>
#include <memory>

class Connection;
class Query;

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace exchange {

// The file dialog: asks for a file to save (`save`) or to open. Returns the
// chosen path, empty when the user cancelled. A test replaces it.
using FileChooser = std::function<QString(QWidget *owner, bool save, const QString &caption,
                                          const QString &suggestion, const QString &filters)>;
void setFileChooser(FileChooser chooser);   // an empty function restores the dialog

// Which records an export takes.
enum class ExportScope {
    Register,    // every record of the register
    Selection,   // what the register's shared query holds now: the last search's result
};

// Starts an export of a register: shows the export's dialog, where the user
// chooses between the whole register and the records the register's shared
// query holds now (opened with its SQL when no screen has opened it yet),
// both counted, then a file; the export tells what it wrote.
void exportRegister(QWidget *owner, const Register &reg);

// The whole register, open, as the export of it reads it.
std::unique_ptr<Query> wholeRegisterQuery(Connection &c, const Register &reg);

// Exports the records of the scope to a file the user chooses, and tells
// how many were written.
void exportScope(QWidget *owner, const Register &reg, ExportScope scope);
// Exports the whole history of changes, newest first, to a file the user
// chooses.
void exportHistory(QWidget *owner);

}  // namespace exchange

// The export's dialog: the whole register or the current selection, each
// with its count; the whole register chosen unless a search narrows the
// selection. 确定 goes on to the file, 取消 ends the export.
class TForm_daochu : public FormWindow {
    Q_OBJECT
public:
    TForm_daochu(QWidget *owner, const exchange::Register &reg, int registerCount, int selectionCount, bool narrowed);

    void button_quedingClick();
    void button_quxiaoClick();
    exchange::ExportScope scope() const;

    QLabel *Label1;
    QRadioButton *RadioButton_quanbu;
    QRadioButton *RadioButton_chaxun;
    QPushButton *button_queding;
    QPushButton *button_quxiao;

private:
    const exchange::Register &m_reg;
    QWidget *m_owner;
};

class TForm_daoru : public FormWindow {
    Q_OBJECT
public:
    explicit TForm_daoru(QWidget *owner = nullptr);

    void button_xuanzeClick();      // choose a file
    void button_jianchaClick();     // check the rows
    void button_daoruClick();       // import
    void button_guanbiClick();      // close
    void ComboBox_biaoChange();     // another register: a new proposal

    // Reads a file into the window: preview, proposed mapping, the checks
    // cleared. Raises when the file cannot be read.
    void loadFile(const QString &path);
    const exchange::Register &currentRegister() const;
    exchange::Mapping mapping() const;
    const exchange::Sheet &sheet() const { return m_sheet; }

    QLabel *Label1;
    QComboBox *ComboBox_biao;
    QLabel *Label2;
    QLineEdit *Edit_wenjian;
    QPushButton *button_xuanze;
    QLabel *Label_bianma;
    QLabel *Label3;
    QTableWidget *Grid_yulan;
    QLabel *Label4;
    QTableWidget *Grid_duiying;
    QLabel *Label5;
    QListWidget *List_jujue;
    QLabel *Label_jieguo;
    QPushButton *button_jiancha;
    QPushButton *button_daoru;
    QPushButton *button_guanbi;

private:
    void fillPreview();
    void fillMapping();
    void clearCheck();
    exchange::CheckedRows check();

    exchange::Sheet m_sheet;
    bool m_loaded = false;
};

extern LazyWindow<TForm_daoru> Form_daoru;
