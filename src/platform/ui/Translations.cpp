/*
 * Installs one Qt translator for the whole application and remembers it, so that a later call
 * returns true without loading the catalogue again.
 */
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vorlina {

bool installQtTranslations()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    // "qt" pulls in qtbase and the other modules' catalogues.
    if (!loaded->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), QStringLiteral("qt"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A failed load leaves the static pointer null, so a later call tries again.
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

} // namespace vorlina
