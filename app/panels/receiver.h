#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace ferrily {

class Connection;
class Preferences;
class Receiving;
class Runs;
class Switch;

// The strip at the top of the file pane for receiving phone shares: the receiving folder,
// automatic receiving and a check by hand.
class Receiver : public QWidget {
    Q_OBJECT

public:
    Receiver(const Connection& connection, Runs& runs, Receiving& receiving,
             Preferences& preferences, QWidget* parent);

    // The check button's label for the model's state.
    static QString checkLabel(const Receiving& receiving);

    QPushButton* folderButton() const { return folder_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* checkButton() const { return check_; }
    Switch* autoSwitch() const { return auto_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    void checkNow();
    const Connection& connection_;
    Runs& runs_;
    Receiving& receiving_;
    Preferences& preferences_;
    QPushButton* folder_;
    QPushButton* change_;
    Switch* auto_;
    QPushButton* check_;
};

} // namespace ferrily
