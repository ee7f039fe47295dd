#pragma once

#include <QString>

namespace vorlina {

// The program's own message boxes. Text and caption are shown unchanged; a CR
// starts a new line. Mess_dotaz2 returns the button pressed: 6 Yes, 7 No.
int Mess_dotaz2(const QString &Text, const QString &nadpis);
void Mess_info(const QString &Text, const QString &nadpis);
void Mess_chyba(const QString &Text, const QString &nadpis);

} // namespace vorlina
