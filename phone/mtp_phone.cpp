#include "phone/mtp_phone.h"

#include "phone/access_denied.h"
#include "phone/clock.h"
#include "phone/job.h"
#include "phone/local_path.h"
#include "phone/mtp_owners.h"
#include "phone/send_cut.h"
#include "phone/sentences.h"
#include "phone/service_release.h"
#include "phone/transfer_error.h"
#include "phone/unique_fd.h"
#include "phone/words.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <libmtp.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ferrily {

namespace {

constexpr quint32 preferredStorage = 0x00010001;
// Without unload-driver, long-timeout and force-reset-on-close: closing never resets the phone.
// libmtp adds its Android flags back while opening, so the mask is applied again once open.
constexpr quint32 keptFlags = 0xE7FFFFFD;
// Every answer but a few keeps libmtp's 20 s. A phone scans a new file before it answers the send
// or the end of its edit (users see 15 s and more at 100 %), and a delete of a big file takes as
// long.
constexpr int finishTimeoutMs = 120000;
// A stop between two pieces needs no Cancel; a piece takes well under a second over USB 2.
constexpr quint32 pieceSize = 2 * 1024 * 1024;
constexpr quint64 below4GiB = 0xFFFFFFFFull;
// A data phase is its 12-byte container header and the data, in packets of 512 bytes (USB 2;
// USB 3's 1024 are multiples).
constexpr quint32 containerHeader = 12;
constexpr quint32 usbPacket = 512;
// Each end of the bytes a phone kept of an interrupted send is read back before going on.
constexpr quint64 checkBlock = 256 * 1024;
constexpr int findBudget = 48;
constexpr int partialEvery = 24;
constexpr double partialGap = 0.45;
// A phone builds its children answer at a fraction of a millisecond per entry: past this many,
// the first rows are read one by one and shown while it does.
constexpr std::size_t firstRowsAbove = 1000;
constexpr auto recoveryWait = std::chrono::milliseconds(180);
// How long a service that agreed to let go may take to close the phone's node.
constexpr auto releaseWait = std::chrono::seconds(3);
constexpr qsizetype requestSize = 37;

using mtp::File;
template <typename T> using CBuffer = mtp::Buffer<T>;

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
}

// libmtp takes 0 for the root where it creates objects.
uint32_t creationParent(quint32 parent) {
    return parent == rootId ? 0 : parent;
}

bool validUtf8(const char* text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text));
    return !decoder.hasError();
}

