#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace vorlina {

// Where the update check looks and what it trusts.
struct UpdateSettings {
    QString baseUrl;       // the update server's base address; empty: no update server
    QString publicKey;     // the publisher's minisign public key (its base64 line)
    QString programFolder; // the folder of the installed program, ending in '/'
    bool packaged = false; // installed from a package: new versions come the same way

    // The build's settings (VORLINA_UPDATE_URL, VORLINA_UPDATE_PUBKEY,
    // VORLINA_PACKAGED) and the running program's folder.
    static UpdateSettings fromBuild();
};

// The platform's names of the program file and of the installer base name.
QString programFileName();
inline constexpr const char *setupBaseName = "setupvorlina";

// The update check. Fetches setup + ".ver" from the server's "soubory/" into the
// program folder, compares the time published on its second line with the
// installed progexe's, writes "verze.log", and returns "A" (newer), "N" (not
// newer, or no version file) or "E". With iprogram, a newer build's installer
// (setup + the executable suffix) is fetched with its ".minisig" signature; it is
// kept, made executable, only when the signature verifies, and is deleted with the
// result "E" otherwise. A version file without a second line, or one too large,
// throws std::runtime_error before anything else is fetched or written.
QString zjistinv(const QString &setup, const QString &progexe, bool iprogram, const UpdateSettings &settings);

// The time a version file publishes: its second line cut at every progexe (found
// without regard to case), ".000" and '|', the piece after the first cut, blanks
// and control characters trimmed. The text is Windows-1250, or UTF-8 / UTF-16
// after a byte-order mark; lines end at CR, LF or CR LF. Nothing without a second
// line.
std::optional<QString> versionFileTime(const QByteArray &bytes, const QString &progexe);

// The installer's command line: folder + installer + ` /DIR="` + folder + `"`,
// the installer's path quoted when it holds blanks.
QString installerCommandLine(const QString &folder);

// The menu command "Kontrola nové verze": runs the check and tells the user. On a
// newer build it starts the installer without waiting for it and calls endProgram
// (the main window quits the application and closes). Without an update server it
// only says so and touches no network.
void runUpdateCheck(const UpdateSettings &settings, const std::function<void()> &endProgram);

} // namespace vorlina
