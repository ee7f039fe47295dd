#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

namespace vorlina {

// An INI file read and written by the Windows profile rules. Every read opens the
// file, reads and releases it. Section and key names match without regard to case;
// blanks around names and values are trimmed and one pair of enclosing double or
// single quotes is removed from a value; ';' starts a comment only at the start of
// a line. The text is Windows-1250 (UTF-8 after a UTF-8 BOM), with CR LF or LF line
// ends. The first matching section, and in it the first matching key, wins.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    // The value, or defaultValue when the file, section or key is missing or the
    // line cannot be read (NUL bytes, an overlong line, broken UTF-8). Never throws.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The bytes one read goes by (whole lines only, up to the read limit); empty
    // when the file cannot be opened. For several values of one reading: readFrom.
    QByteArray contents() const;

    // Sets the key: the first matching key line is rewritten in place, or the key is
    // added at the end of its section, or the section is added at the end of the
    // file. Every other line stays byte for byte; new lines end in CR LF. The value is
    // encoded before the file is touched (EncodingError names a character the file's
    // encoding cannot hold). Throws std::runtime_error naming the file when it cannot
    // be read or written, and std::invalid_argument for a name or value that would
    // break the file's lines.
    void writeString(const QString &section, const QString &key, const QString &value) const;

    // The same rules on a file's bytes, without the file: the value readString
    // finds in them, and the bytes writeString leaves (the same bytes when the
    // key holds the value already). writtenTo throws as writeString does.
    static QString readFrom(QByteArray bytes, const QString &section, const QString &key,
                            const QString &defaultValue);
    static QByteArray writtenTo(const QByteArray &bytes, const QString &section, const QString &key,
                                const QString &value);

private:
    static void requireWritable(const QString &section, const QString &key, const QString &value);

    QString m_path;
};

} // namespace vorlina
