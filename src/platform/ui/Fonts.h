#pragma once

#include <QFont>

namespace vorlina {

// Makes the forms' fonts available: Tahoma from /usr/share/wine/fonts when the
// system has none, and "Courier New" drawn as Liberation Mono (same metrics).
// Call once after the QApplication exists; later calls do nothing.
void installFonts();

// Tahoma at a pixel height, as the forms give their fonts (height -11 is 8 pt).
QFont tahoma(int pixelHeight);

} // namespace vorlina
