/*
 * Paints all crates as cells of one grid and puts the grid in a modeless window that reads the
 * stock through the session's connection. Data runs one way: readStock() takes a snapshot, turns
 * it into one state per crate and hands the states to the view, which recounts them and marks its
 * cell image for rebuilding at the next paint. Control comes back through the view's signals: a
 * moved cursor or mouse renews the details, a pick goes to onPick. The delivery's crates are kept
 * apart from the stock and laid over it, so either can be set first. A failed read leaves the last
 * picture standing, marked stale.
 */
#include "crates/CrateMap.h"

#include "common/Session.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <algorithm>

namespace vorlina {

namespace {

// One crate's cell with the gap after it, in pixels.
constexpr int pitchX = 9;
constexpr int pitchY = 12;

const QColor freeColour(0xe4, 0xe4, 0xe4);
const QColor holdingColour(0xc0, 0x5a, 0x16);
const QColor deliveryColour(0x1d, 0x5c, 0xc4);
const QColor unknownColour(0xd9, 0xb3, 0x00);
const QColor tensColour(0xa0, 0xa0, 0xa0);
const QColor staleColour(0xb0, 0x00, 0x00);

// Serves the swatches of the key. paintEvent() colours the cells from its own table, so a changed
// or added state has to be entered in both places.
QColor colour(MapState state)
{
    switch (state) {
    case MapState::Holding:
        return holdingColour;
    case MapState::Unknown:
        return unknownColour;
    case MapState::InDelivery:
        return deliveryColour;
    case MapState::Free:
        break;
    }
    return freeColour;
}

// Never gives InDelivery, which is no stock state: CrateMapView::state() lays it over this result.
MapState mapStateOf(StockState state)
{
    switch (state) {
    case StockState::Holding:
        return MapState::Holding;
    case StockState::Unknown:
        return MapState::Unknown;
    case StockState::Free:
        break;
    }
    return MapState::Free;
}

// Milliseconds since the first call, so only differences between two results mean anything. A
// change of the system time does not disturb the typing pause measured with it.
qint64 monotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// A count as Czech writes it: thousands grouped by a no-break space (U+00A0;
// the forms' Tahoma has no glyph for the narrow one).
QString czechCount(int n)
{
    QString text = QString::number(n);
    // Goes from the right in steps of three: for "4301" i is 1, giving "4 301", then -2, which
    // ends the loop. For a negative number the bound is 1, so "-123" gets no space after its sign.
    for (qsizetype i = text.size() - 3; i > (n < 0 ? 1 : 0); i -= 3)
        text.insert(i, QChar(0x00a0));
    return text;
}

QString czechDateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("d.M.yyyy H:mm:ss"));
}

// The screen reader's view of the map: named by the cursor crate, valued by its number.
class CrateMapAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CrateMapAccessible(CrateMapView *view) : QAccessibleWidget(view, QAccessible::Client) {}

    // Accessibility clients reach the value through this call. The cast matters: with two base
    // classes the value interface lies at another address than the object itself, and a void
    // pointer made from plain "this" would point to the wrong base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(map()->currentCrate());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return map()->currentCrate(); }
    // Goes through the view's own setter, so a number out of range is clamped and the usual
    // signals are sent.
    void setCurrentValue(const QVariant &value) override { map()->setCurrentCrate(value.toInt()); }
    QVariant maximumValue() const override { return CrateMapView::maxCrate; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    CrateMapView *map() const { return static_cast<CrateMapView *>(widget()); }
};

// Qt passes the class name along with the object, and the cast is valid only because that name is
// compared first. For other classes null lets Qt go on to its other factories.
QAccessibleInterface *crateMapAccessible(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() &&
        className == QLatin1String(CrateMapView::staticMetaObject.className()))
        return new CrateMapAccessible(static_cast<CrateMapView *>(object));
    return nullptr;
}

} // namespace

// ---- the map ---------------------------------------------------------------

CrateMapView::CrateMapView(QWidget *parent) : QWidget(parent), m_clock(&monotonicMs)
{
    // The factory is global to the process; the static's initialiser installs it once, however
    // many views are made.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&crateMapAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setObjectName(QStringLiteral("CrateMapView"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent() must fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_cells = QImage(perRow, rowCount, QImage::Format_RGB32);
    layOut();
    updateAccessibleName();
}

void CrateMapView::setStock(const std::array<StockState, crateCount> &stock)
{
    m_stock = stock;
    recount();
}

