#pragma once

#include <QString>

namespace vorlina::test {

// Makes every Qt warning, critical or fatal message fail the running test,
// except those on the allow-list of messages that come from the platform itself.
void failTestsOnQtWarnings();

// Whether a warning is one the platform gives for no fault of the program.
bool isPlatformWarning(const QString &message);

// A warning that a test provokes on purpose: for the lifetime of this object,
// warnings that start with the given text are counted, not failed; when none
// came by the end, the test fails.
class ExpectQtWarning {
public:
    explicit ExpectQtWarning(QString start);
    ~ExpectQtWarning();
    ExpectQtWarning(const ExpectQtWarning &) = delete;
    ExpectQtWarning &operator=(const ExpectQtWarning &) = delete;

    const QString &start() const { return m_start; }
    int seen = 0;

private:
    QString m_start;
};

} // namespace vorlina::test
