#pragma once

#include "reports/LotHistory.h"
#include "reports/ReportTables.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vorlina {

struct Session;

// "Historie partie": every delivery of a lot with its date, supplier and
// crates, what each crate holds now, and the crates holding the lot that no
// delivery lists (marked, last). "Zobrazit" (or Enter in the lot box) reads the
// lot; Enter or a double click on a crate's row asks onCrate for it ("Najít
// bednu"). "Export…" takes what is shown.
class LotHistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit LotHistoryDialog(Session &session, QWidget *parent = nullptr);

    // Shows the window with the lot in its box, read when the window shows
    // (nothing is read for an empty lot); returns when it closes.
    int openLot(const QString &lot);
    void ZobrazitClick();
    const std::optional<LotHistory> &history() const { return m_history; }

    // Called with a crate's number from its row; unset: the rows open nothing.
    std::function<void(int crate)> onCrate;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showHistory(const LotHistory &history);
    void crateActivated(int row);
    void ExportClick();

    Session &m_session;
    QLineEdit *m_lot;
    QLabel *m_summary;
    QTableWidget *m_table;
    QPushButton *m_export;
    std::optional<LotHistory> m_history;
    TableData m_shown;
    bool m_readOnShow = false;
};

} // namespace vorlina
