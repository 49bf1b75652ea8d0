#pragma once

#include "phone/device_info.h"
#include "phone/item.h"
#include "phone/lane.h"
#include "phone/order.h"
#include "phone/place.h"
#include "phone/usb_link.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTimer;

namespace ferrily {

class Copier;
class Inbox;
class Job;
class Panels;
class Settings;
class Task;
class USBBus;
struct Share;

// The application's single state object. Main thread only; phone work goes to its lane and comes
// back through the event loop, applied only while the connection it belongs to is current.
// Every published field is stored first, then changed() is emitted.
class Model : public QObject {
    Q_OBJECT
public:
    // Opens the phone of a link on the lane; throws TransferError or InterfaceBusy.
    using Opener = std::function<std::unique_ptr<Phone>(const USBLink& link, bool recover)>;
    // Starts hearing USB devices come and go; hearing stops when the token is dropped.
    using Listen = std::function<std::shared_ptr<void>(std::function<void()> changed)>;
    // The work of a transfer run, on the lane: returns the phone folder it changed, if any.
    using Work = std::function<std::optional<QList<Item>>(Copier& copier)>;
    // The end of a run: null on success, else its error.
    using Completion = std::function<void(std::exception_ptr error)>;
    // What other long phone work hands back: the phone folder it changed (shown afresh), and the
    // notice of its success.
    struct Done {
        std::optional<QList<Item>> path;
        QString summary;
        // What a copy put in place at its top level, for Show in Folder.
        QStringList placed;
    };
    // Long phone work that is not a copy, run on the lane like one.
    using Chore = std::function<Done(Phone& phone, Job& job)>;

    // The real pieces: the standard settings, the process's bus, MTPPhone::openPhone and a
    // PlugListener.
    explicit Model(QObject* parent = nullptr);
    // Tests give their own settings file, bus (not owned), opener and listener.
    Model(Settings& settings, const USBBus& bus, Opener opener, Listen listen,
          QObject* parent = nullptr);
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The user's Downloads folder, computed once.
    static QString downloads();

    Lane& lane() { return lane_; }
    Settings& settings() const { return settings_; }

    // Where the connection stands; status() is its text, hint() what to do about it.
    enum class Stage { waiting, multiple, noFiles, connecting, connected, access, denied };

    // Published fields.
    const std::optional<DeviceInfo>& info() const { return info_; }
    Stage stage() const { return stage_; }
    const QString& status() const { return status_; }
    const QString& hint() const { return hint_; }
    const QList<Item>& path() const { return path_; }
    const QList<Item>& rows() const { return rows_; }
    const QSet<quint32>& selected() const { return selected_; }
    const QString& filter() const { return filter_; }
    Order order() const { return order_; }
    bool ascending() const { return ascending_; }
    bool loading() const { return loading_; }
    std::optional<int> count() const { return count_; }
    const QString& notice() const { return notice_; }
    bool problem() const { return problem_; }
    const QString& transfer() const { return transfer_; }
    std::optional<double> fraction() const { return fraction_; }
    bool options() const { return options_; }
    bool autoReceive() const { return autoReceive_; }
    bool failedInbox() const { return failedInbox_; }
    const std::optional<QString>& lastSave() const { return lastSave_; }
    // What the last save put at the top of lastSave, for the file manager to select.
    const QStringList& lastItems() const { return lastItems_; }
    const std::optional<Place>& placing() const { return placing_; }
    std::optional<int> phoneBuild() const { return phoneBuild_; }
    bool installerCopied() const { return installerCopied_; }
    const QString& destination() const { return destination_; }
    bool manualRequest() const { return manualRequest_; }

    // What the views set directly.
    void setSelected(const QSet<quint32>& ids);
    void setFilter(const QString& text);
    void setOrder(Order order);
    void setAscending(bool ascending);
    void setOptions(bool shown);
    void setNotice(const QString& text);
    void setProblem(bool problem);
    void setManualRequest(bool requested);
    // Stores "paused" as its negation; switching on clears failedInbox.
    void setAutoReceive(bool on);
    // Stores "receiveFolder"; always clears failedInbox.
    void setDestination(const QString& folder);