LIBMTP_filetype_t typeOf(const QString& file) {
    static_assert(
        LIBMTP_FILETYPE_WAV == 1 && LIBMTP_FILETYPE_MP3 == 2 && LIBMTP_FILETYPE_OGG == 4 &&
        LIBMTP_FILETYPE_MP4 == 6 && LIBMTP_FILETYPE_JPEG == 14 && LIBMTP_FILETYPE_GIF == 18 &&
        LIBMTP_FILETYPE_PNG == 20 && LIBMTP_FILETYPE_TEXT == 27 && LIBMTP_FILETYPE_AAC == 30 &&
        LIBMTP_FILETYPE_FLAC == 32 && LIBMTP_FILETYPE_M4A == 34 && LIBMTP_FILETYPE_UNKNOWN == 44);
    const QString base = file.section(QLatin1Char('/'), -1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden file, not an extension.
    const QString extension = dot > 0 ? base.mid(dot + 1).toLower() : QString();
    static const QHash<QString, LIBMTP_filetype_t> types{
        {QStringLiteral("wav"), LIBMTP_FILETYPE_WAV},
        {QStringLiteral("mp3"), LIBMTP_FILETYPE_MP3},
        {QStringLiteral("ogg"), LIBMTP_FILETYPE_OGG},
        {QStringLiteral("mp4"), LIBMTP_FILETYPE_MP4},
        {QStringLiteral("jpg"), LIBMTP_FILETYPE_JPEG},
        {QStringLiteral("jpeg"), LIBMTP_FILETYPE_JPEG},
        {QStringLiteral("gif"), LIBMTP_FILETYPE_GIF},
        {QStringLiteral("png"), LIBMTP_FILETYPE_PNG},
        {QStringLiteral("txt"), LIBMTP_FILETYPE_TEXT},
        {QStringLiteral("aac"), LIBMTP_FILETYPE_AAC},
        {QStringLiteral("flac"), LIBMTP_FILETYPE_FLAC},
        {QStringLiteral("m4a"), LIBMTP_FILETYPE_M4A},
    };
    return types.value(extension, LIBMTP_FILETYPE_UNKNOWN);
}

// A send that ended early, stopped or cut off, where the phone may keep what it got.
QString stoppedKept(const QString& name) {
    return QCoreApplication::translate("MTPPhone",
                                       "Stopped. Check %1 on your phone for a partial copy.")
        .arg(name);
}

QString cutKept(const QString& name) {
    return QCoreApplication::translate("MTPPhone",
                                       "Couldn’t send %1. Check the cable and available storage. "
                                       "Look for a partial copy before retrying.")
        .arg(name);
}

// One listed entry; the name must be readable text.
Item itemOf(quint32 id, const LIBMTP_file_t& file) {
    if (file.filename == nullptr || !validUtf8(file.filename))
        throw TransferError(
            QCoreApplication::translate("MTPPhone", "The phone returned an unreadable filename."));
    return {id, QString::fromUtf8(file.filename), file.filetype == LIBMTP_FILETYPE_FOLDER,
            file.filesize, phoneTime(static_cast<qint64>(file.modificationdate))};
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads exactly size bytes at offset; false at an error or an early end.
bool readAt(int fd, unsigned char* data, std::size_t size, quint64 offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<quint64>(got);
    }
    return true;
}

// Received blocks go to the file and then to the observer; nothing may throw into libmtp, so a
// failure is kept here for the caller.
struct Sink {
    int fd;
    const Phone::Received& received;
    bool writeFailed = false;
    std::exception_ptr thrown;

    bool failed() const { return writeFailed || thrown; }
};

// A piece's blocks: after a failure the rest of the piece is taken without writing, since a data
// phase cut short leaves the session out of step with the phone.
uint16_t onPiece(void*, void* data, uint32_t length, unsigned char* bytes, uint32_t* taken) {
    auto* sink = static_cast<Sink*>(data);
    *taken = length;
    if (sink->failed())
        return LIBMTP_HANDLER_RETURN_OK;
    if (!writeAll(sink->fd, bytes, length)) {
        sink->writeFailed = true;
        return LIBMTP_HANDLER_RETURN_OK;
    }
    try {
        if (sink->received)
            sink->received(QByteArrayView(reinterpret_cast<const char*>(bytes), length));
    } catch (...) {
        sink->thrown = std::current_exception();
    }
    return LIBMTP_HANDLER_RETURN_OK;
}

// A whole-object read's blocks: a failure ends the read at once.
uint16_t onBlock(void* params, void* data, uint32_t length, unsigned char* bytes,
                 uint32_t* written) {
    onPiece(params, data, length, bytes, written);
    return static_cast<Sink*>(data)->failed() ? LIBMTP_HANDLER_RETURN_ERROR
                                              : LIBMTP_HANDLER_RETURN_OK;
}

// libmtp reports a get from its command on. Cancelled at that first call, or at the second (after
// the first packet, which it turns into an I/O error), it never sends Cancel and the phone goes
// on sending until the session times out. So a get is cancelled from its third call on.
struct Get {
    Job& job;
    int calls = 0;
};

int onGetProgress(uint64_t sent, uint64_t total, const void* data) {
    auto* get = static_cast<Get*>(const_cast<void*>(data));
    const int answer = MTPPhone::onProgress(sent, total, &get->job);
    return ++get->calls < 3 ? 0 : answer;
}

QString finishingNote() {
    return QCoreApplication::translate("MTPPhone", "Finishing on the phone…");
}

// A phone scans a new file before it answers the send; the progress line says it is working.
int onSendProgress(uint64_t sent, uint64_t total, const void* data) {
    const int answer = MTPPhone::onProgress(sent, total, data);
    if (answer == 0 && data != nullptr && total > 0 && sent >= total)
        static_cast<Job*>(const_cast<void*>(data))->finishing(finishingNote());
    return answer;
}

// A send of at most one piece to a phone that could take pieces: a stop lets it finish, as a
// piece would, since the Cancel that would end it early can wedge the phone.
int onWholeSendProgress(uint64_t sent, uint64_t total, const void* data) {
    onSendProgress(sent, total, data);
    return 0;
}

struct USBContextFree {
    void operator()(libusb_context* context) const { libusb_exit(context); }
};
struct USBHandleFree {
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};

// The camera service's recovery: reset the device so the service lets go of it. True when the
// reset went through; every check that fails says the service keeps the phone.
bool resetFromCamera(const USBLink& link, int attempts, bool recover, const USBBus& bus) {
    if (!recover || attempts > 2)
        return false;
    const bool filesOffered =
        link.advertised || (link.vendor == USBLink::googleVendor &&
                            (link.product == 0x4EE1 || link.product == 0x4EE2 ||
                             link.product == 0x5202 || link.product == 0x5203));
    if (!filesOffered)
        return false;
    // Only a device showing nothing but its file-transfer interface is reset.
    const std::optional<QList<USBInterface>> interfaces = bus.interfaces(link.registry);
    if (!interfaces || interfaces->size() != 1)
        return false;
    if (!interfaces->front().name.toLower().contains(QStringLiteral("mtp")) &&
        !(link.vendor == USBLink::googleVendor && link.product == 0x4EE1))
        return false;
    const QList<USBLink> attached = bus.detect();
    if (attached.size() != 1 || attached.front() != link)
        return false;
    if (!bus.cameraOwner(link))
        return false;
    libusb_context* raw = nullptr;
    if (libusb_init(&raw) != 0)
        return false;
    const std::unique_ptr<libusb_context, USBContextFree> context(raw);
    std::unique_ptr<libusb_device_handle, USBHandleFree> handle(libusb_open_device_with_vid_pid(
        context.get(), static_cast<uint16_t>(link.vendor), static_cast<uint16_t>(link.product)));
    if (!handle)
        return false;
    if (!bus.cameraOwner(link))
        return false;
    // A device that re-enumerates after the reset reports it as not found: it was reset too.
    const int reset = libusb_reset_device(handle.get());
    return reset == 0 || reset == LIBUSB_ERROR_NOT_FOUND;
}

// Asks the desktop's service holding the phone to let go, and waits until it has closed the node.
bool releasedByService(const USBLink& link, const std::optional<USBIdentity>& identity,
                       const USBBus& bus) {
    const std::optional<Holder> holder = bus.holder(link);
    if (!holder || !holder->service)
        return false;
    const ServicePhone phone{identity ? identity->serial : QString(),
                             static_cast<int>(link.registry >> 32),
                             static_cast<int>(link.registry & 0xFFFFFFFFu)};
    if (!askServiceToRelease(*holder, phone))
        return false;
    const auto until = std::chrono::steady_clock::now() + releaseWait;
    while (bus.cameraOwner(link)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

struct USBListFree {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};

// Whether the phone's node refuses this user. Opening claims nothing, so a holder is not
// disturbed; libusb answers ACCESS for the EACCES or EPERM of its own open.
bool accessDenied(const USBLink& link) {
    libusb_context* raw = nullptr;
    if (libusb_init(&raw) != 0)
        return false;
    const std::unique_ptr<libusb_context, USBContextFree> context(raw);
    libusb_device** rawList = nullptr;
    const ssize_t count = libusb_get_device_list(context.get(), &rawList);
    if (count < 0)
        return false;
    const std::unique_ptr<libusb_device*, USBListFree> devices(rawList);
    bool denied = false;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices.get()[i], &descriptor) != 0 ||
            descriptor.idVendor != link.vendor || descriptor.idProduct != link.product)
            continue;
        libusb_device_handle* handle = nullptr;
        const int opened = libusb_open(devices.get()[i], &handle);
        if (opened == 0)
            libusb_close(handle);
        denied = denied || opened == LIBUSB_ERROR_ACCESS;
    }
    return denied;
}

