/*
 * Converts between lists of lines and Windows-1250 files held whole in memory. Writing encodes all
 * lines into one buffer before replaceFile() opens anything; reading loads the file and decodes
 * the spans that splitLines() finds in it. File errors are thrown with the Czech messages built
 * here.
 */
#include "platform/sys/TextFile.h"

#include "platform/sys/Cp1250.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

namespace vorlina {

QString cannotWriteMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Soubor „%1“ nelze zapsat: %2").arg(path, reason);
}

QString cannotReadMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Soubor „%1“ nelze přečíst: %2").arg(path, reason);
}

void replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Where the folder takes no temporary file, the file itself is rewritten.
    file.setDirectWriteFallback(true);
    // The steps stop at the first failure, so a short write never reaches commit(), and a
    // temporary file in use is then discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(cannotWriteMessage(path, file.errorString()).toStdString());
}

void writeTextFile(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += cp1250::encode(line);
        bytes += "\r\n";
    }
    replaceFile(path, bytes);
}

QStringList readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(cannotReadMessage(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(cannotReadMessage(path, file.errorString()).toStdString());

    QStringList lines;
    for (const LineSpan &line : splitLines(bytes))
        lines << cp1250::decode(bytes.constData() + line.begin, line.end - line.begin);
    return lines;
}

std::vector<LineSpan> splitLines(const QByteArray &bytes, qsizetype start)
{
    std::vector<LineSpan> lines;
    // min() keeps the slice valid when start lies past the end. The extra one is for a last line
    // without LF.
    lines.reserve(size_t(QByteArrayView(bytes).sliced(std::min(start, bytes.size())).count('\n')) + 1);
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // "a\r\nb" gives {0, 1, 3} and {3, 4, 4}.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        // The end > start test keeps an empty line from looking at the byte before it.
        if (end > start && bytes.at(end - 1) == '\r')
            --end;
        lines.push_back({start, end, next});
        start = next;
    }
    return lines;
}

} // namespace vorlina
