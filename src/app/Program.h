#pragma once

#include "common/Session.h"

#include <memory>

namespace vorlina {

class TForm1;
class TFvstbedny;
class TFprih;
class TFvstup;
class TFhledat;
class LabelPrinting;
namespace data {
class BackgroundFetch;
}

// The running program: the session and the five windows, created once in their
// fixed order (the main window's creation opens the session before the others
// exist) and destroyed in reverse. The main window is the others' parent, so
// they stay off the taskbar. The executable and the tests build it the same way.
class Program {
public:
    Program();
    // With the list of deliveries already being read (startListAhead).
    explicit Program(std::unique_ptr<data::BackgroundFetch> listAhead);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    Session &session() { return m_session; }
    const Session &session() const { return m_session; }
    TForm1 &mainWindow() const { return *m_form1; }
    TFvstbedny &crateFilling() const { return *m_fvstbedny; }
    TFprih &applicationList() const { return *m_fprih; }
    TFvstup &deliveryEntry() const { return *m_fvstup; }
    TFhledat &columnSearch() const { return *m_fhledat; }
    LabelPrinting &labelPrinting() const { return *m_labels; }

private:
    Session m_session;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TFvstbedny> m_fvstbedny;
    std::unique_ptr<TFprih> m_fprih;
    std::unique_ptr<TFvstup> m_fvstup;
    std::unique_ptr<TFhledat> m_fhledat;
    std::unique_ptr<LabelPrinting> m_labels;
};

} // namespace vorlina
