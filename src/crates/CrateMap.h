#pragma once

#include "crates/CrateStock.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace vorlina {

struct Session;

// What the map draws for one crate: its stock state, or, for a crate of the
// delivery at hand, that whatever the stock says. Each crate is counted in
// exactly one.
enum class MapState : quint8 { Free, Holding, Unknown, InDelivery };

// All crates 0..4300 in one custom-painted widget: rows of 100, each row
// labelled with its first number, a cursor the keyboard moves.
//
// Keys: Left and Right move by one crate, Up and Down by one row (not past the
// first or the last); Home and End go to the first and the last crate; PgUp and
// PgDn move by 1000 crates (ten rows), clamped to the range, so a step lands
// where the clerk expects whatever the window's size. Digits jump to the crate
// they make; digits typed within a second of each other make one number. A
// number over 4300 is dropped whole: the cursor goes back to where it stood
// before it was typed, and its further digits are ignored. A pause or any other
// key starts a new number. Enter, or a click, on a crate emits picked().
//
// For a screen reader the widget's accessible name is the cursor crate and its
// state ("Bedna 123, volná"), its accessible value the crate's number.
class CrateMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCrate = maxCrateNumber;
    static constexpr int perRow = 100;
    static constexpr int rowCount = (crateCount + perRow - 1) / perRow;
    static constexpr int pageStep = 1000;
    static constexpr int typingPauseMs = 1000;

    explicit CrateMapView(QWidget *parent = nullptr);

    // The stock state of every crate by number.
    void setStock(const std::array<StockState, crateCount> &stock);
    // The crates of the delivery at hand; numbers outside 0..4300 are left out.
    void setDeliveryCrates(const QList<int> &crates);
    // Drawn faded with a note while the stock shown is not the current one.
    void setStale(bool stale);
    bool stale() const { return m_stale; }

    MapState state(int crate) const;
    StockState stockState(int crate) const { return m_stock[size_t(crate)]; }
    int count(MapState state) const { return m_counts[size_t(state)]; }
    bool hasDeliveryCrates() const { return m_counts[size_t(MapState::InDelivery)] > 0; }

    int currentCrate() const { return m_cursor; }
    void setCurrentCrate(int crate); // clamped to 0..4300
    // The crate under the mouse; -1 when none.
    int hoveredCrate() const { return m_hovered; }
    // The crate whose details are shown: the hovered one, else the cursor's.
    int shownCrate() const { return m_hovered >= 0 ? m_hovered : m_cursor; }

    int crateAt(const QPoint &pos) const; // -1 outside the crates
    QRect crateRect(int crate) const;

    // "volná", "plná", "neznámá" or "v tomto návozu".
    static QString stateText(MapState state);

    // Where the typing pause is measured from, in milliseconds; a test sets its own.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void currentCrateChanged(int crate);
    void shownCrateChanged(int crate);
    void picked(int crate);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void typeDigit(int digit);
    void setHovered(int crate);
    void recount();
    void updateAccessibleName();
    void layOut();

    std::array<StockState, crateCount> m_stock{};
    std::array<bool, crateCount> m_inDelivery{};
    std::array<int, 4> m_counts{crateCount, 0, 0, 0};
    QImage m_cells; // one pixel per crate, drawn scaled
    bool m_cellsDirty = true;
    bool m_stale = false;

    int m_cursor = 0;
    int m_hovered = -1;
    QString m_typed;
    bool m_overflow = false; // the number being typed is over 4300: its digits are ignored
    int m_beforeTyping = 0;
    std::function<qint64()> m_clock;
    std::optional<qint64> m_lastDigit;

    int m_left = 0; // the row labels' column
    int m_top = 0;  // the column labels' line
    int m_keyHeight = 0;
};

// "Mapa beden": the stock of every crate at a glance, read in one statement.
// Showing the window reads the stock; "Obnovit" and F5 read it again, as an
// action of the clerk: a lost connection is opened again first.
class CrateMapDialog : public QDialog {
    Q_OBJECT
public:
    explicit CrateMapDialog(Session &session, QWidget *parent = nullptr);
    ~CrateMapDialog() override;

    // The crates of the delivery at hand, drawn as "v tomto návozu"; empty for the read-only map.
    void setDeliveryCrates(const QList<int> &crates);
    // Pick mode when set: a click or Enter on a crate calls it with the crate's number
    // (the caller runs its own tests and then calls setDeliveryCrates). Unset: read-only.
    std::function<void(int crate)> onPick;
    // Reads the stock again in one statement; on an error shows it through the
    // guard, keeps the last picture and marks it stale.
    void refresh();
    // The same as the clerk's action: the connection made good first.
    void refreshAction();
    CrateMapView *view() const { return m_view; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void readStock();
    void pick(int crate);
    QString details(int crate) const;
    void showDetails();
    void showLegend();
    void showStatus();

    Session &m_session;
    CrateMapView *m_view;
    QLabel *m_details;
    QLabel *m_legend;
    QLabel *m_status;
    QPushButton *m_refresh;
    QPushButton *m_close;

    std::optional<CrateStock::Snapshot> m_stock; // the last stock read
    QDateTime m_readAt;
};

} // namespace vorlina
