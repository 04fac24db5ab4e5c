#pragma once
// Where the exchange with spreadsheets is reached: the export commands
// (open to every user) and the import window (behind the permission gate),
// with the standard file dialog and a progress dialog for long work.
#include "exchange/import.h"
#include "ui/window.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace exchange {

// The file dialog: asks for a file to save (`save`) or to open. Returns the
// chosen path, empty when the user cancelled. A test replaces it.
using FileChooser = std::function<QString(QWidget *owner, bool save, const QString &caption,
                                          const QString &suggestion, const QString &filters)>;
void setFileChooser(FileChooser chooser);   // an empty function restores the dialog

// Exports the records the register's shared query holds now (opened with
// its SQL when no screen has opened it yet) to a file the user chooses,
// and tells how many were written.
void exportRegister(QWidget *owner, const Register &reg);

}  // namespace exchange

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

extern TForm_daoru *Form_daoru;
