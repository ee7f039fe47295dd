/*
 * Routes message boxes to one replaceable Dialogs object. The free functions fill a Message with
 * source, kind and caption and pass it to show() on whatever is installed at that moment;
 * messageDlg also hands back the number of the chosen button.
 */
#include "platform/sys/Dialogs.h"

namespace vorlina {

namespace {
// Until the program installs its boxes: answer the first button, show nothing.
class SilentDialogs : public Dialogs {
public:
    int show(const Message &message) override
    {
        return message.buttons.isEmpty() ? int(Button::Ok) : int(message.buttons.first());
    }
};

SilentDialogs silent;
// Never null, so current() can dereference it. The object is not owned here: it must live until
// another one is installed.
Dialogs *installed = &silent;
} // namespace

Dialogs &Dialogs::current() { return *installed; }

Dialogs *Dialogs::install(Dialogs *dialogs)
{
    // The silent default is reported as null, so handing the result back to install() later
    // restores whichever was there before.
    Dialogs *previous = installed == &silent ? nullptr : installed;
    installed = dialogs ? dialogs : &silent;
    return previous;
}

QString platformCaption(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Plain: return QStringLiteral("Vorlina");
    case MessageKind::Information: return QStringLiteral("Information");
    case MessageKind::Warning: return QStringLiteral("Warning");
    case MessageKind::Error: return QStringLiteral("Error");
    case MessageKind::Question:
    case MessageKind::Confirmation: return QStringLiteral("Confirm");
    }
    return QString();
}

int messageDlg(const QString &text, MessageKind kind, QList<Button> buttons)
{
    return Dialogs::current().show({MessageSource::PlatformDialog, kind, platformCaption(kind), text, buttons});
}

void showErrorReport(const QString &text)
{
    Dialogs::current().show(
        {MessageSource::ErrorReport, MessageKind::Error, QStringLiteral("Vorlina"), text, {Button::Ok}});
}

void showMessage(const QString &text)
{
    Dialogs::current().show({MessageSource::PlatformDialog, MessageKind::Plain, QStringLiteral("Vorlina"), text, {Button::Ok}});
}

} // namespace vorlina
