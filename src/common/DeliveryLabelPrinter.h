#pragma once

namespace vorlina {

// What the crate window asks of label printing: the labels of the crates
// stored with a delivery, read by its key, previewed and printed. The label
// printing implements it; the program hands it to the crate window.
class DeliveryLabelPrinter {
public:
    virtual ~DeliveryLabelPrinter() = default;
    virtual void printDeliveryLabels(int id) = 0;
};

} // namespace vorlina