// The phone again after a reset or re-enumeration: by its serial, else by its port, as its
// product id may have changed with its USB mode; by its ids only when the bus tells neither.
std::optional<USBLink> findAgain(const USBLink& link, const std::optional<USBIdentity>& was,
                                 const USBBus& bus) {
    QList<USBLink> same;
    for (const USBLink& found : bus.detect()) {
        const std::optional<USBIdentity> now =
            was ? bus.identity(found.registry) : std::optional<USBIdentity>();
        const bool match = was && !was->serial.isEmpty() ? now && now->serial == was->serial
                           : was && !was->port.isEmpty()
                               ? now && now->port == was->port
                               : found.vendor == link.vendor && found.product == link.product;
        if (match)
            same.append(found);
    }
    if (same.size() != 1)
        return std::nullopt;
    return same.front();
}

} // namespace

void MTPPhone::FileFree::operator()(LIBMTP_file_t* file) const {
    LIBMTP_destroy_file_t(file);
}

void MTPPhone::Release::operator()(LIBMTP_mtpdevice_struct* device) const {
    mtp::ReleaseDevice()(device);
}

MTPPhone::MTPPhone(Device handle, quint32 storage, DeviceInfo info, QString serial)
    : handle_(std::move(handle))
    , storage_(storage)
    , info_(std::move(info))
    , serial_(std::move(serial)) {}

MTPPhone::~MTPPhone() = default;

std::unique_ptr<MTPPhone> MTPPhone::connect(const USBLink& link, const USBBus& bus) {
    initialise();
    const TransferError absent(sentences::unlockOrQuit());
    LIBMTP_raw_device_t* rawList = nullptr;
    int count = 0;
    const LIBMTP_error_number_t detected = LIBMTP_Detect_Raw_Devices(&rawList, &count);
    const CBuffer<LIBMTP_raw_device_t> raws(rawList);
    if (detected != LIBMTP_ERROR_NONE || !raws)
        count = 0;
    LIBMTP_raw_device_t* match = nullptr;
    int matches = 0;
    for (int i = 0; i < count; ++i) {
        LIBMTP_raw_device_t& raw = raws.get()[i];
        if (raw.device_entry.vendor_id == link.vendor &&
            raw.device_entry.product_id == link.product) {
            match = &raw;
            ++matches;
        }
    }
    // libmtp cannot probe a device it may not open, so such a phone is not even listed.
    if (matches == 0 && accessDenied(link))
        throw AccessDenied();
    if (matches != 1)
        throw absent;
    match->device_entry.device_flags &= keptFlags;

    Device device(LIBMTP_Open_Raw_Device_Uncached(match));
    if (!device) {
        std::optional<Holder> holder = bus.holder(link);
        if (!holder && accessDenied(link))
            throw AccessDenied();
        throw InterfaceBusy(link.cameraOwner(bus).has_value(), std::move(holder));
    }
    ferrily_keep_flags(device.get(), keptFlags);
    ferrily_finish_timeout(device.get(), finishTimeoutMs);
    LIBMTP_devicestorage_t* storages = device->storage;
    if (storages == nullptr || storages->id == 0)
        throw TransferError(QCoreApplication::translate(
            "MTPPhone", "Unlock your phone to make its files available. Ferrily will retry."));

    const CBuffer<char> model(LIBMTP_Get_Modelname(device.get()));
    //: The phone's name when it does not tell one.
    const QString unnamed = QCoreApplication::translate("MTPPhone", "Android phone");
    const QString name = model && model.get()[0] != '\0' ? QString::fromUtf8(model.get()) : unnamed;
    // From the device information libmtp read while opening: no request of its own.
    const CBuffer<char> serial(LIBMTP_Get_Serialnumber(device.get()));
    const LIBMTP_devicestorage_t* chosen = chooseStorage(storages);
    std::unique_ptr<MTPPhone> phone(new MTPPhone(
        std::move(device), chosen->id, {name, chosen->FreeSpaceInBytes, chosen->MaxCapacity},
        serial ? QString::fromUtf8(serial.get()).trimmed() : QString()));
    if (serial && serial.get()[0] != '\0')
        phone->identity_ = QString::fromUtf8(serial.get()) + u'/' +
                           QString::number(chosen->id, 16).rightJustified(8, u'0');
    // A locked phone shows its storage but lists nothing in it.
    if (phone->handles(rootId).empty())
        throw TransferError(QCoreApplication::translate(
            "MTPPhone", "Unlock your phone to show internal storage. Ferrily will retry."));
    return phone;
}

