#include "platform/ui/DialogKeys.h"

#include <QDialog>
#include <QKeyEvent>

namespace vorlina {

namespace {

// Sees the keys no control of the dialog took, before the dialog itself does.
class EscapeIgnored : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return false;
        event->accept();
        return true;
    }
};

} // namespace

void ignoreEscape(QDialog *dialog)
{
    dialog->installEventFilter(new EscapeIgnored(dialog));
}

} // namespace vorlina