    // Internal fields, readable for the shell and tests.
    const QUuid& session() const { return session_; }
    bool pending() const { return pending_; }
    bool connectedOnce() const { return connectedOnce_; }
    bool recovered() const { return recovered_; }
    bool checking() const { return checking_; }
    int readErrors() const { return readErrors_; }
    const QList<std::shared_ptr<Job>>& jobs() const { return jobs_; }
    // True while a transfer run is in progress; the views offer no new work then.
    bool busy() const { return !jobs_.isEmpty(); }
    const std::shared_ptr<Job>& listing() const { return listing_; }
    const std::shared_ptr<Job>& scan() const { return scan_; }
    const std::shared_ptr<Inbox>& inbox() const { return inbox_; }
    const std::optional<USBLink>& link() const { return link_; }

    // Called right after the first successful connection to a new link; set by the shell.
    std::function<void()> onReady = [] {};

    // The connection loop.
    void start();
    // Stops the timer, the listener and all phone work, and releases the phone; then runs on the
    // main thread once the lane has done so.
    void stop(std::function<void()> then = nullptr);
    void reconnect();
    void poll();

    // Browsing.
    void browse(const std::optional<QList<Item>>& path, const std::optional<Place>& place,
                bool fallback, bool keepNotice);
    void enter(const Item& item);
    void up();
    // The rows filtered and sorted for display; cached until rows, filter or sort change.
    const QList<Item>& visible() const;
    // The folder names of path after the root.
    QStringList components() const;
    // The visible rows whose ids are selected, in display order.
    QList<Item> selectedItems() const;

    // The open panels the runs ask through (not owned by the caller once set).
    void setPanels(std::unique_ptr<Panels> panels);
    Panels* panels() const { return panels_.get(); }

    // Sets the stop flag of every transfer run in progress.
    void stopRuns();

    // Transfer runs (model/transfers.cpp).
    void run(const QUuid& id, const QString& title, const std::optional<QString>& save,
             Completion completion, Work work);
    void promise(const Item& item, const QString& file, const QUuid& id, Completion completion);
    // The title of a run that copies phone files dragged out to the file manager.
    static QString promiseTitle();
    void chooseSave(const std::optional<QList<Item>>& items = std::nullopt);
    void saveSelection();
    void chooseSend();
    void upload(const QStringList& locations, const std::optional<Place>& place,
                const std::optional<Item>& folder);
    void chooseDestination();

    // Managing the shown folder's entries (model/manage.cpp).
    // A name no entry of the shown folder has: "New folder", then "New folder (2)" and so on.
    QString freeFolderName() const;
    // Why name cannot be given to a new entry of the shown folder, or to renamed, one of its
    // entries; absent when it can. Judged against the rows shown; the lane judges again against
    // the phone's own listing.
    std::optional<QString> refusal(const QString& name,
                                   const std::optional<Item>& renamed = std::nullopt) const;
    // Creates a folder in the shown folder; it shows in the rows and is selected.
    void makeFolder(const QString& name);
    // Renames one entry of the shown folder; it keeps its selection and the folder its sort.
    void rename(const Item& item, const QString& name);
    // Deletes entries of the shown folder with everything in them, as a run that can be stopped.
    void remove(const QList<Item>& items);

    // Share checks (model/shares.cpp) and the companion installer (model/installer.cpp).
    void checkInbox();
    void sendApp();
    QString phoneVersion() const;

signals:
    void changed();

private:
    // Setters of the fields that only model operations change.
    void setInfo(const std::optional<DeviceInfo>& info);
    void setStatus(Stage stage, const QString& hint);
    static QString statusText(Stage stage);
    static QString waitingHint();
    void setPath(const QList<Item>& path);
    void setRows(const QList<Item>& rows);
    void setLoading(bool loading);
    void setCount(std::optional<int> count);
    void setTransfer(const QString& text);
    void setFraction(std::optional<double> fraction);
    void setFailedInbox(bool failed);
    void setLastSave(const std::optional<QString>& folder, const QStringList& items = {});
    void setPlacing(const std::optional<Place>& place);
    void setPhoneBuild(std::optional<int> build);
    void setInstallerCopied(bool copied);

    // The share state of a new connection.
    std::shared_ptr<Inbox> freshInbox() const;

    // The loop's steps.
    void resetLink(const std::optional<USBLink>& found);
    void noPhone(int found);
    void connectPhone(const USBLink& found, bool advertised);
    void withoutFiles(const USBLink& found);
    void opened(const Task& task, int product, int vendor, const DeviceInfo& info);
    void failed(const Task& task, int product, int vendor, const QString& text, bool camera,
                bool denied);
    std::optional<USBLink> single(int product, int vendor) const;

