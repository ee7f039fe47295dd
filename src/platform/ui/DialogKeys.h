#pragma once

class QDialog;

namespace vorlina {

// Esc closes none of the program's dialogs: they have no cancel button, so
// Esc does nothing, whichever control holds the focus.
void ignoreEscape(QDialog *dialog);

} // namespace vorlina
