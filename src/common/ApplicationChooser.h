#pragma once

#include <QString>
#include <optional>

namespace vorlina {

// A crop application the clerk took over from the application list, as its
// columns hold it (NULL as the empty text).
struct ChosenApplication {
    QString rok, cisloPrih, podnik;
    QString ico, nazevPodni, sidlo, uliceCislo, psc, posta, kodPar;
    QString nomenkla, nazevOsiva, druh, odruda, nazDru, nazOdru, stupen; // stupen: STU_MNO_TX
};

// What the delivery entry asks of the application list: the list narrowed by
// the year, application number and IČO it is given, and the application the
// clerk takes over there, if any. The application list implements it; the
// program hands it to the delivery entry.
class ApplicationChooser {
public:
    virtual ~ApplicationChooser() = default;
    virtual std::optional<ChosenApplication> chooseApplication(const QString &year, const QString &application,
                                                               const QString &ico) = 0;
};

} // namespace vorlina
