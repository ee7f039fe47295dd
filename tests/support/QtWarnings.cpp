#include "support/QtWarnings.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace vorlina::test {

namespace {

// Warnings that Qt's offscreen platform and the font set-up of a bare machine
// give, whatever the program does.
const QStringList platformWarnings = {
    // The offscreen platform cannot pass size hints to a window manager.
    QStringLiteral("This plugin does not support propagateSizeHints()"),
    // Nor raise windows or let a popup grab the keyboard the way a desktop does.
    QStringLiteral("This plugin does not support raise()"),
    QStringLiteral("This plugin does not support grabbing the keyboard"),
    // A session without a desktop login has no runtime folder; Qt picks one.
    QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"),
};

QtMessageHandler previousHandler = nullptr;

QList<ExpectQtWarning *> &expected()
{
    static QList<ExpectQtWarning *> list;
    return list;
}

bool isExpected(const QString &message)
{
    for (ExpectQtWarning *expectation : expected())
        if (message.startsWith(expectation->start())) {
            ++expectation->seen;
            return true;
        }
    return false;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && isExpected(message))
        return;
    if (type == QtDebugMsg || type == QtInfoMsg || isPlatformWarning(message)) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    ADD_FAILURE() << "Qt warning: " << message.toStdString();
}

} // namespace

bool isPlatformWarning(const QString &message)
{
    for (const QString &known : platformWarnings)
        if (message.startsWith(known))
            return true;
    return false;
}

ExpectQtWarning::ExpectQtWarning(QString start) : m_start(std::move(start))
{
    expected().append(this);
}

ExpectQtWarning::~ExpectQtWarning()
{
    expected().removeOne(this);
    EXPECT_GT(seen, 0) << "the expected Qt warning \"" << m_start.toStdString() << "\" never came";
}

void failTestsOnQtWarnings()
{
    previousHandler = qInstallMessageHandler(handler);
}

} // namespace vorlina::test
