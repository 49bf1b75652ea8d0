#include "app/files/file_offer.h"

#include "model/connection.h"
#include "model/runs.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/local_path.h"
#include "phone/transfer_error.h"
#include "transfer/names.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <dlfcn.h>
#endif

#include <cstdlib>
#include <vector>

namespace ferrily {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

QString reconnectText() {
    return QCoreApplication::translate("Drag", "Reconnect the phone and try again.");
}

QString& stagingRootSetting() {
    static QString root;
    return root;
}

// Qt's own drop targets wait five seconds for drag data, GTK's thirty; answer before the first.
std::chrono::milliseconds& patienceSetting() {
    static std::chrono::milliseconds wait = OfferData::standardPatience;
    return wait;
}

// The last drag's staged copies. A target may read them well after the drop, so they stay until
// the next drag stages (or the program ends) rather than piling up for every drag.
std::unique_ptr<QTemporaryDir>& lastStaging() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

#if QT_CONFIG(xcb)
// The few X calls Direct Save needs. They come from the libxcb that Qt's X11 platform plugin has
// already loaded; on any other platform there is no X server to talk to and this stays empty.
struct Xcb {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_selection_owner) selectionOwner = nullptr;
    decltype(&xcb_get_selection_owner_reply) selectionOwnerReply = nullptr;
    decltype(&xcb_change_property) changeProperty = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyLength = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    xcb_connection_t* connection = nullptr;

    static const Xcb* get() {
        static const std::optional<Xcb> loaded = load();
        return loaded ? &*loaded : nullptr;
    }

    xcb_atom_t atom(const char* name) const {
        const auto cookie = internAtom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
        xcb_intern_atom_reply_t* reply = internAtomReply(connection, cookie, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // The window Qt's drag announces to targets: the owner of the drag selection.
    xcb_window_t source() const {
        const auto cookie = selectionOwner(connection, atom("XdndSelection"));
        xcb_get_selection_owner_reply_t* reply = selectionOwnerReply(connection, cookie, nullptr);
        const xcb_window_t window = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return window;
    }

private:
    template <typename F> static bool bind(void* library, const char* name, F& target) {
        target = reinterpret_cast<F>(dlsym(library, name));
        return target != nullptr;
    }

    static std::optional<Xcb> load() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return std::nullopt;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!x11 || !x11->connection() || !library)
            return std::nullopt;
        Xcb xcb;
        xcb.connection = x11->connection();
        const bool all = bind(library, "xcb_intern_atom", xcb.internAtom) &&
                         bind(library, "xcb_intern_atom_reply", xcb.internAtomReply) &&
                         bind(library, "xcb_get_selection_owner", xcb.selectionOwner) &&
                         bind(library, "xcb_get_selection_owner_reply", xcb.selectionOwnerReply) &&
                         bind(library, "xcb_change_property", xcb.changeProperty) &&
                         bind(library, "xcb_get_property", xcb.getProperty) &&
                         bind(library, "xcb_get_property_reply", xcb.getPropertyReply) &&
                         bind(library, "xcb_get_property_value", xcb.propertyValue) &&
                         bind(library, "xcb_get_property_value_length", xcb.propertyLength) &&
                         bind(library, "xcb_flush", xcb.flush);
        if (!all)
            return std::nullopt;
        return xcb;
    }
};

// The location a Direct Save target wrote on the source window.
QString targetLocation(const Xcb& xcb) {
    const xcb_window_t window = xcb.source();
    if (window == XCB_WINDOW_NONE)
        return {};
    const auto cookie = xcb.getProperty(xcb.connection, 0, window, xcb.atom("XdndDirectSave0"),
                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 16384);
    xcb_get_property_reply_t* reply = xcb.getPropertyReply(xcb.connection, cookie, nullptr);
    if (!reply)
        return {};
    QByteArray value;
    if (reply->format == 8)
        value = QByteArray(static_cast<const char*>(xcb.propertyValue(reply)),
                           xcb.propertyLength(reply));
    std::free(reply);
    return QString::fromUtf8(value);
}
#endif

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return describe(caught);
    } catch (...) {
        return TransferError(QCoreApplication::translate("Drag", "The copy failed.")).reason();
    }
}

} // namespace

