#include "app/Program.h"

#include "app/MainWindow.h"
#include "applications/ApplicationListDialog.h"
#include "applications/ColumnSearchDialog.h"
#include "crates/CrateFillingDialog.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/ui/Guard.h"

namespace vorlina {

Program::Program()
{
    m_form1 = std::make_unique<TForm1>(m_session, *this);
    m_fvstbedny = std::make_unique<TFvstbedny>(m_session, m_form1.get());
    m_fprih = std::make_unique<TFprih>(m_session, m_form1.get());
    m_fvstup = std::make_unique<TFvstup>(m_session, *m_fprih, m_form1.get());
    m_fhledat = std::make_unique<TFhledat>(m_session, m_form1.get());
    m_fprih->setColumnSearch(*m_fhledat);
    beforeEachAction() = [this] { reopenIfLost(); };
}

Program::~Program()
{
    beforeEachAction() = nullptr;
}

void Program::reopenIfLost()
{
    data::Connection &connection = m_session.FDConnection1;
    if ((connection.connected() && !connection.lost()) || connection.params().user.isEmpty())
        return;
    // A server still away is not asked again at every key press: a failed
    // attempt waits a few seconds before the next.
    if (m_lastFailedReopen.isValid() && m_lastFailedReopen.elapsed() < reopenPauseMs)
        return;
    data::Query &list = m_session.FDQuery1;
    const QVariant id = list.active() && list.recNo() >= 0 ? list.fieldByName(u"id").value() : QVariant();
    try {
        connection.open();
    } catch (...) {
        m_lastFailedReopen.start();
        throw;
    }
    m_lastFailedReopen.invalidate();
    m_form1->udelejSQL();
    if (!id.isNull())
        list.locate(QStringLiteral("id"), id);
}

} // namespace vorlina
