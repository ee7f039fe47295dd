#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace vorlina {

// A window's settings store: an INI file and a section (by default the window's
// class name). It keeps no placement or values; its only entry is "FormVersion".
//
// restore() runs just before the window is shown and binds the store to the file
// and section it read; save() writes "FormVersion"=0 there once, and only after a
// restore(). A file the store is merely pointed at for reading (the shared
// settings while the window is created) is therefore never written.
class SettingsStore {
public:
    explicit SettingsStore(QString defaultSection) : m_defaultSection(std::move(defaultSection)) {}

    void setIniFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &iniFileName() const { return m_fileName; }
    // An empty section falls back to the default section.
    void setIniSection(const QString &section) { m_section = section; }
    QString iniSection() const { return m_section.isEmpty() ? m_defaultSection : m_section; }

    // One value of the current file and section; each read opens and releases the file.
    QString readString(const QString &key, const QString &defaultValue) const;

    // Reads "FormVersion" (default 0). The stored version is never below the store's
    // own version 0, and there is nothing to restore.
    void restore();
    // Writes "FormVersion"=0 into the file and section of the last restore(), once;
    // without a restore() since the last save it writes nothing. A failed write
    // throws std::runtime_error naming the file.
    void save();

private:
    struct Target {
        QString fileName;
        QString section;
    };

    QString m_defaultSection;
    QString m_fileName;
    QString m_section;
    std::optional<Target> m_restored;
};

} // namespace vorlina