FileOffer::FileOffer(const Connection& connection, Runs& runs, Item item, QUuid session)
    : connection_(&connection)
    , runs_(&runs)
    , item_(std::move(item))
    , session_(session) {}

QString FileOffer::fileName() const {
    try {
        return uniqueName(item_.name, [](const QString&) { return false; });
    } catch (const TransferError&) {
        return QCoreApplication::translate("Drag", "phone file");
    }
}

QString FileOffer::type() const {
    if (item_.folder)
        return QStringLiteral("inode/directory");
    static const QMimeDatabase types;
    const int dot = item_.name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    const QList<QMimeType> found =
        types.mimeTypesForFileName(QStringLiteral("x") + item_.name.mid(dot));
    if (found.isEmpty())
        return QStringLiteral("application/octet-stream");
    return found.first().name();
}

void FileOffer::write(const QString& file, Done done) const {
    Runs* runs = runs_;
    QMetaObject::invokeMethod(
        runs,
        [runs, item = item_, file, session = session_, done = std::move(done)] {
            // A run puts its own failure in the notice; a promise refused on the spot does not.
            auto refused = std::make_shared<bool>(true);
            runs->promise({item}, {file}, Runs::Landing::target, session,
                          [runs, done, refused](std::exception_ptr error) {
                              if (error && *refused) {
                                  runs->setNotice(errorText(error));
                                  runs->setProblem(true);
                              }
                              if (done)
                                  done(error ? std::optional<QString>(errorText(error))
                                             : std::nullopt);
                          });
            *refused = false;
        },
        Qt::QueuedConnection);
}

const QString OfferData::directSave = QStringLiteral("XdndDirectSave0");

OfferData::OfferData(QList<FileOffer> offers)
    : offers_(std::move(offers)) {}

OfferData::~OfferData() = default;

QStringList OfferData::formats() const {
    QStringList result;
    // Direct Save names one file; a drag of several rows goes by the staged copies only.
    if (offers_.size() == 1 && QGuiApplication::platformName() == QLatin1String("xcb"))
        result << directSave;
    result << uriList;
    return result;
}

bool OfferData::hasFormat(const QString& type) const {
    return formats().contains(type);
}

void OfferData::announce() const {
#if QT_CONFIG(xcb)
    const Xcb* xcb = Xcb::get();
    if (!xcb || offers_.size() != 1)
        return;
    const QByteArray name = offers_.first().fileName().toUtf8();
    // The drag selection is taken once the drag has started, so wait for the drag's own loop.
    QTimer::singleShot(0, [xcb, name] {
        const xcb_window_t window = xcb->source();
        if (window == XCB_WINDOW_NONE)
            return;
        xcb->changeProperty(xcb->connection, XCB_PROP_MODE_REPLACE, window,
                            xcb->atom("XdndDirectSave0"), xcb->atom("text/plain"), 8,
                            static_cast<uint32_t>(name.size()), name.constData());
        xcb->flush(xcb->connection);
    });
#endif
}

void OfferData::begin() {
    phase_ = Phase::dragging;
}

void OfferData::end(Qt::DropAction action) {
    if (phase_ == Phase::dragging)
        phase_ = action == Qt::IgnoreAction ? Phase::cancelled : Phase::dropped;
    // A cancelled drag leaves no folder of promises behind.
    if (phase_ == Phase::cancelled && !staging_)
        folder_.reset();
}

bool OfferData::dropped() const {
    switch (phase_) {
    case Phase::ready:
    case Phase::dropped:
        return true;
    case Phase::cancelled:
        return false;
    case Phase::dragging:
        break;
    }
    return !(QGuiApplication::mouseButtons() & Qt::LeftButton);
}

