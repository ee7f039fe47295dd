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
};

} // namespace vorlina
