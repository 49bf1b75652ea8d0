#pragma once

#include <QDateTime>
#include <QStringList>

namespace ferrily {

// The record of the last delivered share.
struct Receipt {
    quint64 bytes = 0;
    bool verified = false;
    QDateTime time;

    friend bool operator==(const Receipt&, const Receipt&) = default;
};

// What the inbox keeps beyond one connection and one run of the program: the shares it delivered
// and when it last confirmed one. The model hands it one over its settings. Lane only, as the
// inbox is.
class Receipts {
public:
    virtual ~Receipts() = default;

    // Keys of the shares already delivered, oldest first.
    virtual QStringList receipts() const = 0;
    virtual void setReceipts(const QStringList& keys) = 0;
    virtual void setLatestReceipt(const Receipt& receipt) = 0;
    virtual void setLastPhoneConfirmation(const QDateTime& time) = 0;
    // The inbox protocol version last used; 0 when none was.
    virtual int inboxVersion() const = 0;
    virtual void setInboxVersion(int version) = 0;
};

} // namespace ferrily