bool OfferData::current(bool tell) const {
    if (offers_.isEmpty())
        return false;
    const Connection& connection = offers_.first().connection();
    if (connection.session() == offers_.first().session() && connection.info())
        return true;
    if (!tell)
        return false;
    offers_.first().runs().setNotice(reconnectText());
    offers_.first().runs().setProblem(true);
    return false;
}

QByteArray OfferData::saveTo(const QString& uri) const {
    if (offers_.size() != 1)
        return "F";
    // "E" tells the target that the source reports the error itself, so it does not fall back.
    if (!current(true))
        return "E";
    QUrl url(uri.trimmed());
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return "F";
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost") &&
        host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return "F";
    url.setHost(QString());
    const QString file = url.toLocalFile();
    const QFileInfo place(file);
    if (file.isEmpty() || !place.isAbsolute() || place.fileName().isEmpty() ||
        !QFileInfo(place.absolutePath()).isDir())
        return "F";
    offers_.first().write(place.absoluteFilePath(), {});
    return "S";
}

QString OfferData::stagingRoot() {
    if (stagingRootSetting().isEmpty())
        return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .filePath(QStringLiteral("drag"));
    return stagingRootSetting();
}

void OfferData::setStagingRoot(const QString& folder) {
    stagingRootSetting() = folder;
}

void OfferData::sweepStaging() {
    QDir root(stagingRoot());
    const QStringList left =
        root.entryList({QStringLiteral("drag-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : left)
        QDir(root.filePath(name)).removeRecursively();
}

bool OfferData::prepare() const {
    if (folder_)
        return true;
    // Staged in the user's cache rather than /tmp, which is often memory.
    QDir().mkpath(stagingRoot());
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(stagingRoot()).filePath(QStringLiteral("drag-XXXXXX")));
    if (!folder->isValid())
        return false;
    QStringList files;
    for (int index = 0; index < offers_.size(); ++index) {
        // One folder per row keeps two rows whose cleaned names meet apart.
        const QString row = folder->filePath(QString::number(index));
        QDir().mkpath(row);
        files << QDir(row).filePath(offers_[index].fileName());
    }
    folder_ = std::move(folder);
    files_ = files;
    return true;
}

std::chrono::milliseconds OfferData::patience() {
    return patienceSetting();
}

void OfferData::setPatience(std::chrono::milliseconds wait) {
    patienceSetting() = wait;
}

namespace {

// Qt asks a drag's source for its data with a synchronous call, and a target that reads
// text/uri-list waits in it for the staged copies: so this one place waits for phone work. The
// rows are copied on the lane meanwhile and a nested event loop keeps the window responsive;
// past patience() the run is stopped and marked abandoned.
void awaitRun(const std::shared_ptr<Job>& job, QObject& runs,
              const std::shared_ptr<std::optional<bool>>& ended,
              const std::shared_ptr<bool>& abandoned,
              const std::shared_ptr<QPointer<QEventLoop>>& waiting) {
    if (ended->has_value())
        return;
    QEventLoop loop;
    *waiting = &loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&loop, abandoned, job] {
        *abandoned = true;
        if (job)
            job->cancel();
        loop.quit();
    });
    QObject::connect(&runs, &QObject::destroyed, &loop, &QEventLoop::quit);
    limit.start(OfferData::patience());
    loop.exec();
}

} // namespace

