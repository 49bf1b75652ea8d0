#pragma once

#include "phone/interface_busy.h"
#include "phone/phone.h"
#include "phone/transfer_error.h"
#include "phone/usb_bus.h"
#include "phone/usb_link.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct LIBMTP_mtpdevice_struct;
struct LIBMTP_devicestorage_struct;
struct LIBMTP_file_struct;

namespace ferrily {

// The open MTP session with one phone, on one of its storages. Lane only, like every phone call.
class MTPPhone final : public Phone {
public:
    using InterfaceBusy = ferrily::InterfaceBusy;

    ~MTPPhone() override;
    MTPPhone(const MTPPhone&) = delete;
    MTPPhone& operator=(const MTPPhone&) = delete;

    // Opens the one phone matching the link's ids. Throws TransferError or InterfaceBusy.
    static std::unique_ptr<MTPPhone> connect(const USBLink& link,
                                             const USBBus& bus = USBBus::current());
    // connect, recovering from a camera service by resetting the device when recover is on.
    static std::unique_ptr<MTPPhone> openPhone(const USBLink& link, bool recover,
                                               const USBBus& bus = USBBus::current());

    DeviceInfo info() const override { return info_; }
    QString identity() const override { return identity_; }
    QList<Item> list(quint32 parent, Job& job, const Partial& partial) override;
    QList<Item> listKnown(quint32 parent, Job& job, const QHash<quint32, Item>& known) override;
    quint32 mkdir(const QString& name, quint32 parent) override;
    void send(const QString& file, const QString& name, quint64 size, quint32 parent,
              Job& job) override;
    // With Android's edit operations, after reading back the first and the last block of what
    // the phone kept.
    quint64 resume(const QString& file, const Item& partial, quint64 size, quint32 parent,
                   Job& job) override;
    QString serial() const override { return serial_; }
    // The 64-bit size property where the phone offers it, kept for the item's next receive.
    quint64 sizeOf(const Item& item) override;
    void receive(const Item& item, const QString& file, Job& job) override;
    void receive(const Item& item, const QString& file, Job& job,
                 const Received& received) override;
    bool readsFrom(const Item& item) const override;
    void receiveFrom(const Item& item, int file, quint64 offset, Job& job,
                     const Received& received) override;
    void rename(const Item& item, const QString& name) override;
    void remove(const Item& item) override;

    // At most 48 metadata reads a call.
    std::optional<quint32> findFolder(const QString& name, quint32 parent, QSet<quint32>& checked,
                                      Job& job) override;
    bool confirm(const Item& item, const QString& key) override;
    void refreshStorage() override;
    void forget(quint32 id) override;
    // GetThumb (mtp_thumbnail.cpp).
    std::optional<QByteArray> thumbnail(quint32 id) override;
    // Where the phone's DeviceInfo lists ObjectAdded and ObjectRemoved.
    bool tellsChanges() const override;
    // Read from the interrupt pipe: nothing is left pending between calls.
    QList<PhoneEvent> events(int waitMs) override;
    // One GetObjectInfo.
    std::optional<std::pair<quint32, Item>> object(quint32 id) override;

    quint32 storage() const { return storage_; }

    // The object handles below parent, in the phone's order. Throws TransferError.
    std::vector<quint32> handles(quint32 parent);

    // The storage a session addresses: 0x00010001 when the phone lists it, else the first.
    static const LIBMTP_devicestorage_struct*
    chooseStorage(const LIBMTP_devicestorage_struct* storages);

    // The libmtp file type a file gets on the phone, from its lowercased extension.
    static int fileType(const QString& file);

    // libmtp's progress callback; data is the transfer's Job, not owned.
    static int onProgress(std::uint64_t sent, std::uint64_t total, const void* data);

    // The pending marker a confirmation request carries before it is answered.
    static inline const QByteArray pendingMarker = QByteArrayLiteral("WAIT");

private:
    struct Release {
        void operator()(LIBMTP_mtpdevice_struct* device) const;
    };
    using Device = std::unique_ptr<LIBMTP_mtpdevice_struct, Release>;

    struct FileFree {
        void operator()(LIBMTP_file_struct* file) const;
    };
    using File = std::unique_ptr<LIBMTP_file_struct, FileFree>;

    MTPPhone(Device handle, quint32 storage, DeviceInfo info, QString serial);

    File metadata(quint32 id);
    std::optional<QList<Item>> listAtOnce(quint32 parent, const std::vector<quint32>& children);
    // One read per entry, but for those in known, which are taken as they are.
    QList<Item> listEach(const std::vector<quint32>& children, Job& job, const Partial& partial,
                         const QHash<quint32, Item>* known = nullptr);
    std::optional<QByteArray> head(quint32 id);
    // Reads the object in pieces from offset on into fd. Throws TransferError: failed, or the
    // stop sentence.
    void receivePieces(const Item& item, int fd, quint64 offset, Job& job,
                       const TransferError& failed, const Received& received);
    // After a refused change: whether the phone still answers at all.
    bool answers();
    // After a send that did not finish: false only when the phone lists parent without id.
    bool mayHold(quint32 parent, quint32 id);
    // SendPartialObject, TruncateObject, BeginEditObject and EndEditObject are all offered.
    bool edits();
    // Whether the first and the last block of the phone's kept bytes are those of fd.
    bool ownPrefix(int fd, quint32 id, quint64 kept);
    // Sends a file larger than a piece through the edit operations, piece by piece.
    void sendPieces(int fd, LIBMTP_file_struct* record, const QString& name, quint64 size,
                    Job& job);
    void dropEmpty(quint32 id);
    // The object a send made holds size bytes; throws the design's sentences otherwise.
    void confirmSent(quint32 id, const QString& name, quint64 size);

    // An object's size for a copy; sure when it is the 64-bit property's, not the object info's.
    struct Size {
        quint64 bytes = 0;
        bool sure = false;
    };
    std::optional<Size> sizeNow(quint32 id);

    Device handle_;
    quint32 storage_;
    DeviceInfo info_;
    QString serial_;
    QString identity_;
    // The size sizeOf read, for the receive of that object that follows.
    std::optional<std::pair<quint32, Size>> sized_;
    // Whether the phone tells changes, once asked.
    mutable std::optional<bool> tells_;
};

} // namespace ferrily