std::unique_ptr<MTPPhone> MTPPhone::openPhone(const USBLink& link, bool recover,
                                              const USBBus& bus) {
    USBLink current = link;
    bool reset = false;
    for (int attempts = 0;; ++attempts) {
        const std::optional<qint32> owner = current.cameraOwner(bus);
        // Noted before a reset can take the device's registry entry away.
        const std::optional<USBIdentity> identity = bus.identity(current.registry);
        // The service's own way first: a reset interrupts what it was doing, and a desktop that
        // mounts phones as they appear takes the phone again as it comes back from one.
        if (owner && (!recover || reset || !releasedByService(current, identity, bus))) {
            // Taken again as it came back from the reset: another would only go round.
            if (reset)
                throw InterfaceBusy(true, bus.holder(current), true);
            if (!resetFromCamera(current, attempts, recover, bus))
                throw InterfaceBusy(true, bus.holder(current));
            reset = true;
            if (const std::optional<USBLink> again = findAgain(current, identity, bus))
                current = *again;
        }
        try {
            return connect(current, bus);
        } catch (const InterfaceBusy& busy) {
            if (attempts == 3 || !recover)
                throw;
            std::this_thread::sleep_for(recoveryWait);
            // A reset re-enumerates the phone, so it is looked up again.
            const std::optional<USBLink> again = findAgain(current, identity, bus);
            if (!again)
                throw;
            current = *again;
            // The service took the phone while this attempt was made: it will not let go.
            if (current.cameraOwner(bus) && !owner)
                throw;
        }
    }
}

std::vector<quint32> MTPPhone::handles(quint32 parent) {
    // Every child read (list, findFolder, connect) passes here, so each starts from an empty
    // libmtp error stack.
    LIBMTP_Clear_Errorstack(handle_.get());
    uint32_t* array = nullptr;
    const int count = LIBMTP_Get_Children(handle_.get(), storage_, parent, &array);
    const CBuffer<uint32_t> owned(array);
    if (count < 0)
        throw TransferError(QCoreApplication::translate(
            "MTPPhone",
            "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable."));
    if (count == 0 || !owned)
        return {};
    return std::vector<quint32>(owned.get(), owned.get() + count);
}

QList<Item> MTPPhone::list(quint32 parent, Job& job, const Partial& partial) {
    const std::vector<quint32> children = handles(parent);
    if (children.empty())
        return {};
    if (job.stopped())
        throw TransferError(sentences::stopped());
    QHash<quint32, Item> first;
    if (partial && parent != rootId && children.size() > firstRowsAbove) {
        const std::vector<quint32> newest(children.end() - partialEvery, children.end());
        const QList<Item> rows = listEach(newest, job, {});
        partial(rows, static_cast<int>(children.size()));
        for (const Item& row : rows)
            first.insert(row.id, row);
        if (job.stopped())
            throw TransferError(sentences::stopped());
    }
    if (std::optional<QList<Item>> items = listAtOnce(parent, children))
        return *std::move(items);
    return listEach(children, job, partial, first.isEmpty() ? nullptr : &first);
}

QList<Item> MTPPhone::listKnown(quint32 parent, Job& job, const QHash<quint32, Item>& known) {
    const std::vector<quint32> children = handles(parent);
    qsizetype unknown = 0;
    for (const quint32 handle : children)
        unknown += known.contains(handle) ? 0 : 1;
    // Many new entries cost less as one property list of the folder than one read each.
    if (unknown > partialEvery) {
        if (job.stopped())
            throw TransferError(sentences::stopped());
        if (std::optional<QList<Item>> items = listAtOnce(parent, children))
            return *std::move(items);
    }
    return listEach(children, job, {}, &known);
}

// A few requests for the whole folder, where the phone answers for a folder's children. Absent
// when it does not, or when its answer does not cover exactly these children.
std::optional<QList<Item>> MTPPhone::listAtOnce(quint32 parent,
                                                const std::vector<quint32>& children) {
    if (parent == rootId)
        return std::nullopt;
    LIBMTP_file_t* first = nullptr;
    const int count = ferrily_children(handle_.get(), parent, &first);
    std::vector<File> records;
    for (LIBMTP_file_t* file = first; file != nullptr;) {
        LIBMTP_file_t* next = file->next;
        file->next = nullptr;
        records.emplace_back(file);
        file = next;
    }
    if (count < 0 || records.size() != children.size())
        return std::nullopt;
    QHash<quint32, const LIBMTP_file_t*> byId;
    byId.reserve(count);
    for (const File& file : records)
        byId.insert(file->item_id, file.get());
    QList<Item> items;
    items.reserve(count);
    for (auto handle = children.rbegin(); handle != children.rend(); ++handle) {
        const LIBMTP_file_t* file = byId.value(*handle);
        if (file == nullptr)
            return std::nullopt;
        items.append(itemOf(*handle, *file));
    }
    return items;
}

QList<Item> MTPPhone::listEach(const std::vector<quint32>& children, Job& job,
                               const Partial& partial, const QHash<quint32, Item>* known) {
    const int total = static_cast<int>(children.size());
    double reported = Clock::current().uptime();
    bool first = true;
    QList<Item> items;
    items.reserve(total);
    for (auto handle = children.rbegin(); handle != children.rend(); ++handle) {
        if (known) {
            if (const auto found = known->constFind(*handle); found != known->cend()) {
                items.append(*found);
                continue;
            }
        }
        if (job.stopped())
            throw TransferError(sentences::stopped());
        const File file = metadata(*handle);
        if (!file)
            throw TransferError(sentences::changedOnPhone());
        items.append(itemOf(*handle, *file));
        if (partial && items.size() % partialEvery == 0) {
            // The first batch goes out at once; later ones are spaced so as not to flood the
            // main thread.
            const double now = Clock::current().uptime();
            if (first || now - reported > partialGap) {
                partial(items, total);
                reported = now;
                first = false;
            }
        }
    }
    return items;
}

