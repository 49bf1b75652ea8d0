#pragma once

#include "shares/receipts.h"

#include <memory>

namespace ferrily {

class Settings;

// The inbox's receipts kept in the settings under their own keys ("receipts", "latestReceipt",
// "lastPhoneConfirmation", "inboxVersion").
class SettingsReceipts final : public Receipts {
public:
    explicit SettingsReceipts(Settings& settings)
        : settings_(settings) {}

    // A store over settings, for an inbox to own.
    static std::unique_ptr<Receipts> over(Settings& settings) {
        return std::make_unique<SettingsReceipts>(settings);
    }

    QStringList receipts() const override;
    void setReceipts(const QStringList& keys) override;
    void setLatestReceipt(const Receipt& receipt) override;
    void setLastPhoneConfirmation(const QDateTime& time) override;
    int inboxVersion() const override;
    void setInboxVersion(int version) override;

private:
    Settings& settings_;
};

} // namespace ferrily
