#pragma once

#include "model/part.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace ferrily {

struct Delivery;
class Inbox;
class Job;
class Model;
class Task;
struct Share;

// Phone shares: when the inbox is checked, delivering what it holds, and the companion app's
// installer and build.
class Receiving : public Part {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    explicit Receiving(Model& model);

    // Published fields.
    bool autoReceive() const { return autoReceive_; }
    bool failedInbox() const { return failedInbox_; }
    bool manualRequest() const { return manualRequest_; }
    std::optional<int> phoneBuild() const { return phoneBuild_; }
    bool installerCopied() const { return installerCopied_; }

    // Internal fields, readable for the shell and tests.
    bool checking() const { return checking_; }
    int readErrors() const { return readErrors_; }
    const std::shared_ptr<Job>& scan() const { return scan_; }
    const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

    // What the views set directly.
    void setManualRequest(bool requested);
    // Stores "paused" as its negation; switching on clears failedInbox.
    void setAutoReceive(bool on);

    // Share checks (model/receiving.cpp) and the companion installer (model/installer.cpp).
    void checkInbox();
    void sendApp();
    QString phoneVersion() const;

private:
    // A new connection forgets the phone's shares and checks owed; a listing's end runs the
    // first check; a new receiving folder clears failedInbox.
    friend class Browsing;
    friend class Connection;
    friend class Preferences;

    void setFailedInbox(bool failed);
    void setPhoneBuild(std::optional<int> build);
    void setInstallerCopied(bool copied);
    // The share state of a new connection, without signalling.
    void forget();

    // The share state of a new connection.
    std::shared_ptr<Inbox> freshInbox() const;

    // The share check's steps. scanInbox runs on the lane and touches only the scan; the rest
    // run on the main thread.
    struct Scan;
    void checkOwed();
    void scanInbox(Scan& scan);
    void scanned(const Scan& scan);
    void scanFailed(bool manual);
    void learnBuild(std::optional<int> build);
    void receive(const Scan& scan, const QList<Share>& shares);
    void received(const Task& task, const Inbox& inbox, const std::exception_ptr& error,
                  const Delivery& delivery);

    Model& m_;
    bool autoReceive_ = true;
    bool checking_ = false;
    bool failedInbox_ = false;
    int readErrors_ = 0;
    std::shared_ptr<Job> scan_;
    std::shared_ptr<Inbox> inbox_;
    std::optional<int> phoneBuild_;
    bool installerCopied_ = false;
    bool manualRequest_ = false;
    // A new connection's share check is owed until one starts: made as soon as the first listing
    // ends rather than at the next tick, so a waiting share arrives without delay.
    bool firstCheck_ = false;
};

} // namespace ferrily
