#pragma once

namespace vorlina {

// The keys every window shares, installed once on the application:
// - Enter and keypad Enter on a focused push button press it (what Enter does in
//   a text box stays each window's own);
// - F10, and Alt pressed and released alone, take the keyboard to the main
//   window's menu bar.
// Call once after the QApplication exists; later calls do nothing.
void installKeyboardRules();

} // namespace vorlina
