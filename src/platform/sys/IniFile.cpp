#include "platform/sys/IniFile.h"

#include "platform/sys/Cp1250.h"
#include "platform/sys/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vorlina {

namespace {

// A settings file is small; larger ones are read up to here, whole lines only.
constexpr qint64 maxReadSize = 4 * 1024 * 1024;
// Longer lines are garbage, not settings: they are skipped.
constexpr qsizetype maxLineLength = 64 * 1024;

const QByteArray utf8Bom("\xEF\xBB\xBF");

struct Content {
    QByteArray bytes;
    bool utf8 = false;
    qsizetype start = 0; // after the BOM
};

Content makeContent(QByteArray bytes)
{
    Content content;
    content.utf8 = bytes.startsWith(utf8Bom);
    content.start = content.utf8 ? utf8Bom.size() : 0;
    content.bytes = std::move(bytes);
    return content;
}

using RawLine = LineSpan;

std::vector<RawLine> splitLines(const Content &content)
{
    return vorlina::splitLines(content.bytes, content.start);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b).toString();
}

QString unquote(const QString &value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

struct Line {
    enum Kind { Blank, Comment, Section, Entry, Other } kind = Other;
    QString name;  // section or key
    QString value; // entry value, trimmed and unquoted
};

// An unreadable line that looks like a section header still ends the section
// before it, under a name that matches nothing.
Line unreadableLine(QByteArrayView bytes)
{
    const QByteArrayView text = bytes.trimmed();
    return text.startsWith('[') ? Line{Line::Section, QString(), QString()} : Line{};
}

Line parseLine(const Content &content, const RawLine &raw)
{
    const QByteArrayView bytes(content.bytes.constData() + raw.begin, raw.end - raw.begin);
    if (bytes.size() > maxLineLength || bytes.contains('\0'))
        return unreadableLine(bytes);

    QString text;
    if (content.utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return unreadableLine(bytes);
    } else {
        text = cp1250::decode(bytes.data(), bytes.size());
    }

    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return {Line::Blank, {}, {}};
    if (trimmed.startsWith(u';'))
        return {Line::Comment, {}, {}};
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        const QStringView name = QStringView(trimmed).sliced(1, (close < 0 ? trimmed.size() : close) - 1);
        return {Line::Section, trimBlanks(name), {}};
    }
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq < 0)
        return {};
    return {Line::Entry, trimBlanks(QStringView(trimmed).first(eq)),
            unquote(trimBlanks(QStringView(trimmed).sliced(eq + 1)))};
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimBlankBytes(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isBlankByte(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isBlankByte(bytes.back()))
        bytes.chop(1);
    return bytes;
}

// What the search for a key needs of a line: its kind, and whether its name is
// the section's (a section line) or the key's (an entry). A readable line is
// looked at in place, as bytes: in Windows-1250 every byte is one character and
// the ASCII ones stand for themselves, so only a name that is not plain ASCII
// is decoded. A UTF-8 line that is not plain ASCII is parsed in full (broken
// UTF-8 anywhere makes the line unreadable).
struct Head {
    Line::Kind kind = Line::Other;
    bool named = false;
};

bool plainAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Head headOf(const Content &content, const RawLine &raw, const QString &section, const QString &key)
{
    const QByteArrayView bytes(content.bytes.constData() + raw.begin, raw.end - raw.begin);
    if (bytes.size() > maxLineLength || bytes.contains('\0') || (content.utf8 && !plainAscii(bytes))) {
        const Line line = parseLine(content, raw);
        return {line.kind, sameName(line.name, line.kind == Line::Section ? section : key)};
    }
    const QByteArrayView trimmed = trimBlankBytes(bytes);
    if (trimmed.isEmpty())
        return {Line::Blank};
    if (trimmed.front() == ';')
        return {Line::Comment};
    const auto matches = [](QByteArrayView name, const QString &sought) {
        name = trimBlankBytes(name);
        if (plainAscii(name))
            return QLatin1StringView(name).compare(sought, Qt::CaseInsensitive) == 0;
        return sameName(cp1250::decode(name.data(), name.size()), sought);
    };
    if (trimmed.front() == '[') {
        const qsizetype close = trimmed.indexOf(']');
        return {Line::Section, matches(trimmed.sliced(1, (close < 0 ? trimmed.size() : close) - 1), section)};
    }
    const qsizetype eq = trimmed.indexOf('=');
    if (eq < 0)
        return {};
    return {Line::Entry, matches(trimmed.first(eq), key)};
}

