#pragma once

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

// The crate numbers of one delivery: typed one at a time, tested against the list,
// the maximum and the crate stock; "Zapsat" stores them sorted in pp_bedny.bedny
// and marks the crates filled in sklpalety. Removing a stored crate empties it in
// the stock at once.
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
    void BtnMapaClick();
    void pickFromMap(int crate);
    QList<int> listedCrates() const;

    bool stockNeedsConfirmation(const QString &cislo);
    void emptyCrate(int cislo);
    void markCrates(const QList<int> &cisla);
    bool isStored(const QString &cislo) const;
    bool deliveryAtHand() const;
    void showCount();
    void resetEntry();

    Session &m_session;
    std::unique_ptr<Ui::TFvstbedny> ui;
    QString aCislaBeden;
    QList<int> m_sorted; // the numbers of aCislaBeden
    QPointer<CrateMapDialog> m_map;
};

} // namespace vorlina
