#pragma once

#include "common/PendingWrite.h"
#include "crates/CrateListWriter.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QListWidget;

namespace Ui {
class TFvstbedny;
}

namespace vorlina {

struct Session;
class CrateMapDialog;
class DeliveryLabelPrinter;

// The crate numbers of one delivery: typed one at a time, tested against the list,
// the maximum and the crate stock; "Zapsat" stores them sorted in pp_bedny.bedny
// and marks the crates filled in sklpalety, both in one transaction. Removing a
// stored crate empties it in the stock at once.
//
// The window holds the list and asks the questions; CrateListWriter writes,
// checking under the server's locks what other stations changed meanwhile.
// Every statement addresses the delivery by the key the window was opened for.
class TFvstbedny : public QDialog {
    Q_OBJECT
public:
    explicit TFvstbedny(Session &session, QWidget *parent = nullptr);
    ~TFvstbedny() override;

    // Reads delivery id's stored crate list (into the list, in stored order)
    // and its stored crates' stock rows, and shows the window modally until it
    // closes. When the delivery is gone the clerk is told and nothing opens. A
    // write of an earlier showing whose commit's reply was lost is found out
    // first, and the clerk told what it did.
    int open(int id);
    // The same without showing the window; false when the delivery is gone.
    bool load(int id);
    // The delivery the window was opened for, and its crate list as stored then.
    int delivery() const { return Tag; }
    const QString &storedList() const { return puvCisla; }
    // A write whose commit reply was lost, not yet found out by an action.
    bool writeUnsettled() const { return m_pending.pending(); }
    // What "štítky" (F6) asks to print the labels of the stored crates; none: the button does nothing.
    void setLabelPrinter(DeliveryLabelPrinter *printer) { m_labels = printer; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Runs an action of the window on the database; a write whose commit's
    // reply was lost is found out before it, and when it landed the window
    // finishes it as a normal write would and the action ends there.
    template <typename F> void act(F &&handler);
    void FormShow();
    void Edit1KeyPress();
    void ListBox1DblClick();
    void Button5Click();
    void suiButton15Click();
    void suiButton16Click();
    void ZiskejSerazenaCisla();
    void sortNumbers();
    void BtnMapaClick();
    void BtnStitkyClick();
    void pickFromMap(int crate);
    QList<int> listedCrates() const;
    bool isStored(const QString &cislo) const;
    void dropCrate(int cislo);
    void removeFromList(const QString &item); // "smazat" done
    void listChanged();                       // the count and the map follow the list
    void resetEntry();
    CrateListWriter writer() const;

    Session &m_session;
    std::unique_ptr<Ui::TFvstbedny> ui;
    QListWidget *ListBox1 = nullptr;
    int Tag = 0;      // the delivery's id
    QString puvCisla; // its crate list as stored when the window was opened
    QString aCislaBeden;
    QList<int> m_sorted; // the numbers of aCislaBeden
    DeliveryCrates m_delivery;
    AcceptedCrates m_accepted; // per listed crate, the state the clerk accepted
    QPointer<CrateMapDialog> m_map;
    DeliveryLabelPrinter *m_labels = nullptr;
    PendingWrite m_pending; // "Zapsat" or "smazat" whose commit's reply was lost
};

} // namespace vorlina
