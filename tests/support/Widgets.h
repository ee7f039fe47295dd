#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace vorlina::test {

// The child of parent with the given object name; a missing one fails the test.
template <typename T> T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Types text into target, one key press and release per character, each
// carrying its character (any letter, not only the Latin-1 ones QTest types).
void typeText(QWidget *target, const QString &text);

} // namespace vorlina::test
