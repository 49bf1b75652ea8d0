/*
 * Passes the receipt calls of an inbox straight on to the Settings it was built over and keeps no
 * copy of its own. The Settings is held by reference, so it must outlive this object.
 */
#include "model/settings_receipts.h"

#include "model/settings.h"

namespace ferrily {

QStringList SettingsReceipts::receipts() const {
    return settings_.receipts();
}

void SettingsReceipts::setReceipts(const QStringList& keys) {
    settings_.setReceipts(keys);
}

void SettingsReceipts::setLatestReceipt(const Receipt& receipt) {
    settings_.setLatestReceipt(receipt);
}

void SettingsReceipts::setLastPhoneConfirmation(const QDateTime& time) {
    settings_.setLastPhoneConfirmation(time);
}

int SettingsReceipts::inboxVersion() const {
    return settings_.inboxVersion();
}

void SettingsReceipts::setInboxVersion(int version) {
    settings_.setInboxVersion(version);
}

} // namespace ferrily
