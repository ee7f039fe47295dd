/*
 * Moves the process into a directory and back. Both constructors end in enter(), which notes the
 * old directory before switching, and the destructor undoes only a switch that succeeded. The
 * current directory belongs to the whole process, so nested objects must end in reverse order.
 */
#include "support/ScopedWorkDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vorlina::test {

ScopedWorkDir::ScopedWorkDir() : m_temporary(std::make_unique<QTemporaryDir>())
{
    if (m_temporary->isValid())
        enter(m_temporary->path());
    else
        ADD_FAILURE() << "no temporary directory: " << m_temporary->errorString().toStdString();
}

ScopedWorkDir::ScopedWorkDir(const QString &dir)
{
    if (QDir().mkpath(dir))
        enter(dir);
    else
        ADD_FAILURE() << "cannot make the directory " << dir.toStdString();
}

ScopedWorkDir::~ScopedWorkDir()
{
    // Runs before m_temporary is destroyed, so the process has left the directory when that is
    // removed.
    if (m_entered && !QDir::setCurrent(m_previous))
        ADD_FAILURE() << "cannot go back to the working directory " << m_previous.toStdString();
}

QString ScopedWorkDir::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

void ScopedWorkDir::enter(const QString &dir)
{
    m_previous = QDir::currentPath();
    // Made absolute before the switch: afterwards a relative path would start from the new
    // directory.
    m_path = QDir(dir).absolutePath();
    m_entered = QDir::setCurrent(m_path);
    if (!m_entered)
        ADD_FAILURE() << "cannot enter the working directory " << m_path.toStdString();
}

} // namespace vorlina::test
