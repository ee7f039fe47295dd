#pragma once

#include "platform/data/Connection.h"
#include "support/ScopedWorkDir.h"

#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace vorlina::test {

// Writes the shared settings that the main window reads at its creation (the
// program's "../loravo05.ini") anew: [LogON] IP, User, Password, SQLport and
// Database of p, then CisloPC when one is given. port, when given, is written
// as SQLport instead of p.port.
void writeSharedSettings(const QString &path, const data::Connection::Params &p, const QString &cisloPC = {},
                         const QString &port = {});

// Where a test creates the main window: a working directory "work" in a new
// temporary folder, entered for the lifetime of this object, whose parent holds
// shared settings naming p (and cisloPC, when given).
class ProgramFolder {
public:
    explicit ProgramFolder(const data::Connection::Params &p, const QString &cisloPC = {});

    bool isValid() const { return m_work && m_work->isValid(); }
    // The shared settings file, "../loravo05.ini" from the working directory.
    QString sharedSettings() const { return m_folder.filePath(QStringLiteral("loravo05.ini")); }

private:
    QTemporaryDir m_folder;
    std::optional<ScopedWorkDir> m_work;
};

} // namespace vorlina::test
