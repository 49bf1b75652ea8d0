/*
 * Keeps the settings in one QSettings INI store that the lane and the main thread share. Typed
 * getters go through read and convert the raw value, supplying a default or nullopt when the key
 * is absent; most setters go through write. Each access to the store holds lock_, and each change
 * is synced under the lock and announced by changed after the lock is released. useFile swaps the
 * whole store for another.
 */
#include "model/settings.h"

#include <QSettings>
#include <QUrl>
#include <QVariantMap>

namespace ferrily {

namespace {

// These texts are the names in the user's INI file. Changing one makes the value stored under the
// old name read as absent.
const QString pausedKey = QStringLiteral("paused");
const QString receiveFolderKey = QStringLiteral("receiveFolder");
const QString muteKey = QStringLiteral("mute");
const QString connectionToneKey = QStringLiteral("connectionTone");
const QString arrivalToneKey = QStringLiteral("arrivalTone");
const QString disableRecoveryKey = QStringLiteral("disableRecovery");
const QString quietWindowKey = QStringLiteral("quietWindow");
const QString quietNotificationsKey = QStringLiteral("quietNotifications");
const QString importSourcesKey = QStringLiteral("importSources");
const QString importByMonthKey = QStringLiteral("importByMonth");
const QString importFolderKey = QStringLiteral("importFolder");
const QString inboxVersionKey = QStringLiteral("inboxVersion");
const QString receiptsKey = QStringLiteral("receipts");
const QString latestReceiptKey = QStringLiteral("latestReceipt");
const QString lastPhoneConfirmationKey = QStringLiteral("lastPhoneConfirmation");
const QString lastPhoneBuildKey = QStringLiteral("lastPhoneBuild");
const QString updateStatusKey = QStringLiteral("updateStatus");
const QString iconViewsKey = QStringLiteral("iconViews");

// QSettings flushes itself from an event on its thread, outside the store's lock; with no thread
// it never does, and the store syncs under the lock instead.
std::unique_ptr<QSettings> detached(std::unique_ptr<QSettings> store) {
    // Qt lets an object be moved only from the thread it lives in, so this is done right after
    // construction, on the creating thread.
    store->moveToThread(nullptr);
    return store;
}

std::unique_ptr<QSettings> userStore() {
    return detached(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                QStringLiteral("Ferrily"),
                                                QStringLiteral("Ferrily")));
}

std::unique_ptr<QSettings> fileStore(const QString& file) {
    return detached(std::make_unique<QSettings>(file, QSettings::IniFormat));
}

bool readBool(const QVariant& value, bool absent) {
    // An INI file hands values back as text, and toBool reads "false", "0" and empty text as false
    // and other text as true. The default applies only when the key is absent.
    return value.isValid() ? value.toBool() : absent;
}

std::optional<int> readInt(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    // toInt returns 0 on failure, so ok is what tells a stored 0 from text that is no number: "12"
    // gives 12, "abc" gives nullopt.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<QDateTime> readTime(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    QDateTime time = value.toDateTime();
    // Text that toDateTime cannot read gets a second try in the format the setters write, with
    // milliseconds.
    if (!time.isValid())
        time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

} // namespace

Settings::Settings(const QString& file, QObject* parent)
    : QObject(parent) {
    // store_ is still null at this point, which is why useFile tests it before syncing.
    useFile(file);
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
Settings::~Settings() = default;

Settings& Settings::standard() {
    // Initialised once even if two threads call first at the same moment. It is never deleted, so
    // code that runs late at exit can still use it.
    static Settings* const store = new Settings(QString()); // lives until the process ends
    return *store;
}

void Settings::useFile(const QString& file) {
    // The new store is built before the lock is taken, so other threads wait only for the sync and
    // the swap.
    auto replacement = file.isEmpty() ? userStore() : fileStore(file);
    std::lock_guard guard(lock_);
    // Writes out pending changes of the old store before the assignment below destroys it.
    if (store_)
        store_->sync();
    store_ = std::move(replacement);
}

QString Settings::file() const {
    std::lock_guard guard(lock_);
    return store_->fileName();
}

QVariant Settings::read(const QString& key) const {
    std::lock_guard guard(lock_);
    // An absent key gives an invalid QVariant, which the getters use to tell "never set" from a
    // stored value.
    return store_->value(key);
}

void Settings::write(const QString& key, const QVariant& value) {
    {
        // The inner block ends the lock before the signal. A directly connected slot that reads a
        // setting would otherwise lock the same non-recursive mutex on the same thread and hang.
        std::lock_guard guard(lock_);
        store_->setValue(key, value);
        // The detached store gets no events to flush itself, so each write is synced here.
        store_->sync();
    }
    emit changed(key);
}

void Settings::clear() {
    {
        std::lock_guard guard(lock_);
        store_->clear();
        store_->sync();
    }
    // An empty key tells listeners that no single key changed but the whole store was emptied.
    emit changed(QString());
}

bool Settings::paused() const {
    return readBool(read(pausedKey), false);
}

void Settings::setPaused(bool value) {
    write(pausedKey, value);
}

std::optional<QString> Settings::receiveFolder() const {
    const QUrl url(read(receiveFolderKey).toString());
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

void Settings::setReceiveFolder(const QString& folder) {
    write(receiveFolderKey, QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
}

bool Settings::mute() const {
    return readBool(read(muteKey), false);
}

void Settings::setMute(bool value) {
    write(muteKey, value);
}

QString Settings::connectionTone() const {
    const QVariant value = read(connectionToneKey);
    // The default stands in only for an absent key; stored text is returned as it is, without
    // checking that it names a known tone.
    return value.isValid() ? value.toString() : QStringLiteral("Fart");
}

void Settings::setConnectionTone(const QString& tone) {
    write(connectionToneKey, tone);
}

QString Settings::arrivalTone() const {
    const QVariant value = read(arrivalToneKey);
    return value.isValid() ? value.toString() : QStringLiteral("Fart");
}

void Settings::setArrivalTone(const QString& tone) {
    write(arrivalToneKey, tone);
}

bool Settings::disableRecovery() const {
    return readBool(read(disableRecoveryKey), false);
}

void Settings::setDisableRecovery(bool value) {
    write(disableRecoveryKey, value);
}

bool Settings::quietWindow() const {
    return readBool(read(quietWindowKey), false);
}

void Settings::setQuietWindow(bool value) {
    write(quietWindowKey, value);
}

std::optional<bool> Settings::iconView(const QString& folder) const {
    // All folders share one map under a single key, with the folder's path as the map key.
    const QVariantMap chosen = read(iconViewsKey).toMap();
    const auto found = chosen.constFind(folder);
    // A folder missing from the map has no choice recorded, which differs from a stored false.
    if (found == chosen.constEnd())
        return std::nullopt;
    return found->toBool();
}

void Settings::setIconView(const QString& folder, bool icons) {
    {
        // The lock is held from reading the map to storing it, so choices made on two threads at
        // once are both kept. Calling read and write instead would let go in between, and calling
        // them under this lock would hang.
        std::lock_guard guard(lock_);
        QVariantMap chosen = store_->value(iconViewsKey).toMap();
        chosen.insert(folder, icons);
        store_->setValue(iconViewsKey, chosen);
        store_->sync();
    }
    emit changed(iconViewsKey);
}

bool Settings::quietNotifications() const {
    return readBool(read(quietNotificationsKey), false);
}

void Settings::setQuietNotifications(bool value) {
    write(quietNotificationsKey, value);
}

int Settings::inboxVersion() const {
    // Text that is no number also reads as 0, just like an absent key.
    return readInt(read(inboxVersionKey)).value_or(0);
}

void Settings::setInboxVersion(int version) {
    write(inboxVersionKey, version);
}

std::optional<QStringList> Settings::importSources() const {
    const QVariant value = read(importSourcesKey);
    // Absence is passed on as nullopt so that the caller can apply its own defaults.
    if (!value.isValid())
        return std::nullopt;
    return value.toStringList();
}

void Settings::setImportSources(const QStringList& folders) {
    write(importSourcesKey, folders);
}

bool Settings::importByMonth() const {
    return readBool(read(importByMonthKey), false);
}

void Settings::setImportByMonth(bool value) {
    write(importByMonthKey, value);
}

std::optional<QString> Settings::importFolder() const {
    const QUrl url(read(importFolderKey).toString());
    // Same rule as receiveFolder: anything but a file URL with a path counts as absent.
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

void Settings::setImportFolder(const QString& folder) {
    write(importFolderKey, QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
}

QStringList Settings::receipts() const {
    return read(receiptsKey).toStringList();
}

void Settings::setReceipts(const QStringList& keys) {
    write(receiptsKey, keys);
}

std::optional<Receipt> Settings::latestReceipt() const {
    const QVariantMap map = read(latestReceiptKey).toMap();
    // setLatestReceipt stores three entries each time, so an empty map means that no receipt was
    // kept.
    if (map.isEmpty())
        return std::nullopt;
    Receipt receipt;
    receipt.bytes = map.value(QStringLiteral("bytes")).toULongLong();
    receipt.verified = map.value(QStringLiteral("verified")).toBool();
    // A missing or unreadable time leaves an invalid QDateTime; the rest of the receipt is still
    // returned.
    receipt.time = readTime(map.value(QStringLiteral("time"))).value_or(QDateTime());
    return receipt;
}

void Settings::setLatestReceipt(const Receipt& receipt) {
    QVariantMap map;
    map.insert(QStringLiteral("bytes"), QVariant::fromValue(receipt.bytes));
    map.insert(QStringLiteral("verified"), receipt.verified);
    // Stored as UTC text, so the moment does not depend on the computer's time zone: 14:00 at
    // +02:00 is written as 12:00 with a Z.
    map.insert(QStringLiteral("time"), receipt.time.toUTC().toString(Qt::ISODateWithMs));
    write(latestReceiptKey, map);
}

std::optional<QDateTime> Settings::lastPhoneConfirmation() const {
    return readTime(read(lastPhoneConfirmationKey));
}

void Settings::setLastPhoneConfirmation(const QDateTime& time) {
    // Same UTC text as the receipt's time, which readTime parses back.
    write(lastPhoneConfirmationKey, time.toUTC().toString(Qt::ISODateWithMs));
}

std::optional<int> Settings::lastPhoneBuild() const {
    // Unlike inboxVersion, an absent or unreadable number stays nullopt instead of becoming 0.
    return readInt(read(lastPhoneBuildKey));
}

void Settings::setLastPhoneBuild(int build) {
    write(lastPhoneBuildKey, build);
}

std::optional<QString> Settings::updateStatus() const {
    const QVariant value = read(updateStatusKey);
    // A stored empty text is still returned as a status; only an absent key gives nullopt.
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

void Settings::setUpdateStatus(const QString& status) {
    write(updateStatusKey, status);
}

} // namespace ferrily
