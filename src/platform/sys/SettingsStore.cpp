#include "platform/sys/SettingsStore.h"

#include "platform/sys/IniFile.h"

namespace vorlina {

namespace {
const QString versionKey = QStringLiteral("FormVersion");
const QString ownVersion = QStringLiteral("0");
} // namespace

QString SettingsStore::readString(const QString &key, const QString &defaultValue) const
{
    return IniFile(m_fileName).readString(iniSection(), key, defaultValue);
}

void SettingsStore::restore()
{
    m_restored = Target{m_fileName, iniSection()};
    // The stored version only decides whether to restore, and there is nothing to restore.
    readString(versionKey, ownVersion);
}

void SettingsStore::save()
{
    if (!m_restored || m_restored->fileName.isEmpty())
        return;
    const Target target = *std::exchange(m_restored, std::nullopt);
    IniFile(target.fileName).writeString(target.section, versionKey, ownVersion);
}

} // namespace vorlina
