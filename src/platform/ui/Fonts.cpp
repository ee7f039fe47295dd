/*
 * Loads the fonts once per process through a static flag and builds Tahoma fonts by family name,
 * so a font renders as intended only after the install has run.
 */
#include "platform/ui/Fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace vorlina {

namespace {
const QString tahomaFamily = QStringLiteral("Tahoma");
const QString wineFonts = QStringLiteral("/usr/share/wine/fonts");
} // namespace

void installFonts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    if (!QFontDatabase::families().contains(tahomaFamily, Qt::CaseInsensitive)) {
        const QDir folder(wineFonts);
        for (const QString &file : folder.entryList({QStringLiteral("tahoma*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(folder.filePath(file));
    }
    // Applies even where Tahoma was already present; Qt uses the substitute only when Courier New
    // itself is missing.
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

QFont tahoma(int pixelHeight)
{
    QFont font(tahomaFamily);
    font.setPixelSize(pixelHeight);
    return font;
}

} // namespace vorlina
