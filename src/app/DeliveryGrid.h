#pragma once

#include "common/PendingWrite.h"
#include "platform/ui/DbGrid.h"

namespace vorlina {

struct Session;

// What the main list writes when the clerk changes it in place. A value typed
// over is a correction of that one column, written only while the delivery
// holds what the list showed; a new row is a new delivery; a deleted one takes
// with it the marks of its crates that still hold its lot. The lot and the
// crate list take no typing: the program alone fills them. A write whose commit's
// reply was lost is found out by the main window's next action, before
// anything is written again.
class DeliveryGrid : public GridWriter {
public:
    explicit DeliveryGrid(Session &session) : m_session(session) {}

    bool editable(const QString &field) const override;
    void update(const QVariant &key, const GridRow &shown, const QString &field,
                const QVariant &value) override;
    QVariant insert(const QString &field, const QVariant &value) override;
    bool remove(const QVariant &key, const GridRow &shown,
                const std::function<bool(const QString &question)> &confirm) override;

    // Before the main window's next action, on the connection opened anew:
    // tells the clerk what a write whose reply was lost did, and then ends that
    // action (ActionEnded) when it landed or cannot be told.
    void settle();

private:
    Session &m_session;
    PendingWrite m_pending;
};

} // namespace vorlina
