#pragma once

#include <QList>
#include <QString>

namespace vorlina {

// Answers carry the Windows dialog result numbers the callers compare with.
enum class Button { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class MessageKind { Plain, Information, Warning, Error, Question, Confirmation };

enum class MessageSource {
    SystemBox,      // Mess_dotaz2 / Mess_info / Mess_chyba: the caption is the caller's
    PlatformDialog, // the standard message dialog: captioned after its kind
    ErrorReport,    // the application's default error report: captioned "Vorlina"
};

struct Message {
    MessageSource source = MessageSource::SystemBox;
    MessageKind kind = MessageKind::Information;
    QString caption;
    QString text; // a CR starts a new line
    QList<Button> buttons{Button::Ok};
};

// Every message box of the program goes through the installed Dialogs.
// The program installs a QMessageBox implementation; tests script answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int show(const Message &message) = 0;
    virtual void beep() {}

    static Dialogs &current();
    // Returns the previous implementation; nullptr restores the silent default.
    static Dialogs *install(Dialogs *dialogs);
};

// Caption of the standard message dialog for a kind.
QString platformCaption(MessageKind kind);

// The standard message dialog (kind, text, buttons) and the default error report.
int messageDlg(const QString &text, MessageKind kind, QList<Button> buttons);
void showErrorReport(const QString &text);
// The platform's plain message box: no icon, the program's name as caption, OK.
void showMessage(const QString &text);

} // namespace vorlina
