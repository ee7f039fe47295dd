#pragma once

#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/SettingsStore.h"

#include <QMainWindow>

namespace Ui {
class TForm1;
}

namespace vorlina {

struct Windows;

// The main window: the deliveries, newest first, with the crates of the selected
// one. Creating it reads the shared settings, opens the program's one connection
// and records the start in the usage history; closing it ends the program.
// It fills windows.FDConnection1, FDQuery1 and cisloPC.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Windows &windows, QWidget *parent = nullptr);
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
    void Kontrolanovverze1Click();
    void Opravdu1Click();

    // A column of the selected delivery; throws when the list is not open.
    const data::Field &selected(QStringView fieldName) const;

    Windows &m_windows;
    Ui::TForm1 *ui;
    data::Connection FDConnection1;
    data::Query FDQuery1;
    data::Query FDQuery2;
    SettingsStore FormStorage1{QStringLiteral("TForm1")};
    QString setridSQL1;
    bool m_shown = false;
};

} // namespace vorlina