void CrateMapView::setDeliveryCrates(const QList<int> &crates)
{
    // The new list replaces the former one. A number listed twice just sets the same flag again,
    // so the crate is still counted once.
    m_inDelivery.fill(false);
    for (int crate : crates)
        if (crate >= 0 && crate <= maxCrate)
            m_inDelivery[size_t(crate)] = true;
    recount();
}

void CrateMapView::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    // Staleness is painted over the cells, not into them, so a repaint is enough and the cell
    // image stays valid.
    m_stale = stale;
    update();
}

MapState CrateMapView::state(int crate) const
{
    // The index is not checked here: the crate must lie in 0..maxCrate. The delivery's flag is
    // tested first and so hides the stock state, which stockState() still gives.
    if (m_inDelivery[size_t(crate)])
        return MapState::InDelivery;
    return mapStateOf(m_stock[size_t(crate)]);
}

QString CrateMapView::stateText(MapState state)
{
    switch (state) {
    case MapState::Holding:
        return QStringLiteral("plná");
    case MapState::Unknown:
        return QStringLiteral("neznámá");
    case MapState::InDelivery:
        return QStringLiteral("v tomto návozu");
    case MapState::Free:
        break;
    }
    return QStringLiteral("volná");
}

// Has to run after each change of the stock or of the delivery's crates, as the counts, the cell
// image and the accessible name all derive from state(). The counts add up to crateCount: marking
// 3 free crates of an otherwise free map leaves 4298 free and 3 in the delivery.
void CrateMapView::recount()
{
    m_counts = {0, 0, 0, 0};
    for (int crate = 0; crate < crateCount; ++crate)
        ++m_counts[size_t(state(crate))];
    m_cellsDirty = true;
    update();
    updateAccessibleName();
}

void CrateMapView::setCurrentCrate(int crate)
{
    // The keys rely on this clamp: PgDn from 3900 asks for 4900 and lands on 4300.
    crate = std::clamp(crate, 0, maxCrate);
    if (crate == m_cursor)
        return;
    // The frame is drawn outside the cell with a wide pen, hence the margin of 3 pixels; both the
    // old and the new place must be repainted or a trace of the frame would stay.
    update(crateRect(m_cursor).adjusted(-3, -3, 3, 3));
    m_cursor = crate;
    update(crateRect(m_cursor).adjusted(-3, -3, 3, 3));

    // Sent even while the mouse is over another crate: the shown details then stay with the
    // hovered crate, but the description for the screen reader follows the cursor.
    emit currentCrateChanged(crate);
    if (m_hovered < 0)
        emit shownCrateChanged(crate);
    updateAccessibleName();
    QAccessibleValueChangeEvent event(this, crate);
    QAccessible::updateAccessibility(&event);
}

// setAccessibleName() sends the NameChanged event itself.
void CrateMapView::updateAccessibleName()
{
    setAccessibleName(QStringLiteral("Bedna %1, %2").arg(m_cursor).arg(stateText(state(m_cursor))));
}

void CrateMapView::setHovered(int crate)
{
    if (crate == m_hovered)
        return;
    if (m_hovered >= 0)
        update(crateRect(m_hovered).adjusted(-3, -3, 3, 3));
    m_hovered = crate;
    if (m_hovered >= 0)
        update(crateRect(m_hovered).adjusted(-3, -3, 3, 3));
    // With -1 the hover has ended and shownCrate() falls back to the cursor's crate, so listeners
    // are told of that one.
    emit shownCrateChanged(shownCrate());
}

int CrateMapView::crateAt(const QPoint &pos) const
{
    // Tested before dividing, since integer division rounds towards zero: a point 3 pixels left of
    // the grid would otherwise count as column 0.
    if (pos.x() < m_left || pos.y() < m_top)
        return -1;
    const int column = (pos.x() - m_left) / pitchX;
    const int row = (pos.y() - m_top) / pitchY;
    if (column >= perRow || row >= rowCount)
        return -1;
    // A point 40 pixels right and 30 down from the grid's corner gives column 4, row 2 and crate
    // 204. The gap after a cell belongs to that cell. The last row holds just crate 4300, so the
    // places after it give -1.
    const int crate = row * perRow + column;
    return crate <= maxCrate ? crate : -1;
}

QRect CrateMapView::crateRect(int crate) const
{
    // The cell without its gap, 8 by 11 pixels.
    return QRect(m_left + (crate % perRow) * pitchX, m_top + (crate / perRow) * pitchY, pitchX - 1,
                 pitchY - 1);
}

