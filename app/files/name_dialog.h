#pragma once

#include "phone/item.h"

#include <QDialog>
#include <QUuid>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrily {

class Browsing;
class Connection;
class Entries;

// Asks for the name of a new folder, or the new name of an entry, in the shown phone folder. It
// says at once why a name cannot be used, in the model's words, and offers the action only for
// a name that can.
class NameDialog : public QDialog {
    Q_OBJECT
public:
    // renamed is the entry being renamed; absent for a new folder.
    NameDialog(const Connection& connection, const Browsing& browsing, Entries& entries,
               std::optional<Item> renamed, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QLabel* reason() const { return reason_; }
    QPushButton* action() const { return action_; }

private:
    void check();
    void act();
    const Connection& connection_;
    const Browsing& browsing_;
    Entries& entries_;
    std::optional<Item> renamed_;
    QUuid session_;
    quint32 folder_;
    QLineEdit* field_ = nullptr;
    QLabel* reason_ = nullptr;
    QPushButton* action_ = nullptr;
};

} // namespace ferrily
