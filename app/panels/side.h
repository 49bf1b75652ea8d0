#pragma once

#include "app/files/drop_zone.h"
#include "phone/place.h"

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ferrily {

class Browsing;
class Connection;
class Preferences;
class Runs;

// One storage shortcut of the sidebar: a button for the keyboard and assistive tools, with a
// drop zone laid over it that takes the mouse and the drops.
class PlaceRow : public QAbstractButton {
    Q_OBJECT
public:
    PlaceRow(const Connection& connection, Browsing& browsing, Runs& runs, Place place,
             QWidget* parent);

    const Place& place() const { return place_; }
    // The values of the last redraw.
    bool current() const { return current_; }
    bool connected() const { return connected_; }
    DropZone::Target* zone() const { return zone_; }

    void redraw();
    // Opens the shortcut while a phone is connected; does nothing otherwise.
    void activate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const Connection& connection_;
    Browsing& browsing_;
    Runs& runs_;
    Place place_;
    DropZone::Target* zone_;
    bool current_ = false;
    bool connected_ = false;
    // The symbol in the colour of the last redraw, made only when that colour changes.
    QPixmap symbol_;
};

// The column on the left of the window: identity, the phone card, the storage shortcuts, the
// sound switch, the free space and the footer.
class Side : public QWidget {
    Q_OBJECT
public:
    Side(const Connection& connection, Browsing& browsing, Runs& runs, Preferences& preferences,
         QWidget* parent = nullptr);

    // Whether a shortcut's row is drawn as the one shown.
    static bool current(const Connection& connection, const Browsing& browsing, const Place& place);
    static QString tooltip(const Connection& connection, const Place& place);
    // "X free of Y", or empty when the phone's figures are absent or make no sense.
    static QString freeText(const Connection& connection);

    const QList<PlaceRow*>& rows() const { return rows_; }
    // A line of the column right below the phone card, such as the import's offer.
    void addBelowCard(QWidget* line);
    PlaceRow* row(const Place& place) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    QWidget* card();
    QWidget* footer();

    const Connection& connection_;
    Browsing& browsing_;
    Runs& runs_;
    Preferences& preferences_;
    QLabel* phoneSymbol_ = nullptr;
    QLabel* phoneName_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QList<PlaceRow*> rows_;
    int belowCard_ = 0;
    QWidget* space_ = nullptr;
    QProgressBar* used_ = nullptr;
    QLabel* free_ = nullptr;
    // The card's look of the last redraw, remade only when the connection changes.
    std::optional<bool> card_;
};

} // namespace ferrily
