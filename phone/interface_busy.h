#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ferrily {

// The phone's USB interface cannot be opened; camera says a camera service is known to hold it.
class InterfaceBusy : public std::exception {
public:
    explicit InterfaceBusy(bool camera);

    bool camera() const noexcept { return camera_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    bool camera_;
    QString description_;
    QByteArray utf8_;
};

} // namespace ferrily