quint32 MTPPhone::mkdir(const QString& name, quint32 parent) {
    // libmtp may rewrite the name it is given.
    QByteArray copy = name.toUtf8();
    const uint32_t id =
        LIBMTP_Create_Folder(handle_.get(), copy.data(), creationParent(parent), storage_);
    if (id == 0 || id == 0xFFFFFFFF)
        throw TransferError(
            QCoreApplication::translate("MTPPhone",
                                        "Can’t create %1 on the phone. Try the Download folder.")
                .arg(name));
    return id;
}

void MTPPhone::send(const QString& file, const QString& name, quint64 size, quint32 parent,
                    Job& job) {
    const File record(LIBMTP_new_file_t());
    if (!record)
        throw TransferError(
            QCoreApplication::translate("MTPPhone", "Can’t allocate file information."));
    record->filename = strdup(name.toUtf8().constData());
    record->filesize = size;
    record->storage_id = storage_;
    record->parent_id = creationParent(parent);
    record->modificationdate = static_cast<time_t>(Clock::current().now().toSecsSinceEpoch());
    record->filetype = typeOf(file);

    UniqueFd fd(::open(localBytes(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throw TransferError(
            //: %1 is a file name, %2 is "on this computer".
            QCoreApplication::translate(
                "MTPPhone", "Can’t open %1 %2. Check that it’s downloaded and readable.")
                .arg(name, words::onThisComputer()));
    const bool edited = edits();
    if (edited && size > pieceSize) {
        sendPieces(fd.get(), record.get(), name, size, job);
        return;
    }
    const int result = LIBMTP_Send_File_From_File_Descriptor(
        handle_.get(), fd.get(), record.get(), edited ? &onWholeSendProgress : &onSendProgress,
        &job);
    // Let finish whole: the file is on the phone, and the caller's next look at the job stops.
    if (edited && result == 0) {
        confirmSent(record->item_id, name, size);
        return;
    }
    if (job.stopped() || result != 0) {
        // Android deletes what it got of a send it did not finish; other phones keep it. A
        // phone that no longer answers may keep it.
        // Without an id the phone refused the object, unless it no longer answers at all.
        const bool none = record->item_id != 0 ? !mayHold(parent, record->item_id) : answers();
        if (job.stopped())
            throw TransferError(none ? sentences::stopped() : stoppedKept(name));
        if (none)
            throw TransferError(
                QCoreApplication::translate(
                    "MTPPhone", "Couldn’t send %1. Check the cable and available storage.")
                    .arg(name));
        throw SendCut(cutKept(name));
    }
    confirmSent(record->item_id, name, size);
}

// The object is made empty, so that its SendObject has no data to stop, and filled in pieces
// through the edit operations: a stop sends no further piece and needs no Cancel. SendObject is
// never left out after SendObjectInfo, which leaves an object that some phones never drop.
void MTPPhone::sendPieces(int fd, LIBMTP_file_struct* record, const QString& name, quint64 size,
                          Job& job) {
    // An empty object passes the phone's check for room, so the file's size is checked here.
    refreshStorage();
    if (size > info_.free)
        throw TransferError(
            QCoreApplication::translate("MTPPhone",
                                        "Couldn’t send %1. Check the cable and available storage.")
                .arg(name));
    record->filesize = 0;
    const int made =
        LIBMTP_Send_File_From_File_Descriptor(handle_.get(), fd, record, nullptr, nullptr);
    const quint32 id = record->item_id;
    const QString cut = cutKept(name);
    if (made != 0 || id == 0) {
        if (!answers())
            throw SendCut(cut);
        if (id != 0)
            dropEmpty(id);
        throw TransferError(
            QCoreApplication::translate("MTPPhone",
                                        "Couldn’t send %1. Check the cable and available storage.")
                .arg(name));
    }
    if (LIBMTP_BeginEditObject(handle_.get(), id) != 0) {
        if (answers())
            dropEmpty(id);
        throw SendCut(cut);
    }
    std::vector<unsigned char> piece(pieceSize);
    quint64 offset = 0;
    while (offset < size) {
        if (job.stopped()) {
            LIBMTP_EndEditObject(handle_.get(), id);
            LIBMTP_Clear_Errorstack(handle_.get());
            // The record of a send goes only to one the cable cut, so a stopped one is not kept.
            const bool gone = LIBMTP_Delete_Object(handle_.get(), id) == 0;
            throw TransferError(gone ? sentences::stopped() : stoppedKept(name));
        }
        const auto length = static_cast<unsigned int>(std::min<quint64>(pieceSize, size - offset));
        if (!readAt(fd, piece.data(), length, offset) ||
            LIBMTP_SendPartialObject(handle_.get(), id, offset, piece.data(), length) != 0) {
            // A piece cut short may have left bytes past those the phone took whole: the kept
            // object ends where the last whole piece did.
            if (answers()) {
                LIBMTP_TruncateObject(handle_.get(), id, offset);
                LIBMTP_EndEditObject(handle_.get(), id);
            }
            throw SendCut(cut);
        }
        // The phone's answer may count the piece wrong; the count is this side's, and the size
        // is asked of the phone at the end.
        offset += length;
        job.update(offset, size);
    }
    job.finishing(finishingNote());
    if (LIBMTP_EndEditObject(handle_.get(), id) != 0)
        throw SendCut(cut);
    forget(id);
    confirmSent(id, name, size);
}

// An object a send made but could not fill: deleted, so that none is left empty under the name.
void MTPPhone::dropEmpty(quint32 id) {
    LIBMTP_Clear_Errorstack(handle_.get());
    LIBMTP_Delete_Object(handle_.get(), id);
    LIBMTP_Clear_Errorstack(handle_.get());
}

void MTPPhone::confirmSent(quint32 id, const QString& name, quint64 size) {
    // Read afresh: libmtp remembers the object from its own read within the send.
    const File sent = metadata(id);
    if (!sent)
        throw TransferError(QCoreApplication::translate(
                                "MTPPhone", "Sent %1 but couldn’t confirm it. Check your phone.")
                                .arg(name));
    // The object info may hold only the low 32 bits of a size past 4 GiB; the size property
    // decides, at one more request where the two differ.
    const std::optional<Size> exact = sent->filesize == size ? std::optional<Size>() : sizeNow(id);
    if (sent->filesize != size && (!exact || exact->bytes != size))
        throw TransferError(
            QCoreApplication::translate(
                "MTPPhone",
                "The size of %1 on your phone doesn’t match. Check the file before using it.")
                .arg(name));
}

bool MTPPhone::mayHold(quint32 parent, quint32 id) {
    try {
        const std::vector<quint32> listed = handles(parent);
        return std::find(listed.begin(), listed.end(), id) != listed.end();
    } catch (const TransferError&) {
        return true;
    }
}

bool MTPPhone::edits() {
    return LIBMTP_Check_Capability(handle_.get(), LIBMTP_DEVICECAP_EditObjects) != 0 &&
           LIBMTP_Check_Capability(handle_.get(), LIBMTP_DEVICECAP_SendPartialObject) != 0;
}

// The first block says the kept bytes are this file's and not another's of the same name; the
// last one that the phone wrote all it reports, since a cut-off write leaves its end torn or
// empty. A phone writes an object front to back, so what lies between is as it was sent.
bool MTPPhone::ownPrefix(int fd, quint32 id, quint64 kept) {
    const quint64 block = std::min<quint64>(checkBlock, kept);
    std::vector<unsigned char> mine(block);
    for (const quint64 at : {quint64{0}, kept - block}) {
        if (!readAt(fd, mine.data(), block, at))
            return false;
        unsigned char* data = nullptr;
        unsigned int got = 0;
        const int result = LIBMTP_GetPartialObject(handle_.get(), id, at,
                                                   static_cast<uint32_t>(block), &data, &got);
        const CBuffer<unsigned char> theirs(data);
        if (result != 0 || !theirs || got != block ||
            std::memcmp(theirs.get(), mine.data(), block) != 0)
            return false;
    }
    return true;
}

quint64 MTPPhone::resume(const QString& file, const Item& partial, quint64 size, quint32 parent,
                         Job& job) {
    UniqueFd fd(::open(localBytes(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throw TransferError(
            //: %1 is a file name, %2 is "on this computer".
            QCoreApplication::translate(
                "MTPPhone", "Can’t open %1 %2. Check that it’s downloaded and readable.")
                .arg(partial.name, words::onThisComputer()));
    LIBMTP_Clear_Errorstack(handle_.get());
    const File now = metadata(partial.id);
    const quint64 kept = now ? now->filesize : 0;
    const int reads = ferrily_partial_reads(handle_.get());
    const bool readable = reads == 64 || (reads == 32 && kept <= below4GiB);
    if (!now || kept == 0 || kept >= size || !readable || !edits() ||
        !ownPrefix(fd.get(), partial.id, kept)) {
        LIBMTP_Clear_Errorstack(handle_.get());
        // Never two objects of one name: the partial goes before the new send. One that went
        // since it was listed leaves the name free.
        if (now)
            remove(partial);
        send(file, partial.name, size, parent, job);
        return 0;
    }

    const QString cut = cutKept(partial.name);
    if (LIBMTP_BeginEditObject(handle_.get(), partial.id) != 0)
        throw SendCut(cut);
    // Nothing past the checked bytes stays, whatever the phone had beyond its reported size.
    if (LIBMTP_TruncateObject(handle_.get(), partial.id, kept) != 0) {
        LIBMTP_EndEditObject(handle_.get(), partial.id);
        throw SendCut(cut);
    }
    std::vector<unsigned char> piece(pieceSize);
    quint64 offset = kept;
    job.update(offset, size);
    while (offset < size) {
        if (job.stopped()) {
            LIBMTP_EndEditObject(handle_.get(), partial.id);
            throw TransferError(stoppedKept(partial.name));
        }
        const auto length = static_cast<unsigned int>(std::min<quint64>(pieceSize, size - offset));
        if (!readAt(fd.get(), piece.data(), length, offset) ||
            LIBMTP_SendPartialObject(handle_.get(), partial.id, offset, piece.data(), length) !=
                0) {
            LIBMTP_EndEditObject(handle_.get(), partial.id);
            throw SendCut(cut);
        }
        offset += length;
        job.update(offset, size);
    }
    if (LIBMTP_EndEditObject(handle_.get(), partial.id) != 0)
        throw SendCut(cut);
    forget(partial.id);
    confirmSent(partial.id, partial.name, size);
    return kept;
}

namespace {

// What a receive and its continuation say alike.
QString unwritableFolder() {
    //: %1 is "on this computer".
    return QCoreApplication::translate("MTPPhone", "Choose a folder %1 that you can write to.")
        .arg(words::onThisComputer());
}

TransferError copyFailed(const QString& name) {
    //: %1 is a file name, %2 is "on this computer".
    return TransferError(QCoreApplication::translate(
                             "MTPPhone", "Couldn’t copy %1. Check your USB cable and the space %2.")
                             .arg(name, words::onThisComputer()));
}

} // namespace

void MTPPhone::receive(const Item& item, const QString& file, Job& job) {
    receive(item, file, job, {});
}

void MTPPhone::receive(const Item& item, const QString& file, Job& job, const Received& received) {
    UniqueFd fd(::open(QFile::encodeName(file).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw TransferError(unwritableFolder());
    const TransferError failed = copyFailed(item.name);
    // The class Cancel that stops a whole-object read kills some phones' MTP service until a
    // replug; read in pieces where the phone allows, and a stop just asks for no more.
    if (readsFrom(item)) {
        receivePieces(item, fd.get(), 0, job, failed, received);
        if (!fd.close())
            throw failed;
        return;
    }
    sized_.reset();
    // Stopping before the first packet would leave libmtp waiting (see Get).
    if (job.stopped())
        throw TransferError(sentences::stopped());
    Get get{job};
    Sink sink{fd.get(), received, false, {}};
    const int result =
        LIBMTP_Get_File_To_Handler(handle_.get(), item.id, &onBlock, &sink, &onGetProgress, &get);
    if (job.stopped())
        throw TransferError(sentences::stopped());
    if (result != 0)
        throw failed;
    // A close that fails may have lost written data.
    if (!fd.close())
        throw failed;
}

std::optional<MTPPhone::Size> MTPPhone::sizeNow(quint32 id) {
    uint64_t bytes = 0;
    const int from = ferrily_size(handle_.get(), id, &bytes);
    if (from < 0)
        return std::nullopt;
    return Size{bytes, from == 1};
}

quint64 MTPPhone::sizeOf(const Item& item) {
    sized_.reset();
    if (item.folder)
        return item.size;
    LIBMTP_Clear_Errorstack(handle_.get());
    const std::optional<Size> now = sizeNow(item.id);
    if (!now)
        throw copyFailed(item.name);
    sized_.emplace(item.id, *now);
    return now->bytes;
}

bool MTPPhone::readsFrom(const Item& item) const {
    const int partial = ferrily_partial_reads(handle_.get());
    return partial == 64 || (partial == 32 && item.size <= below4GiB);
}

void MTPPhone::receiveFrom(const Item& item, int file, quint64 offset, Job& job,
                           const Received& received) {
    const TransferError failed = copyFailed(item.name);
    struct stat status {};
    if (!readsFrom(item) || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<quint64>(status.st_size) != offset ||
        ::lseek(file, static_cast<off_t>(offset), SEEK_SET) < 0)
        throw failed;
    receivePieces(item, file, offset, job, failed, received);
}

namespace {

// A read past the expected end, where nothing may come.
uint16_t onNothing(void*, void*, uint32_t length, unsigned char*, uint32_t* taken) {
    *taken = length;
    return LIBMTP_HANDLER_RETURN_OK;
}

} // namespace

void MTPPhone::receivePieces(const Item& item, int fd, quint64 offset, Job& job,
                             const TransferError& failed, const Received& received) {
    // The phone's size now, whatever the listing said (sizeOf's answer when it just asked): no
    // piece asks past it, which some phones do not survive. The object info is asked where the
    // copy reaches it, so an object that grew is read to its new end, at two requests for the
    // whole copy instead of one for each piece.
    std::optional<Size> known =
        sized_ && sized_->first == item.id ? std::optional<Size>(sized_->second) : sizeNow(item.id);
    sized_.reset();
    if (!known)
        throw failed;
    const Size size = *known;
    quint64 end = size.bytes;
    for (;;) {
        if (job.stopped())
            throw TransferError(sentences::stopped());
        if (offset >= end) {
            // The object info again, which a responder reads afresh where its size property may
            // be the one it noted when the object was made. Low 32 bits there read as no growth.
            const File file = metadata(item.id);
            if (!file)
                throw failed;
            if (file->filesize > offset) {
                end = file->filesize;
            } else if (size.sure) {
                return;
            } else {
                // Only the object info's size, which may be the low 32 bits of a larger one: the
                // copy ends where a read past it finds nothing.
                quint32 more = 0;
                if (ferrily_get_piece(handle_.get(), item.id, offset, 1, &onNothing, nullptr,
                                      &more) != 0 ||
                    more != 0)
                    throw failed;
                return;
            }
        }
        Sink sink{fd, received, false, {}};
        quint32 got = 0;
        auto want = static_cast<quint32>(std::min<quint64>(pieceSize, end - offset));
        // Some Samsungs never answer a read of an object's last bytes whose reply ends exactly on
        // a USB packet: such a piece stops a byte short, and the next takes that byte.
        if (offset + want == end && want > 1 && (want + containerHeader) % usbPacket == 0)
            --want;
        const int result =
            ferrily_get_piece(handle_.get(), item.id, offset, want, &onPiece, &sink, &got);
        if (sink.thrown)
            std::rethrow_exception(sink.thrown);
        if (result != 0 || sink.writeFailed)
            throw failed;
        // Nothing where the phone said there was more: it shrank, and what is here is all.
        if (got == 0)
            return;
        offset += got;
        if (job.update(offset, std::max(item.size, offset)) != 0)
            throw TransferError(sentences::stopped());
    }
}

void MTPPhone::rename(const Item& item, const QString& name) {
    LIBMTP_Clear_Errorstack(handle_.get());
    const QByteArray wanted = name.toUtf8();
    int result = -1;
    if (item.folder) {
        const mtp::Folder folder(LIBMTP_new_folder_t());
        if (folder) {
            folder->folder_id = item.id;
            folder->storage_id = storage_;
            folder->name = strdup(item.name.toUtf8().constData());
            result = LIBMTP_Set_Folder_Name(handle_.get(), folder.get(), wanted.constData());
        }
    } else {
        // The phone's own record, so the name is asked of the object's real format.
        const File file(LIBMTP_Get_Filemetadata(handle_.get(), item.id));
        if (file)
            result = LIBMTP_Set_File_Name(handle_.get(), file.get(), wanted.constData());
    }
    if (result == 0)
        return;
    if (!answers())
        throw TransferError(QCoreApplication::translate(
                                "MTPPhone", "The phone disconnected before “%1” was renamed.")
                                .arg(item.name));
    throw Refusal(
        QCoreApplication::translate(
            "MTPPhone",
            "Your phone refused to rename “%1”. Try another name, or rename it on the phone.")
            .arg(item.name));
}

void MTPPhone::remove(const Item& item) {
    LIBMTP_Clear_Errorstack(handle_.get());
    if (LIBMTP_Delete_Object(handle_.get(), item.id) == 0)
        return;
    if (!answers())
        throw TransferError(QCoreApplication::translate(
                                "MTPPhone", "The phone disconnected while “%1” was being deleted.")
                                .arg(item.name));
    throw TransferError(
        QCoreApplication::translate("MTPPhone", "Your phone refused to delete “%1”.")
            .arg(item.name));
}

bool MTPPhone::answers() {
    try {
        handles(rootId);
        return true;
    } catch (const TransferError&) {
        return false;
    }
}

std::optional<quint32> MTPPhone::findFolder(const QString& name, quint32 parent,
                                            QSet<quint32>& checked, Job& job) {
    const std::vector<quint32> children = handles(parent);
    const QSet<quint32> present(children.begin(), children.end());
    checked.intersect(present);
    int budget = findBudget;
    for (auto handle = children.rbegin(); handle != children.rend(); ++handle) {
        if (checked.contains(*handle))
            continue;
        if (budget == 0)
            return std::nullopt;
        --budget;
        if (job.stopped())
            throw TransferError(sentences::stopped());
        const File file = metadata(*handle);
        if (!file)
            continue;
        if (file->filetype == LIBMTP_FILETYPE_FOLDER && file->filename != nullptr &&
            QString::fromUtf8(file->filename).compare(name, Qt::CaseInsensitive) == 0)
            return *handle;
        checked.insert(*handle);
    }
    return std::nullopt;
}

std::optional<QByteArray> MTPPhone::head(quint32 id) {
    unsigned char* data = nullptr;
    unsigned int got = 0;
    const int result = LIBMTP_GetPartialObject(handle_.get(), id, 0, requestSize, &data, &got);
    const CBuffer<unsigned char> owned(data);
    if (result != 0 || !owned || got != requestSize)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(owned.get()), requestSize);
}

bool MTPPhone::confirm(const Item& item, const QString& key) {
    static const QRegularExpression keyForm(QStringLiteral("^[0-9a-f]{32}$"));
    if (!keyForm.match(key).hasMatch() || item.folder ||
        item.size != static_cast<quint64>(requestSize) ||
        item.name != QStringLiteral("DR4_") + key + QStringLiteral(".txt"))
        return false;
    const QByteArray done = QByteArrayLiteral("DONE ") + key.toLatin1();
    const std::optional<QByteArray> before = head(item.id);
    if (!before)
        return false;
    if (*before == done)
        return true;
    if (*before != pendingMarker + ' ' + key.toLatin1())
        return false;
    if (LIBMTP_BeginEditObject(handle_.get(), item.id) != 0)
        return false;
    std::array<unsigned char, 4> marker{'D', 'O', 'N', 'E'};
    const int sent =
        LIBMTP_SendPartialObject(handle_.get(), item.id, 0, marker.data(), marker.size());
    const int ended = LIBMTP_EndEditObject(handle_.get(), item.id);
    if (sent != 0 || ended != 0)
        return false;
    return head(item.id) == done;
}

void MTPPhone::refreshStorage() {
    if (LIBMTP_Get_Storage(handle_.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0)
        return;
    for (LIBMTP_devicestorage_t* s = handle_->storage; s != nullptr; s = s->next) {
        if (s->id == storage_) {
            info_.free = s->FreeSpaceInBytes;
            info_.capacity = s->MaxCapacity;
            return;
        }
    }
}

// One request per object, and a second only for a file over 4 GiB; always the phone's current
// state, never a remembered one.
MTPPhone::File MTPPhone::metadata(quint32 id) {
    return File(ferrily_object(handle_.get(), id));
}

void MTPPhone::forget(quint32 id) {
    ferrily_forget(handle_.get(), id);
}

std::optional<std::pair<quint32, Item>> MTPPhone::object(quint32 id) {
    const File file = metadata(id);
    if (!file)
        return std::nullopt;
    // An object of another storage is in none of this session's folders.
    const quint32 parent = file->storage_id != storage_ ? 0
                           : file->parent_id == 0       ? rootId
                                                        : file->parent_id;
    return std::pair{parent, itemOf(id, *file)};
}

const LIBMTP_devicestorage_t* MTPPhone::chooseStorage(const LIBMTP_devicestorage_t* storages) {
    for (const LIBMTP_devicestorage_t* s = storages; s != nullptr; s = s->next) {
        if (s->id == preferredStorage)
            return s;
    }
    return storages;
}

int MTPPhone::fileType(const QString& file) {
    return typeOf(file);
}

int MTPPhone::onProgress(std::uint64_t sent, std::uint64_t total, const void* data) {
    if (data == nullptr)
        return 0;
    auto* job = static_cast<Job*>(const_cast<void*>(data));
    return job->update(sent, total);
}

} // namespace ferrily
