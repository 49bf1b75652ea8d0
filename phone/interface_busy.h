#pragma once

#include "phone/holder_scan.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace ferrily {

// The phone's USB interface cannot be opened; camera says a camera service is known to hold it.
// The holder, when one could be seen, is named in the description. takenBack: the service took
// the phone again after a reset, so another reset would only go round.
class InterfaceBusy : public std::exception {
public:
    explicit InterfaceBusy(bool camera, std::optional<Holder> holder = std::nullopt,
                           bool takenBack = false);

    bool camera() const noexcept { return camera_; }
    const std::optional<Holder>& holder() const noexcept { return holder_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    bool camera_;
    std::optional<Holder> holder_;
    QString description_;
    QByteArray utf8_;
};

} // namespace ferrily