// Measures the margins from the font. Painting, crateAt() and crateRect() share these offsets, so
// they must be recomputed whenever the font changes, or clicks would miss the drawn cells.
void CrateMapView::layOut()
{
    const QFontMetrics metrics = fontMetrics();
    m_left = metrics.horizontalAdvance(QString::number(maxCrateNumber)) + 10;
    m_top = metrics.height() + 4;
    m_keyHeight = metrics.height() + 10;
    updateGeometry();
    update();
}

QSize CrateMapView::sizeHint() const
{
    // The grid itself takes 900 by 528 pixels: 100 columns of 9 and 44 rows of 12. The rest is
    // room for labels and key.
    return QSize(m_left + perRow * pitchX + 4, m_top + rowCount * pitchY + m_keyHeight);
}

void CrateMapView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOut();
}

void CrateMapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor background = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    p.fillRect(rect(), background);

    // Rebuilt only after recount(); moves of the cursor, the mouse or the focus repaint from the
    // finished image.
    if (m_cellsDirty) {
        const QRgb blank = background.rgb();
        // Indexed by MapState, so the order must be that of the enum: Free, Holding, Unknown,
        // InDelivery.
        const std::array<QRgb, 4> rgb{freeColour.rgb(), holdingColour.rgb(), unknownColour.rgb(),
                                      deliveryColour.rgb()};
        for (int row = 0; row < rowCount; ++row) {
            auto *line = reinterpret_cast<QRgb *>(m_cells.scanLine(row));
            for (int column = 0; column < perRow; ++column) {
                const int crate = row * perRow + column;
                // The last row's places after crate 4300 have no state to ask for and take the
                // background colour.
                line[column] = crate <= maxCrate ? rgb[size_t(state(crate))] : blank;
            }
        }
        m_cellsDirty = false;
    }

    // Every crate at once: one pixel each, scaled to its cell; the gaps drawn over it.
    const QRect cells(m_left, m_top, perRow * pitchX, rowCount * pitchY);
    p.drawImage(cells, m_cells);
    QVarLengthArray<QLine, perRow + rowCount> gaps;
    for (int column = 0; column < perRow; ++column) {
        // The last pixel column of each pitch, which crateRect() leaves out: for column 0 it is
        // m_left + 8.
        const int x = m_left + column * pitchX + pitchX - 1;
        gaps.append(QLine(x, cells.top(), x, cells.bottom()));
    }
    for (int row = 0; row < rowCount; ++row) {
        const int y = m_top + row * pitchY + pitchY - 1;
        gaps.append(QLine(cells.left(), y, cells.right(), y));
    }
    p.setPen(background);
    p.drawLines(gaps.constData(), int(gaps.size()));

    // Every tenth column marked, over the full rows.
    QVarLengthArray<QLine, 10> tens;
    // 4300 / 100 gives 43 full rows. The lines end above the last row, which holds a single crate.
    const int fullBottom = m_top + (maxCrate / perRow) * pitchY - 2;
    for (int column = 10; column < perRow; column += 10) {
        // Falls on the gap before the column: for column 10 it is m_left + 89, where the gap after
        // column 9 was drawn.
        const int x = m_left + column * pitchX - 1;
        tens.append(QLine(x, m_top - 2, x, fullBottom));
    }
    p.setPen(tensColour);
    p.drawLines(tens.constData(), int(tens.size()));

    // The hundreds at the rows' starts, the tens above the columns.
    p.setPen(text);
    for (int row = 0; row < rowCount; ++row)
        p.drawText(QRect(0, m_top + row * pitchY - 1, m_left - 6, pitchY), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(row * perRow));
    for (int column = 0; column < perRow; column += 10)
        p.drawText(QRect(m_left + column * pitchX, 0, 10 * pitchX, m_top - 2),
                   Qt::AlignLeft | Qt::AlignBottom, QString::number(column));

    if (m_stale) {
        // The veil goes over the cells but comes before the hover and cursor frames, which
        // therefore stay at full strength.
        p.fillRect(cells, QColor(255, 255, 255, 140));
        p.setPen(staleColour);
        p.drawText(QRect(m_left, 0, perRow * pitchX, m_top - 2), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Neaktuální"));
    }

    // The key under the map.
    const QFontMetrics metrics = fontMetrics();
    int x = m_left;
    const int keyTop = m_top + rowCount * pitchY + 4;
    for (MapState state : {MapState::Free, MapState::Holding, MapState::Unknown, MapState::InDelivery}) {
        // Unknown appears in the key only when some crate is in that state; the other three always
        // stand there.
        if (state == MapState::Unknown && m_counts[size_t(state)] == 0)
            continue;
        const QRect swatch(x, keyTop + (metrics.height() - 10) / 2, 10, 10);
        p.fillRect(swatch, colour(state));
        p.setPen(tensColour);
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
        const QString label = stateText(state);
        p.setPen(text);
        p.drawText(QRect(x + 14, keyTop, metrics.horizontalAdvance(label) + 2, metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
        x += 14 + metrics.horizontalAdvance(label) + 18;
    }

    // One pixel outward puts this frame into the gaps, leaving the cell's colour whole. It is left
    // out on the cursor's crate, which has its own frame.
    if (m_hovered >= 0 && m_hovered != m_cursor) {
        p.setPen(QPen(text, 1));
        p.drawRect(crateRect(m_hovered).adjusted(-1, -1, 0, 0));
    }
    // The frame turns grey without the focus, which is why the focus events repaint it.
    p.setPen(QPen(hasFocus() ? text : tensColour, 2));
    p.drawRect(crateRect(m_cursor).adjusted(-1, -1, 0, 0));
}

void CrateMapView::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Just the characters 0 to 9 pass, since typeDigit() gets the difference from '0'. With Ctrl,
    // Alt or Meta held a digit is no part of a number and is treated like any other key.
    if (plain && typed.size() == 1 && typed[0] >= u'0' && typed[0] <= u'9') {
        typeDigit(typed[0].unicode() - u'0');
        event->accept();
        return;
    }
    // Another key ends the number being typed. Enter loses nothing by this, as each digit has
    // already moved the cursor.
    m_typed.clear();
    m_overflow = false;

    const int row = m_cursor / perRow;
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentCrate(m_cursor - 1);
        break;
    case Qt::Key_Right:
        setCurrentCrate(m_cursor + 1);
        break;
    case Qt::Key_Up:
        // Without this test the clamp in setCurrentCrate() would carry the cursor from, say, 57 to
        // 0 instead of leaving it in place.
        if (row > 0)
            setCurrentCrate(m_cursor - perRow);
        break;
    case Qt::Key_Down:
        // From 4200 the cursor goes to 4300; from 4250 it stays, where the clamp alone would move
        // it sideways to 4300.
        if (m_cursor + perRow <= maxCrate)
            setCurrentCrate(m_cursor + perRow);
        break;
    case Qt::Key_Home:
        setCurrentCrate(0);
        break;
    case Qt::Key_End:
        setCurrentCrate(maxCrate);
        break;
    case Qt::Key_PageUp:
        setCurrentCrate(m_cursor - pageStep);
        break;
    case Qt::Key_PageDown:
        setCurrentCrate(m_cursor + pageStep);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit picked(m_cursor);
        break;
    default:
        // The base class ignores the key, so it travels on to the window, which handles F5.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Builds a number digit by digit and moves the cursor at each. With the cursor on 50, typing 4, 3,
// 0, 1 goes to 4, 43 and 430; 4301 is too high, so the cursor returns to 50 and further digits do
// nothing until a pause, another key or a click.
void CrateMapView::typeDigit(int digit)
{
    const qint64 now = m_clock();
    // Counted from the last digit, not the first; exactly 1000 ms still continues the number. The
    // optional marks that no digit has been typed yet.
    const bool paused = !m_lastDigit || now - *m_lastDigit > typingPauseMs;
    // An empty text without overflow means that a key or click ended the last number, so a new one
    // starts even without a pause. The cursor is remembered here, before the first digit moves it.
    if (paused || (m_typed.isEmpty() && !m_overflow)) {
        m_typed.clear();
        m_overflow = false;
        m_beforeTyping = m_cursor;
    }
    // Set before the overflow test, so ignored digits also prolong the wait: the pause must follow
    // the last of them.
    m_lastDigit = now;
    if (m_overflow)
        return;
    m_typed += QChar(u'0' + digit);
    bool ok = false;
    // Nine digits always fit an int. Leading zeros can make the text that long with a small value;
    // a tenth digit is then treated as too high a number.
    const int number = m_typed.size() <= 9 ? m_typed.toInt(&ok) : -1;
    if (!ok || number > maxCrate) {
        m_typed.clear();
        m_overflow = true;
        setCurrentCrate(m_beforeTyping);
        return;
    }
    setCurrentCrate(number);
}

void CrateMapView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, and clicks on labels or key, give -1 and are left to the base class.
    const int crate = event->button() == Qt::LeftButton ? crateAt(event->position().toPoint()) : -1;
    if (crate < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_typed.clear();
    m_overflow = false;
    // The cursor moves before picked() is sent, so whoever handles the pick finds it on the picked
    // crate.
    setCurrentCrate(crate);
    emit picked(crate);
    event->accept();
}

void CrateMapView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(crateAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void CrateMapView::leaveEvent(QEvent *event)
{
    // No move event comes once the mouse has left, so the hover has to be ended here.
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void CrateMapView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update(crateRect(m_cursor).adjusted(-3, -3, 3, 3));
}

void CrateMapView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update(crateRect(m_cursor).adjusted(-3, -3, 3, 3));
}

// ---- the window ------------------------------------------------------------

CrateMapDialog::CrateMapDialog(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_view(new CrateMapView(this)), m_details(new QLabel(this)),
      m_legend(new QLabel(this)), m_status(new QLabel(this)),
      m_refresh(new QPushButton(QStringLiteral("Obnovit"), this)),
      m_close(new QPushButton(QStringLiteral("Zavřít"), this))
{
    setObjectName(QStringLiteral("FmapaBeden"));
    setWindowTitle(QStringLiteral("Mapa beden"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    // Must precede the measuring of the minimum height below, which uses this font.
    setFont(tahoma(11));

    m_details->setObjectName(QStringLiteral("Podrobnosti"));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    // Room for two lines, so the window does not change its height between a one-line and a
    // two-line text.
    m_details->setMinimumHeight(2 * fontMetrics().height() + 4);
    m_details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_legend->setObjectName(QStringLiteral("Legenda"));
    m_legend->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("Stav"));
    m_status->setTextFormat(Qt::PlainText);
    m_refresh->setObjectName(QStringLiteral("Obnovit"));
    m_refresh->setAccessibleName(QStringLiteral("Obnovit"));
    m_refresh->setToolTip(QStringLiteral("Načíst stav skladu znovu (F5)"));
    m_close->setObjectName(QStringLiteral("Zavrit"));
    m_close->setAccessibleName(QStringLiteral("Zavřít"));
    for (QPushButton *button : {m_refresh, m_close}) {
        // In a dialog push buttons are auto-default, and Enter could press one of them; here Enter
        // belongs to the map.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    // Ties the window's size to the layout's hint, so it follows the map when a font change alters
    // its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_view);
    layout->addWidget(m_details);
    layout->addWidget(m_legend);
    layout->addLayout(buttons);
    setTabOrder(m_view, m_refresh);
    setTabOrder(m_refresh, m_close);
    m_view->setFocus();

    // Both signals are needed: the first follows what is shown, the second also renews the
    // cursor's description while another crate is hovered.
    connect(m_view, &CrateMapView::shownCrateChanged, this, guarded([this] { showDetails(); }));
    connect(m_view, &CrateMapView::currentCrateChanged, this, guarded([this] { showDetails(); }));
    connect(m_view, &CrateMapView::picked, this, guarded([this](int crate) { pick(crate); }));
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshAction(); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    showLegend();
    showStatus();
    showDetails();
}

CrateMapDialog::~CrateMapDialog() = default;

void CrateMapDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored; it
    // neither moves the focus nor reads the stock again.
    if (event->spontaneous())
        return;
    // Shown again, the keyboard is on the map, not where it was left.
    m_view->setFocus();
    refresh();
}

void CrateMapDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        refreshAction();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The legend and details depend on the delivery's crates and are renewed; the status tells only of
// the stock reading and stays.
void CrateMapDialog::setDeliveryCrates(const QList<int> &crates)
{
    m_view->setDeliveryCrates(crates);
    showLegend();
    showDetails();
}

void CrateMapDialog::refresh()
{
    // A failure inside readStock() ends in false here. The reading throws before anything of the
    // window is changed, so marking the old picture stale is all that is left to do.
    if (runGuarded([this] { readStock(); }))
        return;
    m_view->setStale(true);
    showStatus();
}

void CrateMapDialog::refreshAction()
{
    if (runAction([this] { readStock(); }))
        return;
    m_view->setStale(true);
    showStatus();
}

// Every crate's stock in one statement; the picture changes only once it is read whole.
void CrateMapDialog::readStock()
{
    CrateStock::Snapshot stock = CrateStock(m_session.FDConnection1).all();
    // Filled before the snapshot is moved into m_stock below, as the moved-from object can no
    // longer be asked.
    std::array<StockState, crateCount> states;
    for (int crate = 0; crate < crateCount; ++crate)
        states[size_t(crate)] = stock.state(crate);
    m_stock = std::move(stock);
    m_readAt = QDateTime::currentDateTime();
    // The order counts: the legend reads the view's counts, the status its stale flag and
    // m_readAt, and the details both the view and m_stock, so the texts come last.
    m_view->setStock(states);
    m_view->setStale(false);
    showLegend();
    showStatus();
    showDetails();
}

void CrateMapDialog::pick(int crate)
{
    // Without a callback the pick has no effect beyond the cursor's move, and the map is
    // read-only.
    if (onPick)
        onPick(crate);
}

QString CrateMapDialog::details(int crate) const
{
    const MapState state = m_view->state(crate);
    QString text = QStringLiteral("Bedna %1, %2").arg(crate).arg(CrateMapView::stateText(state));
    // The delivery hides the stock state on the map, so the text adds it: a full crate of the
    // delivery reads "Bedna 123, v tomto návozu (ve skladu plná)".
    if (state == MapState::InDelivery)
        text += QStringLiteral(" (ve skladu %1)")
                    .arg(CrateMapView::stateText(mapStateOf(m_view->stockState(crate))));
    const std::optional<CrateRow> row = m_stock ? m_stock->row(crate) : std::nullopt;
    if (!row)
        return text + QStringLiteral(" · ve skladu bez záznamu");

    const auto shown = [](const QString &value) { return value.isEmpty() ? QStringLiteral("—") : value; };
    QString balance = QStringLiteral("neuveden");
    // A null balance is shown as "neuveden", apart from a zero one, which appears as a number. The
    // unit follows only when the row has one.
    if (!row->zustatekNull) {
        balance = row->shownZustatek;
        if (!row->mj.isEmpty())
            balance += u' ' + row->mj;
    }
    const QDateTime filled = row->ppohybAt();
    return text + QStringLiteral(" · partie ") + shown(row->partiecela) + QStringLiteral(" · položka ") +
           shown(row->nazevosiva) + QStringLiteral(" · datum ") +
           (row->datumbal.isValid() ? row->datumbal.toString(QStringLiteral("d.M.yyyy"))
                                    : QStringLiteral("—")) +
           QStringLiteral(" · stanice ") + shown(row->cpc) + QStringLiteral(" · naplněno ") +
           (filled.isValid() ? czechDateTime(filled) : QStringLiteral("—")) + QStringLiteral(" · zůstatek ") +
           balance + QStringLiteral(" · typ ") + shown(row->typzbozi);
}

// The hovered crate, else the cursor's, in "Podrobnosti" and the tooltip; the
// cursor's for the screen reader.
void CrateMapDialog::showDetails()
{
    const QString shown = details(m_view->shownCrate());
    m_details->setText(shown);
    m_view->setToolTip(shown);
    m_view->setAccessibleDescription(details(m_view->currentCrate()));
}

void CrateMapDialog::showLegend()
{
    // Crates of the delivery are missing from the free and full counts, since each is counted in
    // one state; their own count is added only when there are some.
    QString text =
        QStringLiteral("volné %1 · plné %2")
            .arg(czechCount(m_view->count(MapState::Free)), czechCount(m_view->count(MapState::Holding)));
    if (const int unknown = m_view->count(MapState::Unknown); unknown > 0)
        text += QStringLiteral(" · neznámé %1").arg(czechCount(unknown));
    if (m_view->hasDeliveryCrates())
        text += QStringLiteral(" · v tomto návozu %1").arg(czechCount(m_view->count(MapState::InDelivery)));
    m_legend->setText(text);
}

void CrateMapDialog::showStatus()
{
    // Four cases, from the stale flag and whether a reading ever succeeded. After a failure the
    // time shown stays that of the last good reading, the one the picture comes from.
    if (!m_view->stale())
        m_status->setText(m_readAt.isValid() ? QStringLiteral("Načteno ") + czechDateTime(m_readAt)
                                             : QStringLiteral("Stav skladu dosud nenačten"));
    else
        m_status->setText(m_readAt.isValid()
                              ? QStringLiteral("Neaktuální: poslední načtení ") + czechDateTime(m_readAt)
                              : QStringLiteral("Neaktuální: stav skladu se nepodařilo načíst"));
}

} // namespace vorlina
