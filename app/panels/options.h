#pragma once

#include "model/drop_sounds.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ferrily {

class Connection;
class Preferences;
class Receiving;
class Runs;

// The preferences: receiving, sounds, window and recovery, and the Android app's installer.
class Options : public QWidget {
    Q_OBJECT

public:
    Options(const Connection& connection, Runs& runs, Receiving& receiving,
            Preferences& preferences, QWidget* parent);

    // The installer button's title, or empty while the phone's app is current (no button).
    static QString installerTitle(const Receiving& receiving);

private:
    struct Tone {
        QComboBox* picker = nullptr;
        QPushButton* preview = nullptr;
    };

    QWidget* toneRow(const QString& title, DropSounds::Event event, Tone& tone);
    QString tone(DropSounds::Event event) const;
    void setTone(DropSounds::Event event, const QString& value);
    void redraw();
    const Connection& loop_;
    Runs& runs_;
    Receiving& receiving_;
    Preferences& preferences_;
    QCheckBox* autoReceive_;
    QPushButton* folder_;
    QPushButton* change_;
    QPushButton* downloads_;
    Tone connection_;
    Tone arrival_;
    QCheckBox* showWindow_;
    QCheckBox* recovery_;
    QCheckBox* notifications_;
    QPushButton* installer_;
    QLabel* closing_;
    QLabel* version_;
    QLabel* installNote_;
};

} // namespace ferrily
