// IniFile and SettingsStore on a settings file such as loravo05.ini: reading the
// program's keys, then writing a key and reading every key again.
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

QStringList readKeys(const QString &path)
{
    QStringList values;
    for (const Key &k : keys) {
        const QString value = IniFile(path).readString(k.section, k.key, missing);
        FUZZ_CHECK(value == missing || !(value.contains(u'\n') || value.contains(QChar())), value);
        values << value;
    }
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
    static const QString path = fuzz::scratchFile(QStringLiteral("loravo05.ini"));
    fuzz::writeBytes(path, fuzz::bytesOf(data, size));
    const QStringList read = readKeys(path);

    // A window's store writes its FormVersion into its own section.
    SettingsStore store(QStringLiteral("TForm1"));
    store.setIniFileName(path);
    store.restore();
    store.save();
    const QStringList saved = readKeys(path);
    checkWritten(read, saved, formVersion, QStringLiteral("0"));

    const QString value = QStringLiteral("Příjem č. 2");
    IniFile(path).writeString(cisloPC.section, cisloPC.key, value);
    const QStringList written = readKeys(path);
    checkWritten(saved, written, cisloPC, value);

    // The same value again changes no byte.
    const QByteArray content = contentOf(path);
    IniFile(path).writeString(cisloPC.section, cisloPC.key, value);
    FUZZ_CHECK(contentOf(path) == content);
    return 0;
}
