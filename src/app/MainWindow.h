#pragma once

#include "common/Session.h"
#include "platform/data/Query.h"
#include "platform/sys/SettingsStore.h"

#include <QMainWindow>
#include <memory>

namespace Ui {
class TForm1;
}

namespace vorlina {

class Program;

// The main window: the deliveries, newest first, with the crates of the selected
// one. Creating it reads the shared settings, opens the program's one connection
// and records the start in the usage history; closing it ends the program.
// It opens the session's connection and sets its station code; the program
// gives it the windows it opens.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(Session &session, Program &program, QWidget *parent = nullptr);
    ~TForm1() override;

    // Runs the list of deliveries again; its first row becomes the selected one.
    // Throws when "a.txt" cannot be written (the list then stays closed) or the
    // statement fails.
    void udelejSQL();

signals:
    // The window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void openConnection();
    void recordStart();
    void FormShow();
    void FDQuery1AfterScroll();
    void Button1Click();
    void Novdoklad1Click();
    void Oprava1Click();
    void MapaBeden1Click();
    void NajitBednu1Click();
    void Kontrolanovverze1Click();
    void Opravdu1Click();

    // A column of the selected delivery; throws when the list is not open.
    const data::Field &selected(QStringView fieldName) const;

    Session &m_session;
    Program &m_program;
    std::unique_ptr<Ui::TForm1> ui;
    data::Connection &FDConnection1;
    data::Query &FDQuery1;
    data::Query FDQuery2;
    SettingsStore FormStorage1{QStringLiteral("TForm1")};
    QString setridSQL1;
    bool m_shown = false;
};

} // namespace vorlina
