#pragma once

#include "platform/sys/Dialogs.h"

namespace vorlina {

// The program's message boxes: QMessageBox, owned by the application (no parent
// window), with the icon and buttons asked for. Closing a Yes/No box is not possible
// other than by its buttons.
class MessageBoxDialogs : public Dialogs {
public:
    int show(const Message &message) override;
    void beep() override;

    // The program is ending: the boxes open now are closed as cancelled (Cancel
    // is returned for them), and later ones are not shown and return Cancel.
    void endRun();

private:
    bool m_ending = false;
};

} // namespace vorlina
