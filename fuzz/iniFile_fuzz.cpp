// IniFile's rules and SettingsStore on a settings file such as loravo05.ini:
// reading the program's keys, then writing a key and reading every key again,
// on the bytes in memory and, for some inputs, through the file.
#include "FuzzSupport.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/SettingsStore.h"

#include <QList>

using namespace vorlina;

namespace {

// No value read from a line holds a line feed, so this default stands out.
const QString missing = QStringLiteral("\n");

struct Key {
    QString section;
    QString key;
};

const QList<Key> keys{
    {"LogON", "IP"},       {"LogON", "User"},    {"LogON", "Password"},     {"LogON", "SQLport"},
    {"LogON", "Database"}, {"LogON", "CisloPC"}, {"TForm1", "FormVersion"}, {"TFprih", "FormVersion"},
};

const Key &cisloPC = keys[5];
const Key &formVersion = keys[6];

// The program's keys as the rules read them from a file's bytes.
QStringList readKeys(const QByteArray &bytes)
{
    QStringList values;
    for (const Key &k : keys) {
        const QString value = IniFile::readFrom(bytes, k.section, k.key, missing);
        FUZZ_CHECK(value == missing || !(value.contains(u'\n') || value.contains(QChar())), value);
        values << value;
    }
    return values;
}

// The same keys read through the file, one open each, as the program does.
QStringList readKeysOf(const QString &path)
{
    QStringList values;
    for (const Key &k : keys)
        values << IniFile(path).readString(k.section, k.key, missing);
    return values;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), path);
    return file.readAll();
}

// Only the key written changed its value.
void checkWritten(const QStringList &before, const QStringList &after, const Key &written,
                  const QString &value)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const bool same = keys[i].section == written.section && keys[i].key == written.key;
        FUZZ_CHECK(after[i] == (same ? value : before[i]), keys[i].section + u'/' + keys[i].key + u'=' +
                                                               after[i] + QStringLiteral(" (was ") +
                                                               before[i] + u')');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The rules, on the bytes in memory.
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QStringList read = readKeys(bytes);
    // A window's store writes its FormVersion into its own section.
    const QByteArray saved =
        IniFile::writtenTo(bytes, formVersion.section, formVersion.key, QStringLiteral("0"));
    const QStringList readSaved = readKeys(saved);
    checkWritten(read, readSaved, formVersion, QStringLiteral("0"));
    const QString value = QStringLiteral("Příjem č. 2");
    const QByteArray written = IniFile::writtenTo(saved, cisloPC.section, cisloPC.key, value);
    checkWritten(readSaved, readKeys(written), cisloPC, value);
    // The same value again changes no byte.
    FUZZ_CHECK(IniFile::writtenTo(written, cisloPC.section, cisloPC.key, value) == written);

    // The files around the rules, for one input in eight (the file work costs
    // ten times the rules): the program's reads and writes through the file
    // find and leave what the rules do.
    if (qHash(bytes) % 8 != 0)
        return 0;
    static const QString path = fuzz::scratchFile(QStringLiteral("loravo05.ini"));
    fuzz::writeBytes(path, bytes);
    FUZZ_CHECK(readKeysOf(path) == read);
    SettingsStore store(QStringLiteral("TForm1"));
    store.setIniFileName(path);
    store.restore();
    store.save();
    FUZZ_CHECK(contentOf(path) == saved);
    IniFile(path).writeString(cisloPC.section, cisloPC.key, value);
    FUZZ_CHECK(contentOf(path) == written);
    const QByteArray before = contentOf(path);
    IniFile(path).writeString(cisloPC.section, cisloPC.key, value);
    FUZZ_CHECK(contentOf(path) == before);
    return 0;
}
