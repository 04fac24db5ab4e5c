#pragma once
// The holders of the four register print-outs. They are never shown; each
// holds its report's layout (reports/layouts/*.json) and offers the operation
// that lays the report out over its table query and opens the preview.
#include "ui/lazy_window.h"
#include "reportengine/report.h"
#include "ui/window.h"

#include <memory>

class Query;

// What the four holders share: the layout, the query and the print-out walk.
class ReportHolder : public FormWindow {
    Q_OBJECT
public:
    ReportHolder(QWidget *owner, const QString &objectName, const QString &layoutName);

    // The report definition read from the holder's layout file.
    const rpt::ReportDefinition &definition() const;
    // The table query the report lists (DM's query of the holder's register).
    virtual Query *query() const = 0;
    // Lays the report out over the query as it stands: a closed query is
    // opened with its current SQL, a pending insert or edit is settled by the
    // record layer's rules, every record is read in order and the cursor is
    // left on the last record.
    std::shared_ptr<rpt::Report> layoutReport() const;
    // Lays the report out and shows the preview; returns when it is closed.
    void previewReport();

private:
    Query *preparedQuery() const;
    QString m_layoutName;
    mutable std::unique_ptr<rpt::ReportDefinition> m_definition;
};

class TForm_out_chuzufang : public ReportHolder {
    Q_OBJECT
public:
    explicit TForm_out_chuzufang(QWidget *owner = nullptr);
    Query *query() const override;
};

class TForm_out_chushoufang : public ReportHolder {
    Q_OBJECT
public:
    explicit TForm_out_chushoufang(QWidget *owner = nullptr);
    Query *query() const override;
};

class TForm_out_qiouzuren : public ReportHolder {
    Q_OBJECT
public:
    explicit TForm_out_qiouzuren(QWidget *owner = nullptr);
    Query *query() const override;
};

class TForm_out_qiougouren : public ReportHolder {
    Q_OBJECT
public:
    explicit TForm_out_qiougouren(QWidget *owner = nullptr);
    Query *query() const override;
};

extern LazyWindow<TForm_out_chuzufang> Form_out_chuzufang;
extern LazyWindow<TForm_out_chushoufang> Form_out_chushoufang;
extern LazyWindow<TForm_out_qiouzuren> Form_out_qiouzuren;
extern LazyWindow<TForm_out_qiougouren> Form_out_qiougouren;
