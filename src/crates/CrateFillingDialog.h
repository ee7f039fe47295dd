#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QListWidget;

namespace vorlina::data {
class Query;
}

namespace Ui {
class TFvstbedny;
}

namespace vorlina {

struct Session;
class CrateMapDialog;

// The crate numbers of one delivery: typed one at a time, tested against the list,
// the maximum and the crate stock; "Zapsat" stores them sorted in pp_bedny.bedny
// and marks the crates filled in sklpalety, both in one transaction. Removing a
// stored crate empties it in the stock at once, while it still holds the
// delivery's lot.
//
// Several stations share the stock: "Zapsat" locks the listed crates and takes
// over none that another delivery has filled since the clerk accepted it (at
// entry, or for a stored crate when the window was shown) without asking again.
class TFvstbedny : public QDialog {
    Q_OBJECT
public:
    explicit TFvstbedny(Session &session, QWidget *parent = nullptr);
    ~TFvstbedny() override;

    // Set by the caller before every showing: the delivery's id, its stored crate
    // text and the list filled from that text.
    int Tag = 0;
    QString puvCisla;
    QListWidget *ListBox1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Edit1KeyPress();
    void ListBox1DblClick();
    void Button5Click();
    void suiButton15Click();
    void suiButton16Click();
    void ZiskejSerazenaCisla();
    void sortNumbers();
    void BtnMapaClick();
    void pickFromMap(int crate);
    QList<int> listedCrates() const;

    // What decides whether a crate was refilled meanwhile.
    struct CrateState {
        bool exists = false;
        QString lot, remainder, type, moved, station;
        bool operator==(const CrateState &) const = default;
    };
    struct Refilled {
        int cislo;
        CrateState now;
        QString question;
    };

    static CrateState stateOf(const data::Query &row);
    static bool holdsGoods(const data::Query &row);
    static QString stockQuestion(const QString &cislo, const data::Query &row);
    bool stockNeedsConfirmation(const QString &cislo);
    void rememberStoredCrates();
    void emptyCrate(int cislo);
    QList<Refilled> writeList();
    QList<Refilled> refilledCrates(data::Query &locked) const;
    void dropCrate(int cislo);
    void markCrates(const QList<int> &cisla);
    QString deliveryLot() const;
    bool isStored(const QString &cislo) const;
    QList<int> storedCrates() const;
    bool deliveryAtHand() const;
    void showCount();
    void resetEntry();

    Session &m_session;
    std::unique_ptr<Ui::TFvstbedny> ui;
    QString aCislaBeden;
    QList<int> m_sorted;               // the numbers of aCislaBeden
    QHash<int, CrateState> m_accepted; // per listed crate, the state the clerk accepted
    QPointer<CrateMapDialog> m_map;
};

} // namespace vorlina
