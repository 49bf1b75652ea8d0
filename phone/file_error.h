#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ferrily {

// A failure of the local file system, shown with the system's own description.
class FileError : public std::exception {
public:
    // code is an errno value.
    explicit FileError(int code);

    int code() const noexcept { return code_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    int code_;
    QString description_;
    QByteArray utf8_;
};

// The user-facing text of any error that lane work raises.
QString describe(const std::exception& error);
// The same for a caught error of any type; a non-null pointer is expected.
QString describe(const std::exception_ptr& error);

} // namespace ferrily