QList<QUrl> OfferData::staged() const {
    if (staged_)
        return *staged_;
    // A second request while the first is still copying gets nothing rather than a second copy.
    if (staging_ || offers_.isEmpty())
        return {};
    if (!dropped()) {
        // Hovering: where the copies will be, so the target can judge the drop; nothing is read
        // and nothing said, as the drag may still be cancelled.
        QList<QUrl> promised;
        if (phase_ == Phase::dragging && current(false) && prepare()) {
            for (const QString& file : files_)
                promised << QUrl::fromLocalFile(file);
        }
        return promised;
    }
    if (!current(true)) {
        staged_ = QList<QUrl>();
        return {};
    }
    Runs& runs = offers_.first().runs();
    const Connection* connection = &offers_.first().connection();
    const QUuid session = offers_.first().session();
    staging_ = true;
    // The last drag's copies go as this one stages.
    lastStaging().reset();
    if (!prepare()) {
        staging_ = false;
        staged_ = QList<QUrl>();
        runs.setNotice(QCoreApplication::translate(
            "Drag", "Ferrily could not prepare the files for the drop."));
        runs.setProblem(true);
        return {};
    }
    std::unique_ptr<QTemporaryDir> folder = std::move(folder_);
    const QStringList files = files_;
    QList<Item> items;
    for (const FileOffer& offer : offers_)
        items << offer.item();

    auto waiting = std::make_shared<QPointer<QEventLoop>>();
    auto abandoned = std::make_shared<bool>(false);
    auto ended = std::make_shared<std::optional<bool>>(); // set to "succeeded" when the run ends
    auto leftover = std::make_shared<std::unique_ptr<QTemporaryDir>>();
    const QString slow = QCoreApplication::translate(
        "Drag", "The drop target could not wait for this copy. Use Save as… instead.");
    // The connection is the runs' sibling in the model: it stands while they do.
    QPointer<Runs> owner(&runs);
    const std::shared_ptr<Job> job =
        runs.promise(items, files, Runs::Landing::staging, session,
                     [owner, connection, session, abandoned, ended, leftover, waiting,
                      slow](std::exception_ptr error) {
                         *ended = !error && !*abandoned;
                         leftover->reset();
                         if (*waiting)
                             (*waiting)->quit();
                         // The run writes its own outcome into the notice right after this call; a
                         // stop of ours needs its reason.
                         QMetaObject::invokeMethod(
                             owner.data(),
                             [owner, connection, session, abandoned, slow, succeeded = **ended] {
                                 if (!owner || connection->session() != session)
                                     return;
                                 if (*abandoned) {
                                     owner->setNotice(slow);
                                     owner->setProblem(true);
                                     owner->setRefusal(true);
                                 } else if (succeeded && !owner->problem()) {
                                     owner->setNotice(owner->notice() + separator +
                                                      QCoreApplication::translate(
                                                          "Drag", "Copied for the drop"));
                                 }
                             },
                             Qt::QueuedConnection);
                     });
    awaitRun(job, runs, ended, abandoned, waiting);

    QList<QUrl> urls;
    if (ended->value_or(false) && !*abandoned) {
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        lastStaging() = std::move(folder);
    } else if (!ended->has_value()) {
        // Given up while the lane may still write into it: the run's end removes it.
        *leftover = std::move(folder);
    }
    // A folder of failed or abandoned copies is removed here, when it goes out of scope.
    staged_ = urls;
    staging_ = false;
    return urls;
}

QVariant OfferData::retrieveData(const QString& type, QMetaType kind) const {
    if (type == directSave) {
#if QT_CONFIG(xcb)
        if (const Xcb* xcb = Xcb::get())
            return saveTo(targetLocation(*xcb));
#endif
        return QByteArray("F");
    }
    if (type != uriList)
        return {};
    const QList<QUrl> urls = staged();
    if (kind.id() == QMetaType::QByteArray || kind.id() == QMetaType::QString) {
        QByteArray text;
        for (const QUrl& url : urls)
            text += url.toEncoded() + "\r\n";
        return text;
    }
    QVariantList list;
    for (const QUrl& url : urls)
        list << url;
    return list;
}

QStringList draggedURLs(const QMimeData* data) {
    if (!data || qobject_cast<const OfferData*>(data) || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // From the URL's own bytes: toLocalFile() replaces those of a name that is not UTF-8.
        const QString file =
            localPath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

} // namespace ferrily