// Where a key lies: the line holding it, or else the line after which it is added.
struct Place {
    bool sectionFound = false;
    std::optional<size_t> keyLine;
    size_t lastLineOfSection = 0; // the last line in the section that is not blank or a comment
};

Place findKey(const Content &content, const std::vector<RawLine> &lines, const QString &section,
              const QString &key)
{
    Place place;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Head line = headOf(content, lines[i], section, key);
        if (line.kind == Line::Section) {
            if (place.sectionFound)
                break; // the first matching section wins
            place.sectionFound = line.named;
            place.lastLineOfSection = i;
        } else if (place.sectionFound && line.kind != Line::Blank && line.kind != Line::Comment) {
            place.lastLineOfSection = i;
            if (line.kind == Line::Entry && line.named) {
                place.keyLine = i;
                break;
            }
        }
    }
    return place;
}

// A name or value that would split or end its line cannot be written.
void requireLinePart(const QString &what, const QString &text, QStringView alsoForbidden = {})
{
    const auto forbidden = [&](QChar c) {
        return c == u'\r' || c == u'\n' || c.isNull() || alsoForbidden.contains(c);
    };
    if (std::any_of(text.begin(), text.end(), forbidden))
        throw std::invalid_argument(
            QStringLiteral("%1 „%2“ nelze zapsat do souboru INI.").arg(what, text).toStdString());
}

} // namespace

QString IniFile::readFrom(QByteArray bytes, const QString &section, const QString &key,
                          const QString &defaultValue)
{
    if (section.isEmpty() || key.isEmpty())
        return defaultValue;
    const Content content = makeContent(std::move(bytes));
    const std::vector<RawLine> lines = splitLines(content);
    const Place place = findKey(content, lines, section, key);
    if (!place.keyLine)
        return defaultValue;
    return parseLine(content, lines[*place.keyLine]).value;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (section.isEmpty() || key.isEmpty() || m_path.isEmpty())
        return defaultValue;
    return readFrom(contents(), section, key, defaultValue);
}

QByteArray IniFile::contents() const
{
    if (m_path.isEmpty())
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A read reserves what it asks for: no more than the file holds, where its size is known.
    const qint64 size = file.size();
    QByteArray bytes = file.read(size > 0 && size < maxReadSize ? size : maxReadSize);
    if (!file.atEnd()) // cut: keep whole lines only
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return bytes;
}

void IniFile::requireWritable(const QString &section, const QString &key, const QString &value)
{
    if (section.isEmpty() || key.isEmpty())
        throw std::invalid_argument("Sekce a klíč souboru INI musí mít jméno.");
    requireLinePart(QStringLiteral("Sekci"), section, u"]");
    requireLinePart(QStringLiteral("Klíč"), key, u"=");
    requireLinePart(QStringLiteral("Hodnotu"), value);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) const
{
    requireWritable(section, key, value);
    QByteArray bytes;
    QFile file(m_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(cannotReadMessage(m_path, file.errorString()).toStdString());
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw std::runtime_error(cannotReadMessage(m_path, file.errorString()).toStdString());
        file.close();
    }
    const QByteArray out = writtenTo(bytes, section, key, value);
    if (out != bytes)
        replaceFile(m_path, out);
}

QByteArray IniFile::writtenTo(const QByteArray &bytes, const QString &section, const QString &key,
                              const QString &value)
{
    requireWritable(section, key, value);
    const Content content = makeContent(bytes);
    const auto encode = [&](const QString &text) {
        return content.utf8 ? text.toUtf8() : cp1250::encode(text);
    };
    const QByteArray entry = encode(key + u'=' + value);

    const std::vector<RawLine> lines = splitLines(content);
    const Place place = findKey(content, lines, section, key);
    QByteArray out = content.bytes;
    if (place.keyLine) {
        const RawLine &line = lines[*place.keyLine];
        out.replace(line.begin, line.end - line.begin, entry);
    } else {
        QByteArray added;
        qsizetype at = out.size();
        if (place.sectionFound)
            at = lines[place.lastLineOfSection].next;
        else
            added = encode(u'[' + section + u']') + "\r\n";
        added += entry + "\r\n";
        // A last line without a line end gets one; one ending in a lone CR gets its LF,
        // so the CR stays the line end and does not join the line's text.
        if (at > content.start && out.at(at - 1) != '\n')
            added.prepend(out.at(at - 1) == '\r' ? "\n" : "\r\n");
        out.insert(at, added);
    }
    return out;
}

} // namespace vorlina
