#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vorlina::test {

// Enters a working directory for its lifetime and goes back to the one before
// when it goes away, however the scope is left (an ASSERT's return included).
// A directory that cannot be made or entered fails the test; isValid() tells,
// for an ASSERT that stops it.
class ScopedWorkDir {
public:
    // A new temporary directory, removed afterwards.
    ScopedWorkDir();
    // The given directory (relative ones from the current directory), made when missing.
    explicit ScopedWorkDir(const QString &dir);
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir &) = delete;
    ScopedWorkDir &operator=(const ScopedWorkDir &) = delete;

    bool isValid() const { return m_entered; }
    // The absolute path of the directory entered.
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;

private:
    void enter(const QString &dir);

    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_previous;
    QString m_path;
    bool m_entered = false;
};

} // namespace vorlina::test
