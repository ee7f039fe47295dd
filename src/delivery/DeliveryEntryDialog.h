#pragma once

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
class TFprih;

// One delivery of pp_bedny, entered new or corrected. The delivery lives in the
// boxes until "Zapsat" writes it; the window keeps its texts between showings.
class TFvstup : public QDialog {
    Q_OBJECT
public:
    explicit TFvstup(Session &session, TFprih &applications, QWidget *parent = nullptr);
    ~TFvstup() override;

    // Set by the caller before every showing: 0 for a new delivery, otherwise the
    // id of the delivery to correct, on which the main list must stand.
    int Tag = 0;

    // Where a new delivery takes its date and lot stamp from.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormShow();
    void suiButton15Click();
    bool writeCorrection(const QStringList &names);
    void suiButton16Click();
    void BtnAClick();
    void suiButton12Click();
    void suiButton19Click();

    Session &m_session;
    TFprih &m_applications; // the application list that "Přihlášky" opens
    std::unique_ptr<Ui::TFvstup> ui;
    data::Query FDQuery2;        // runs the write of "Zapsat"
    data::Query FDQuery4adresar; // the partners of the partner picker
    data::Query FDQuery4cenik;   // the items of the item picker
    QPointer<QWidget> m_lastFocus;
    // A correction's row as it was shown, by column: what "Zapsat" compares the
    // stored row with before it overwrites it.
    QHash<QString, QVariant> m_shown;
};

// The lot stamp of a new delivery: "yy-mm-dd-hh-nn", 14 characters.
QString lotStamp(const QDateTime &at);

} // namespace vorlina
