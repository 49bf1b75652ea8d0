/*
 * Declares the bar that switches between a transfer row and a notice row, with accessors to its
 * parts for code outside the class.
 */
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ferrily {

class ClampedLabel;
class ElidedLabel;
class Connection;
class Runs;

// Under the pane: the running transfer with its progress and Stop, else the last notice.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    StatusBar(Connection& connection, Runs& runs, QWidget* parent);

    // The widgets behind these accessors stay owned by the bar; callers must not delete them.
    QWidget* transferRow() const { return transferRow_; }
    QWidget* noticeRow() const { return noticeRow_; }
    ClampedLabel* notice() const { return notice_; }
    QPushButton* reconnectButton() const { return reconnect_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* stopButton() const { return stop_; }

private:
    // Sets the visibility of both rows and of the bar itself, overriding what a caller set.
    void redraw();
    Connection& connection_;
    Runs& runs_;
    QWidget* transferRow_;
    ElidedLabel* transfer_;
    QLabel* percent_;
    QPushButton* stop_;
    QProgressBar* progress_;
    QWidget* noticeRow_;
    QLabel* icon_;
    ClampedLabel* notice_;
    QPushButton* reconnect_;
    QPushButton* show_;
};

} // namespace ferrily
