/*
 * Shows the program's message boxes. The three public functions differ in kind and buttons and
 * share systemBox, which passes the request to the current Dialogs object; only the question hands
 * the pressed button back.
 */
#include "common/MessageBoxes.h"

#include "platform/sys/Dialogs.h"

namespace vorlina {

namespace {

int systemBox(MessageKind kind, const QString &text, const QString &caption, QList<Button> buttons)
{
    return Dialogs::current().show({MessageSource::SystemBox, kind, caption, text, std::move(buttons)});
}

} // namespace

int Mess_dotaz2(const QString &Text, const QString &nadpis)
{
    return systemBox(MessageKind::Question, Text, nadpis, {Button::Yes, Button::No});
}

void Mess_info(const QString &Text, const QString &nadpis)
{
    systemBox(MessageKind::Information, Text, nadpis, {Button::Ok});
}

void Mess_chyba(const QString &Text, const QString &nadpis)
{
    systemBox(MessageKind::Error, Text, nadpis, {Button::Ok});
}

} // namespace vorlina
