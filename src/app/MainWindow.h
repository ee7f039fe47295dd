#pragma once

#include "app/DeliveryGrid.h"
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

    // Before every action of the clerk that works on the database: a lost
    // connection (or one that never came up) is opened again with the same
    // settings, and the list runs again when the connection was opened anew or
    // the list's own connection was lost, standing on the delivery it stood
    // on. Then a change made in the list whose commit's reply was lost is found
    // out: when it landed, the clerk is told and the action ends there.
    // Throws when the server still cannot be reached.
    void ensureConnected();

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
    void recordStartOnce();
    void runListAgain(bool reconnect);
    void FDQuery1FetchFailed(unsigned code, const QString &message);
    // The id of the selected delivery; 0 when the list has no current row.
    int selectedId() const;
    // The same, or 0 after telling the clerk that none is selected.
    int chosenDelivery() const;
    void FormShow();
    void FDQuery1AfterScroll();
    void Button1Click();
    void Novdoklad1Click();
    void Oprava1Click();
    void MapaBeden1Click();
    void NajitBednu1Click();
    void StitkyBeden1Click();
    void StitkyCiselBeden1Click();
    void PrehledPrijmu1Click();
    void HistoriePartie1Click();
    void ExportSeznamu1Click();
    // "Najít bednu" for one crate: the main list moves to the delivery that
    // lists it, or to the one the clerk picks of several; none: the clerk is told.
    void najdiBednu(int crate);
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
    DeliveryGrid m_gridWriter{m_session};
    QString setridSQL1;
    bool m_shown = false;
    bool m_startRecorded = false;
    bool m_listStale = false; // the list's own connection was lost: the next action runs it again
};

} // namespace vorlina
