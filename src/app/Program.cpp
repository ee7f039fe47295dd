#include "app/Program.h"

#include "app/MainWindow.h"
#include "applications/ApplicationListDialog.h"
#include "applications/ColumnSearchDialog.h"
#include "crates/CrateFillingDialog.h"
#include "delivery/DeliveryEntryDialog.h"
#include "labels/LabelPrinting.h"
#include "platform/data/BackgroundFetch.h"
#include "platform/ui/Guard.h"

namespace vorlina {

Program::Program() : Program(nullptr) {}

Program::Program(std::unique_ptr<data::BackgroundFetch> listAhead)
{
    if (listAhead)
        m_session.FDQuery1.adoptFetch(std::move(listAhead));
    m_form1 = std::make_unique<TForm1>(m_session, *this);
    m_fvstbedny = std::make_unique<TFvstbedny>(m_session, m_form1.get());
    m_fprih = std::make_unique<TFprih>(m_session, m_form1.get());
    m_fvstup = std::make_unique<TFvstup>(m_session, *m_fprih, m_form1.get());
    m_fhledat = std::make_unique<TFhledat>(m_session, m_form1.get());
    m_fprih->setColumnSearch(*m_fhledat);
    m_labels = std::make_unique<LabelPrinting>(m_session, m_form1.get());
    m_fvstbedny->setLabelPrinter(m_labels.get());
    // Every action of the clerk that works on the database, in any window,
    // first makes the connection and the main list good again.
    beforeDatabaseAction() = [this] { m_form1->ensureConnected(); };
}

Program::~Program()
{
    beforeDatabaseAction() = nullptr;
}

} // namespace vorlina