    // The share check's steps. scanInbox runs on the lane and touches only the scan; the rest
    // run on the main thread.
    struct Scan;
    void checkOwed();
    void scanInbox(Scan& scan);
    void scanned(const Scan& scan);
    void scanFailed(bool manual);
    void learnBuild(std::optional<int> build);
    void receive(const Scan& scan, const QList<Share>& shares);
    void received(const Task& task, const Inbox& inbox, const std::exception_ptr& error);

    // Every run goes through here; run wraps its work in a chore that copies.
    // stopped is the outcome of a run stopped before the lane took it up.
    void launch(const QUuid& id, const QString& title, const std::optional<QString>& save,
                Completion completion, Chore chore, const QString& stopped);
    // Clears the notice as a new piece of the user's work begins.
    void freshNotice();
    // The end of a new folder or a rename: the entry as the phone now lists it, or the error.
    void changedEntry(const Task& task, quint32 parent, const std::optional<Item>& entry,
                      const std::exception_ptr& error, bool select);

    // Browsing's result steps.
    void browseFailed(const Task& task, const std::optional<Place>& place, const QString& text);

    void invalidate() { visibleValid_ = false; }

    // The collator of the user's locale, made on first use and again (dropping the name keys)
    // when the locale changes.
    const QCollator& nameCollator() const;

    // Made first, destroyed last: lane work queued by the model finishes before the rest goes.
    Lane lane_;

    std::optional<DeviceInfo> info_;
    Stage stage_ = Stage::waiting;
    QString status_;
    QString hint_;
    QList<Item> path_{Item::root};
    QList<Item> rows_;
    QSet<quint32> selected_;
    QString filter_;
    Order order_ = Order::name;
    bool ascending_ = true;
    bool loading_ = false;
    std::optional<int> count_;
    QString notice_;
    bool problem_ = false;
    QString transfer_;
    // The title of the run the progress line shows.
    QString shownRun_;
    std::optional<double> fraction_;
    bool options_ = false;
    bool autoReceive_ = true;
    bool checking_ = false;
    bool failedInbox_ = false;
    int readErrors_ = 0;
    std::shared_ptr<Job> scan_;
    std::shared_ptr<Inbox> inbox_;
    std::optional<QString> lastSave_;
    QStringList lastItems_;
    std::optional<Place> placing_;
    QUuid session_ = QUuid::createUuid();
    QList<std::shared_ptr<Job>> jobs_;
    std::shared_ptr<Job> listing_;
    std::optional<USBLink> link_;
    bool pending_ = false;
    // Uptime of the earliest next connection attempt.
    double next_ = -1.0e300;
    QTimer* timer_ = nullptr;
    std::shared_ptr<void> listener_;
    // Held while transfer runs are in progress; dropping it lets the computer sleep again.
    std::shared_ptr<void> preventSleep_;
    bool connectedOnce_ = false;
    bool recovered_ = false;
    std::optional<int> phoneBuild_;
    bool installerCopied_ = false;
    QString destination_;
    bool manualRequest_ = false;
    // A new connection's share check is owed until one starts: made as soon as the first listing
    // ends rather than at the next tick, so a waiting share arrives without delay.
    bool firstCheck_ = false;

    Settings& settings_;
    const USBBus& bus_;
    Opener opener_;
    Listen listen_;
    std::unique_ptr<Panels> panels_;

    mutable QList<Item> visible_;
    mutable bool visibleValid_ = false;
    // Collation keys of the shown folder's names (a node map: sort entries point into it).
    mutable std::unordered_map<QString, QCollatorSortKey> nameKeys_;
    mutable std::optional<QCollator> collator_;
    // What the sort compares of one visible row; the key lives in nameKeys_.
    struct SortEntry {
        const QCollatorSortKey* key;
        qint64 date;
        quint64 size;
        bool folder;
    };
    // The last sort, so rows that only grew are merged in rather than sorted again. Dropped
    // whenever nameKeys_ is.
    struct Sorted {
        QList<Item> rows;
        QString filter;
        Order order;
        bool ascending;
        std::vector<SortEntry> entries; // in step with visible_
    };
    mutable std::optional<Sorted> sorted_;
};

} // namespace ferrily
