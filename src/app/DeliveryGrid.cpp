/*
 * Carries the grid's in-place changes to the database: single columns and new rows through
 * DeliveryWriter, deletions through CrateListWriter. Each write runs inside the one m_pending,
 * which settle() later asks about a write left in doubt, so settle() has to come before the next
 * write.
 */
#include "app/DeliveryGrid.h"

#include "common/DeliveryRow.h"
#include "common/Session.h"
#include "crates/CrateListWriter.h"
#include "delivery/DeliveryWriter.h"
#include "platform/ui/Guard.h"

namespace vorlina {

bool DeliveryGrid::editable(const QString &field) const
{
    return DeliveryWriter::editableInList(field);
}

void DeliveryGrid::update(const QVariant &key, const GridRow &shown, const QString &field,
                          const QVariant &value)
{
    m_pending.run([&] {
        DeliveryWriter(m_session.FDConnection1)
            .correctInList(key.toInt(), shownDelivery(shown), field, value);
    });
}

QVariant DeliveryGrid::insert(const QString &field, const QVariant &value)
{
    return m_pending.run(
        [&] { return QVariant(DeliveryWriter(m_session.FDConnection1).insertInList(field, value)); });
}

bool DeliveryGrid::remove(const QVariant &key, const GridRow &shown,
                          const std::function<bool(const QString &question)> &confirm)
{
    CrateListWriter writer(m_session.FDConnection1, m_session.cisloPC);
    writer.setStatementFile(QStringLiteral("a.txt"));
    const ShownRow row = shownDelivery(shown);
    // Planned before asking, because the question is built from the plan; the same plan and row
    // then go to remove(), and a refusal returns before m_pending is involved.
    const CrateListWriter::Removal removal = writer.planRemoval(key.toInt(), row);
    if (!confirm(CrateListWriter::removalQuestion(removal)))
        return false;
    m_pending.run([&] { writer.remove(removal, row); });
    return true;
}

void DeliveryGrid::settle()
{
    // Throwing skips the rest of the caller's action; on false it simply goes on.
    if (m_pending.settle(m_session.FDConnection1))
        throw ActionEnded();
}

} // namespace vorlina
