#pragma once

#include <QWidget>

class QLabel;

namespace ferrily {

class Connection;

// Fills the window while no phone is open: the cable drawing, the connection loop's state and
// hint, and three getting-started steps.
class Offline : public QWidget {
    Q_OBJECT

public:
    Offline(const Connection& connection, QWidget* parent);

    // One numbered step of the card.
    static QWidget* step(const QString& number, const QString& title, const QString& body,
                         QWidget* parent);

    // The title for the connection loop's state.
    static QString title(const Connection& connection);

private:
    void redraw();

    const Connection& connection_;
    QLabel* title_;
    QLabel* hint_;
};

} // namespace ferrily
