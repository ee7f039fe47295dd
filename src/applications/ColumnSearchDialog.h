#pragma once

#include "applications/FilterStack.h"

#include <QDialog>
#include <memory>

class QTimer;

namespace Ui {
class TFhledat;
}

namespace vorlina {

struct Session;

namespace data {
class Query;
}

// The column search over the application list: the values of one column of the
// applications that the list shows, narrowed live to those holding the typed
// phrase. The caller sets sloup, podminky and the caption, shows the window and
// reads vyhl: the id of the row taken over, or empty.
class TFhledat : public QDialog {
    Q_OBJECT
public:
    explicit TFhledat(Session &session, QWidget *parent = nullptr);
    ~TFhledat() override;

    QString sloup;             // the field name of the searched column
    QList<TPodminka> podminky; // the list's conditions
    QString vyhl;              // the id taken over, as text
    data::Query *FDQuery2;     // id and the searched column as nazev
    QTimer *Timer1;            // the refresh, 500 ms after the last key release

    // Reads the rows again and applies the live filter with the box's text.
    void obnov();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void done(int result) override;

private:
    void FormShow();
    void Timer1Timer();
    void Button1Click();
    void Button2Click();

    Session &m_session;
    std::unique_ptr<Ui::TFhledat> ui;
};

} // namespace vorlina
