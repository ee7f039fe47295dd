#pragma once

#include <QString>

namespace vorlina {

namespace data {
class Connection;
class Query;
} // namespace data

class TForm1;
class TFvstbedny;
class TFprih;
class TFvstup;
class TFhledat;

// The program's five windows and what the main window shares with the others.
// The main window fills connection, deliveries and cisloPC while it is created;
// a test fills just what the window under test needs.
struct Windows {
    data::Connection *FDConnection1 = nullptr; // the one connection
    data::Query *FDQuery1 = nullptr;           // the list of deliveries; its current row is the selected delivery
    QString cisloPC;                           // the workstation code

    TForm1 *Form1 = nullptr;
    TFvstbedny *Fvstbedny = nullptr;
    TFprih *Fprih = nullptr;
    TFvstup *Fvstup = nullptr;
    TFhledat *Fhledat = nullptr;
};

} // namespace vorlina
