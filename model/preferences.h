#pragma once

#include "model/part.h"

#include <QCoreApplication>
#include <QString>

namespace ferrily {

class Model;
class Settings;

// The user's choices the model holds: the settings store, the receiving folder and whether the
// preferences are shown.
class Preferences : public Part {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    explicit Preferences(Model& model);

    // The user's Downloads folder, computed once.
    static QString downloads();

    Settings& settings() const;

    // Published fields.
    bool options() const { return options_; }
    const QString& destination() const { return destination_; }

    void setOptions(bool shown);
    // Stores "receiveFolder"; always clears failedInbox.
    void setDestination(const QString& folder);
    void chooseDestination();

private:
    Model& m_;
    bool options_ = false;
    QString destination_;
};

} // namespace ferrily
