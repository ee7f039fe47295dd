#pragma once

#include "reports/ReceiptOverview.h"
#include "reports/ReportTables.h"

#include <QDate>
#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace vorlina {

struct Session;
class DateEdit;
class ReceiptChart;

// "Přehled příjmu": deliveries and crates per day and crop over a range of
// dates, the current season when it opens. The table with its totals on the
// left, the chart on the right. "Zobrazit" (or Enter in a date box) reads the
// range; a range that cannot be shown, or has no deliveries, says so in the
// chart and below the range. "Export…" and "Tisk…" take what is shown.
class ReceiptOverviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReceiptOverviewDialog(Session &session, QWidget *parent = nullptr);

    // The range shown when the window opens; default the season up to today.
    void setRange(const QDate &from, const QDate &to);
    // Reads the range of the date boxes (an action of the clerk: the
    // connection is made good first).
    void ZobrazitClick();
    const std::optional<ReceiptOverview> &overview() const { return m_overview; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showOverview(const ReceiptOverview &overview);
    void showProblem(const QString &text);
    void ExportClick();
    void TiskClick();

    Session &m_session;
    DateEdit *m_from;
    DateEdit *m_to;
    QLabel *m_summary;
    QTableWidget *m_table;
    ReceiptChart *m_chart;
    QPushButton *m_export;
    QPushButton *m_print;
    std::optional<ReceiptOverview> m_overview;
    TableData m_shown;
    bool m_read = false;
};

} // namespace vorlina
