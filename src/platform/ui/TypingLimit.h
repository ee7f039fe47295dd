#pragma once

#include <QClipboard>
#include <QObject>

class QLineEdit;

namespace vorlina {

// The typing limit of an edit box: the user cannot make its text longer than the
// limit (typing, pasting by keys, menu or middle button, input methods), while
// the program may put in texts of any length, which stay whole. Owned by the box.
class TypingLimit : public QObject {
public:
    TypingLimit(QLineEdit *edit, int limit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Characters that may still be typed in place of the selection.
    qsizetype room() const;
    // Pastes as much of the clipboard as fits.
    void paste(QClipboard::Mode mode);

    QLineEdit *m_edit;
    int m_limit;
};

} // namespace vorlina
