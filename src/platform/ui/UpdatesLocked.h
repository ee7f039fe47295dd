#pragma once

#include <QWidget>

namespace vorlina {

// Repainting of a window held back for the length of a scope.
class UpdatesLocked {
public:
    explicit UpdatesLocked(QWidget *window) : m_window(window), m_was(window->updatesEnabled())
    {
        m_window->setUpdatesEnabled(false);
    }
    ~UpdatesLocked() { m_window->setUpdatesEnabled(m_was); }
    UpdatesLocked(const UpdatesLocked &) = delete;
    UpdatesLocked &operator=(const UpdatesLocked &) = delete;

private:
    QWidget *m_window;
    bool m_was;
};

} // namespace vorlina
