#pragma once

namespace vorlina {

// Loads Qt's own Czech translations (Debian's qt6-translations-l10n) from Qt's
// translations folder, so standard buttons and dialogs read "Ano", "Ne",
// "Storno"… Returns false when they are not installed; the texts then stay
// English. Call once after the QApplication exists.
bool installQtTranslations();

} // namespace vorlina
