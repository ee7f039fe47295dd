#pragma once

#include "common/PendingWrite.h"
#include "platform/data/Query.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

namespace Ui {
class TFvstup;
}

namespace vorlina {

struct Session;
class ApplicationChooser;
class DeliveryWriter;
struct DeliveryValues;

// One delivery of pp_bedny, entered new or corrected. The delivery lives in the
// boxes until "Zapsat" writes it; the window keeps its texts between showings.
class TFvstup : public QDialog {
    Q_OBJECT
public:
    TFvstup(Session &session, ApplicationChooser &applications, QWidget *parent = nullptr);
    ~TFvstup() override;

    // Shows the window modally for a new delivery (id 0) or a correction of
    // delivery id, read by its key; when that is gone, the clerk is told and
    // nothing opens. A write of an earlier showing whose commit's reply was
    // lost is found out first, and the clerk told what it did.
    int open(int id);
    // The same without showing the window; false when the delivery is gone.
    bool load(int id);
    // 0 for a new delivery, else the id of the delivery corrected.
    int delivery() const { return Tag; }

    // Where a new delivery takes its date and lot stamp from.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Runs an action of the window on the database; a write whose commit's
    // reply was lost is found out before it (and, when it landed, the window
    // closes as after "Zapsat" and the action ends there).
    template <typename F> auto act(F handler);
    void FormShow();
    void suiButton15Click();
    bool writeCorrection(DeliveryWriter &writer, const DeliveryValues &delivery);
    static QStringList columnNames();
    void suiButton16Click();
    void BtnAClick();
    void suiButton12Click();
    void suiButton19Click();

    Session &m_session;
    ApplicationChooser &m_applications; // the application list that "Přihlášky" opens
    int Tag = 0;
    std::unique_ptr<Ui::TFvstup> ui;
    data::Query FDQuery4adresar; // the partners of the partner picker
    data::Query FDQuery4cenik;   // the items of the item picker
    QPointer<QWidget> m_lastFocus;
    // A correction's row as it was shown, by column: what "Zapsat" compares the
    // stored row with before it overwrites it.
    QHash<QString, QVariant> m_shown;
    QDate m_shownDate;
    PendingWrite m_pending; // "Zapsat" whose commit's reply was lost
};

// The lot stamp of a new delivery: "yy-mm-dd-hh-nn", 14 characters.
QString lotStamp(const QDateTime &at);

} // namespace vorlina
