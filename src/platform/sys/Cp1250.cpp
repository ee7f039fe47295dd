#include "platform/sys/Cp1250.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vorlina {

EncodingError::EncodingError(const QString &message, char32_t character)
    : std::runtime_error(message.toStdString()), m_character(character)
{
}

namespace cp1250 {

namespace {
constexpr const char *codecName = "windows-1250";

bool isAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}
} // namespace

// One character as text; QString::fromUcs4() would drop a U+FEFF.
QString single(char32_t character)
{
    if (character <= 0xFFFF)
        return QString(QChar(char16_t(character)));
    const char16_t pair[2] = {QChar::highSurrogate(character), QChar::lowSurrogate(character)};
    return QString::fromUtf16(pair, 2);
}

QString describe(char32_t character)
{
    const QString hex = QString::number(static_cast<uint>(character), 16).toUpper().rightJustified(4, u'0');
    const bool printable = character >= 0x20 && character != 0x7f;
    return printable ? QStringLiteral("U+%1 '%2'").arg(hex, single(character))
                     : QStringLiteral("U+%1").arg(hex);
}

QByteArray encode(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();

    // The encoder leaves some characters out without an error (U+FEFF): only bytes
    // that decode to the text again hold it.
    QStringEncoder encoder(codecName);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError() && decode(bytes) == text)
        return bytes;

    // Find the first character that does not survive the round trip.
    for (char32_t cp : text.toUcs4()) {
        const QString one = single(cp);
        QStringEncoder single(codecName);
        const QByteArray b = single.encode(one);
        if (single.hasError() || decode(b) != one)
            throw EncodingError(
                QStringLiteral("Znak %1 nelze uložit v kódování Windows-1250.").arg(describe(cp)), cp);
    }
    return bytes;
}

QString decode(const char *data, qsizetype size)
{
    if (size <= 0)
        return QString();
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    // One a thread: a decoder is not for two threads at once (an export runs on its own).
    static thread_local QStringDecoder decoder(codecName);
    return decoder.decode(QByteArrayView(data, size));
}

} // namespace cp1250
} // namespace vorlina
