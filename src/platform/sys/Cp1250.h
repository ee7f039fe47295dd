#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace vorlina {

// A character that Windows-1250 cannot hold. The message names it.
class EncodingError : public std::runtime_error {
public:
    EncodingError(const QString &message, char32_t character);
    char32_t character() const { return m_character; }

private:
    char32_t m_character;
};

namespace cp1250 {

// Encodes text for the connection and the program's text files. Throws
// EncodingError naming the first character Windows-1250 cannot hold; nothing
// is substituted.
QByteArray encode(const QString &text);

// Decodes Windows-1250 bytes. ASCII takes a fast path.
QString decode(const char *data, qsizetype size);
inline QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }

// "U+1F600 '😀'": how an unmappable character is named in messages.
QString describe(char32_t character);

} // namespace cp1250
} // namespace vorlina
