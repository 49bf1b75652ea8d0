#pragma once

#include "shares/receipts.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace ferrily {

// The per-user settings: one store, safe to use from the lane and the main thread. Every key the
// program keeps is here with its type and the value it reads as when absent.
class Settings : public QObject {
    Q_OBJECT
public:
    // A store over one INI file (tests use a temporary one).
    explicit Settings(const QString& file, QObject* parent = nullptr);
    ~Settings() override;

    // The program's store: INI, user scope, organisation and application "Ferrily".
    static Settings& standard();

    // Points this store at another INI file; an empty text returns the standard store to the
    // user's own file.
    void useFile(const QString& file);
    QString file() const;

    // Automatic receiving is paused (the negation of the model's autoReceive). Absent: false.
    bool paused() const;
    void setPaused(bool value);
    // The receiving folder as a local path; absent when missing or not a file location.
    std::optional<QString> receiveFolder() const;
    void setReceiveFolder(const QString& folder);
    // All sounds are off. Absent: false.
    bool mute() const;
    void setMute(bool value);
    // "Fart", "Standard" or "Off"; any other text plays like "Standard". Absent: "Fart".
    QString connectionTone() const;
    void setConnectionTone(const QString& tone);
    QString arrivalTone() const;
    void setArrivalTone(const QString& tone);
    // Never reset the USB device to take the phone back from the camera service. Absent: false.
    bool disableRecovery() const;
    void setDisableRecovery(bool value);
    // Do not bring the window forward when a phone first connects. Absent: false.
    bool quietWindow() const;
    void setQuietWindow(bool value);
    // Show no desktop notifications when files arrive or a long copy ends. Absent: false.
    bool quietNotifications() const;
    void setQuietNotifications(bool value);
    // The phone folders an import looks in, each with its subfolders. Absent: none, which the
    // import reads as its defaults.
    std::optional<QStringList> importSources() const;
    void setImportSources(const QStringList& folders);
    // Imports go into month folders ("2026/2026-12"). Absent: false.
    bool importByMonth() const;
    void setImportByMonth(bool value);
    // The folder imports go into, for every phone; absent: a folder of each phone's own.
    std::optional<QString> importFolder() const;
    void setImportFolder(const QString& folder);
    // The inbox protocol version last used. Absent: 0.
    int inboxVersion() const;
    void setInboxVersion(int version);
    // Keys of the shares already delivered. Absent: empty.
    QStringList receipts() const;
    void setReceipts(const QStringList& keys);
    std::optional<Receipt> latestReceipt() const;
    void setLatestReceipt(const Receipt& receipt);
    std::optional<QDateTime> lastPhoneConfirmation() const;
    void setLastPhoneConfirmation(const QDateTime& time);
    std::optional<int> lastPhoneBuild() const;
    void setLastPhoneBuild(int build);
    std::optional<QString> updateStatus() const;
    void setUpdateStatus(const QString& status);

    // Whether a folder (its names below the root, joined by "/") shows as icons, when the user
    // chose; stored under iconViews.
    std::optional<bool> iconView(const QString& folder) const;
    void setIconView(const QString& folder, bool icons);

    // Removes every key (tests).
    void clear();

signals:
    // A key was written; emitted on the writing thread.
    void changed(const QString& key);

private:
    QVariant read(const QString& key) const;
    void write(const QString& key, const QVariant& value);

    mutable std::mutex lock_;
    std::unique_ptr<QSettings> store_; // guarded by lock_
};

} // namespace ferrily
