#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ferrily {

// A failure that reaches the user: its reason is one finished sentence, shown as it is.
class TransferError : public std::exception {
public:
    explicit TransferError(QString reason)
        : reason_(std::move(reason))
        , utf8_(reason_.toUtf8()) {}

    const QString& reason() const noexcept { return reason_; }
    QString description() const { return reason_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString reason_;
    QByteArray utf8_;
};

// A failure the phone answered itself: it is there and working and said no, so reconnecting
// would change nothing.
class Refusal : public TransferError {
public:
    using TransferError::TransferError;
};

// Whether error is a Refusal.
inline bool refused(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Refusal&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace ferrily
