#pragma once

#include "platform/sys/Cp1250.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run as a crash, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition);           \
            vorlina::fuzz::printDetail(__VA_ARGS__);                                                         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace vorlina::fuzz {

inline void printDetail() {}
// The text with control characters shown as \xNN.
inline void printDetail(const QString &detail)
{
    QString shown;
    for (QChar c : detail)
        shown += c < u' ' ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0')) : QString(c);
    std::fprintf(stderr, "  %s\n", qUtf8Printable(shown));
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A file in a folder of its own under the temporary folder ($TMPDIR), removed when
// the fuzzer ends normally.
inline QString scratchFile(const QString &name)
{
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qUtf8Printable(dir.errorString()));
        std::abort();
    }
    return dir.filePath(name);
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
        std::abort();
    }
}

// Text handed over in memory: Windows-1250 as the connection and the program's
// files give it, or, after "\xFF\xFE", raw UTF-16LE code units (any QString, lone
// surrogates included).
inline QString textOf(const QByteArray &bytes)
{
    if (!bytes.startsWith("\xFF\xFE"))
        return cp1250::decode(bytes);
    const QByteArray units = bytes.sliced(2);
    QString text(units.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(units[2 * i]) | uchar(units[2 * i + 1]) << 8));
    return text;
}

} // namespace vorlina::fuzz
