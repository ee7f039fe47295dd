#pragma once

#include "applications/FilterStack.h"
#include "common/ApplicationChooser.h"
#include "platform/sys/SettingsStore.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QLineEdit;

namespace Ui {
class TFprih;
}

namespace vorlina {

struct Session;
class TFhledat;

namespace data {
class Query;
}

// "seznam Přihlášek porostů": the crop applications of one year, narrowed by the
// three boxes and the filter stack. The caller fills the boxes, shows the window
// and, on result 1, reads the chosen application from FDQuery1's current row;
// chooseApplication does all that for the delivery entry.
class TFprih : public QDialog, public ApplicationChooser {
    Q_OBJECT
public:
    explicit TFprih(Session &session, QWidget *parent = nullptr);
    ~TFprih() override;

    data::Query *FDQuery1; // the list; stays open on the chosen row after closing

    QString filtrSQL1; // the filter's condition text
    QString textFiltr; // the filter's readable text
    QString znakSQL1;  // the operator of the condition being added
    QString JakySLO;   // the filter stack's base file name

    QLineEdit *EditROK() const;
    QLineEdit *EditPARTIE() const;
    QLineEdit *EditICO() const;

    // The column search window that "Vyhledat ve sloupci" opens; set by the
    // program once that window exists.
    void setColumnSearch(TFhledat &columnSearch) { m_columnSearch = &columnSearch; }

    void udelejSQL();
    void UdelejFiltr();

    std::optional<ChosenApplication> chooseApplication(const QString &year, const QString &application,
                                                       const QString &ico) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void done(int result) override;

private:
    QList<TPodminka> podminkySeznamu();
    void FormShow();
    void Filtr1Click();
    void NfClick(const QString &znak);
    void zobrazitfiltr1Click();
    void smazatcelfiltr1Click();
    void smazatposledn1Click();
    void Vyhledatvesloupci1Click();

    Session &m_session;
    TFhledat *m_columnSearch = nullptr;
    std::unique_ptr<Ui::TFprih> ui;
    SettingsStore FormStorage1;
    QList<TPodminka> m_podminky; // the conditions of the last rebuild
    int m_column = 0;            // the grid's current column, kept across rebuilds
    QPointer<QWidget> m_lastFocus;
};

} // namespace vorlina
