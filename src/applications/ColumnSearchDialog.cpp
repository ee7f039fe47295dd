/*
 * Shows one column of the application list and narrows its rows while a phrase is being typed.
 * When the window appears, FormShow checks the column name, builds the statement with the list's
 * conditions and hands over to obnov, which opens the query behind a row filter. Key events in the
 * box drive a timer that leads back to obnov. The choice goes into vyhl before done closes the
 * query, so a caller reads vyhl and not the query's row.
 */
#include "applications/ColumnSearchDialog.h"

#include "common/Session.h"
#include "common/StringUtils.h"
#include "platform/data/Query.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/Guard.h"
#include "ui_ColumnSearchDialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <stdexcept>

namespace vorlina {

namespace {
// The statement selects id, then the searched column as nazev.
constexpr int nazevIndex = 1;
} // namespace

TFhledat::TFhledat(Session &session, QWidget *parent)
    : QDialog(parent), FDQuery2(new data::Query(&session.FDConnection1, this)), Timer1(new QTimer(this)),
      m_session(session), ui(std::make_unique<Ui::TFhledat>())
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    setFont(font);
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(1040, 684);

    DbGrid *grid = ui->DBGrid1;
    grid->setReadOnly(true);
    grid->setQuery(FDQuery2);
    grid->setColumns({{QStringLiteral("nazev"), QString(), 0}});
    grid->horizontalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    QPalette palette = grid->palette();
    // The inactive state borrows the active highlight colours, so the selected row looks the same
    // in both states.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    grid->setPalette(palette);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true); // a refresh stops the timer
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    ui->Edit1->installEventFilter(this);
    ignoreEscape(this); // no cancel button

    connect(ui->Button1, &QPushButton::clicked, this, guarded([this](bool) { Button1Click(); }));
    connect(ui->Button2, &QPushButton::clicked, this, guarded([this](bool) { Button2Click(); }));
    connect(grid, &QAbstractItemView::doubleClicked, this,
            guarded([this](const QModelIndex &) { Button1Click(); }));
}

TFhledat::~TFhledat() = default;

void TFhledat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window, and must not reset the running search.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TFhledat::FormShow()
{
    vyhl.clear();
    ui->Edit1->clear();
    ui->Button3->setEnabled(false);
    ui->Edit1->setFocus();
    FDQuery2->close();
    FDQuery2->setConnection(&m_session.FDConnection1);
    // sloup becomes part of the statement: only a column of the list's result is taken.
    const QString column = znamySloupec(sloup, sloupcePrihlasek());
    // The query is already closed and vyhl empty here, so a refused column leaves no rows or id of
    // an earlier search behind.
    if (column.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Sloupec „%1“ nelze prohledat: seznam přihlášek takový sloupec nemá.")
                .arg(sloup)
                .toStdString());
    // The number of conditions may differ from the previous show, so old bindings go before new
    // ones are added.
    FDQuery2->clearParams();
    FDQuery2->setSql({QStringLiteral("SELECT id, %1 AS nazev FROM prih").arg(column)});
    // Appends the WHERE lines to the statement, so it has to stand between setSql and the ORDER BY
    // line.
    pripojPodminky(*FDQuery2, podminky, sloupcePrihlasek());
    FDQuery2->sql() << QStringLiteral(" ORDER BY ") + column;
    obnov();
}

// Both the box's text and each row's nazev in the locale's upper case.
void TFhledat::obnov()
{
    const QLocale locale;
    const QString part = locale.toUpper(ui->Edit1->text());
    FDQuery2->close();
    // The filter holds its own copy of the phrase, so text typed later has no effect until the
    // next obnov. An empty phrase lets all rows through.
    FDQuery2->setFilter([locale, part](const data::Query &q) {
        return part.isEmpty() || strContains(part, locale.toUpper(q.field(nazevIndex).displayText()));
    });
    FDQuery2->setFiltered(true);
    FDQuery2->open();
}

void TFhledat::Timer1Timer()
{
    Timer1->stop();
    obnov();
}

// Every key pressed in the search box stops the timer and every key released starts it anew.
bool TFhledat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1) {
        if (event->type() == QEvent::KeyPress)
            Timer1->stop();
        else if (event->type() == QEvent::KeyRelease)
            Timer1->start();
    }
    // The key events are only watched, not consumed, so the box still receives them.
    return QDialog::eventFilter(watched, event);
}

void TFhledat::Button1Click()
{
    // The id must be read before done, which closes the query. With no current row vyhl is empty
    // although the result is still 1.
    vyhl = FDQuery2->active() && FDQuery2->recNo() >= 0 ? FDQuery2->fieldByName(u"id").asString() : QString();
    done(1);
}

void TFhledat::Button2Click()
{
    vyhl.clear();
    reject();
}

void TFhledat::done(int result)
{
    // Accepting, rejecting and the title bar's close button all end here. A timer left running
    // would call obnov and open the query again after the window has closed.
    Timer1->stop();
    FDQuery2->close();
    FDQuery2->setFiltered(false);
    FDQuery2->setFilter({});
    ui->Edit1->clear();
    QDialog::done(result);
}

} // namespace vorlina
