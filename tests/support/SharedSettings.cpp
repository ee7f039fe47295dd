/*
 * Builds the settings file and folder layout that a main window starts from. ProgramFolder makes
 * the temporary folder, enters its work subdirectory and then writes the settings one level up,
 * stopping at the first step that fails.
 */
#include "support/SharedSettings.h"

#include "platform/sys/IniFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vorlina::test {

void writeSharedSettings(const QString &path, const data::Connection::Params &p, const QString &cisloPC,
                         const QString &port)
{
    // Keys of an earlier file would otherwise survive, such as a CisloPC not given now.
    QFile::remove(path);
    const IniFile ini(path);
    const QString section = QStringLiteral("LogON");
    ini.writeString(section, QStringLiteral("IP"), p.server);
    ini.writeString(section, QStringLiteral("User"), p.user);
    ini.writeString(section, QStringLiteral("Password"), p.password);
    // Only a null port falls back to p.port; an empty one is written as it is.
    ini.writeString(section, QStringLiteral("SQLport"), port.isNull() ? QString::number(p.port) : port);
    ini.writeString(section, QStringLiteral("Database"), p.database);
    if (!cisloPC.isNull())
        ini.writeString(section, QStringLiteral("CisloPC"), cisloPC);
}

ProgramFolder::ProgramFolder(const data::Connection::Params &p, const QString &cisloPC)
{
    if (!m_folder.isValid()) {
        ADD_FAILURE() << "no temporary folder: " << m_folder.errorString().toStdString();
        return;
    }
    // Declared after m_folder and so destroyed first: the process leaves the folder before it is
    // removed.
    m_work.emplace(m_folder.filePath(QStringLiteral("work")));
    if (m_work->isValid())
        writeSharedSettings(sharedSettings(), p, cisloPC);
}

} // namespace vorlina::test
