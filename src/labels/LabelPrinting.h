#pragma once

#include "common/DeliveryLabelPrinter.h"
#include "labels/CrateLabel.h"

#include <QDialog>

class QLineEdit;
class QWidget;

namespace vorlina {

struct Session;

// "Štítky čísel beden…": asks for a range of crate numbers. "Tisk" takes it
// only when it is one ("100–199", 0 to 4300, not reversed); anything else is
// refused with a message and the window stays open.
class CrateRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CrateRangeDialog(QWidget *parent = nullptr);

    std::pair<int, int> range() const { return m_range; }

private:
    void TiskClick();

    QLineEdit *m_edit;
    std::pair<int, int> m_range{-1, -1};
};

// Label printing as the windows start it: reads what the labels show, tells
// the clerk what cannot be printed, and opens the preview with the station's
// layouts (vorlina.ini in the program's folder). Reads the database only.
class LabelPrinting : public DeliveryLabelPrinter {
public:
    LabelPrinting(Session &session, QWidget *parent);

    // The labels of the crates stored with delivery id.
    void printDeliveryLabels(int id) override;
    // Asks for a range and prints its crate number labels.
    void printCrateNumberLabels();
    // Tells the clerk of barcodes zint refused, then previews the labels.
    void preview(const QList<CrateLabel> &labels);

private:
    Session &m_session;
    QWidget *m_parent;
};

} // namespace vorlina
