#pragma once

#include "crates/CrateFinder.h"

#include <QDialog>

class QLineEdit;
class QTableWidget;

namespace vorlina {

// "Najít bednu": asks for a crate number. "Najít" takes it only when it names a
// crate by crateNumberOf (digits, leading zeros of any length, 0 to 4300);
// anything else is refused with a message and the window stays open. The box
// takes any length, so that a long code is refused rather than cut.
class FindCrateDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindCrateDialog(QWidget *parent = nullptr);

    // The number taken by "Najít".
    int crate() const { return m_crate; }

private:
    void NajitClick();

    QLineEdit *m_edit;
    int m_crate = -1;
};

// The deliveries that list one crate, to pick the one the main list moves to.
class CrateDeliveriesDialog : public QDialog {
    Q_OBJECT
public:
    CrateDeliveriesDialog(int crate, const QList<CrateDelivery> &deliveries,
                          const std::optional<CrateRow> &stock, QWidget *parent = nullptr);

    // The id of the delivery chosen with "Převzít".
    int chosenId() const;

private:
    QList<CrateDelivery> m_deliveries;
    QTableWidget *m_table;
};

} // namespace vorlina
