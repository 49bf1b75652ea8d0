#pragma once

#include "model/model.h"
#include "model/settings.h"
#include "model/sound_output.h"
#include "phone/phone.h"
#include "phone/usb_bus.h"
#include "tests/support/test_support.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrily::test {

// A bus whose attached devices the test sets.
class FakeBus final : public UsbBus {
public:
    QList<USBLink> detect() const override;
    std::optional<qint32> cameraOwner(const USBLink& link) const override;
    std::optional<QList<UsbInterface>> interfaces(quint64 registry) const override;

    void attach(const QList<USBLink>& links);
    // The camera service holds the devices with these registry ids.
    void holdByCamera(quint64 registry, std::optional<qint32> owner);

private:
    mutable std::mutex lock_;
    QList<USBLink> links_;
    QHash<quint64, qint32> owners_;
};

// A phone held in memory: folders by id, with failures and pauses the test arranges.
class FakePhone final : public Phone {
public:
    explicit FakePhone(DeviceInfo info = {QStringLiteral("Pixel 8"), 1000, 5000});
    ~FakePhone() override;

    // Set when the phone is released.
    std::atomic<bool>* gone = nullptr;

    // Adds an entry under parent and returns it; ids are given in order from 100.
    Item add(quint32 parent, const QString& name, bool folder, quint64 size = 0,
             std::optional<QDateTime> modified = std::nullopt);

    DeviceInfo info() const override { return info_; }
    QList<Item> list(quint32 parent, Job& job, const Partial& partial) override;
    quint32 mkdir(const QString& name, quint32 parent) override;
    void send(const QString& file, const QString& name, quint64 size, quint32 parent,
              Job& job) override;
    void receive(const Item& item, const QString& file, Job& job) override;
    // In memory; a folder that still holds anything is refused, as strict phones do.
    void rename(const Item& item, const QString& name) override;
    void remove(const Item& item) override;
    // Looks the folder up in one full listing, with no search budget.
    std::optional<quint32> findFolder(const QString& name, quint32 parent, QSet<quint32>&,
                                      Job& job) override {
        for (const Item& item : list(parent, job, {})) {
            if (item.folder && item.name == name)
                return item.id;
        }
        return std::nullopt;
    }
    // Not needed by these tests' phone.
    bool confirm(const Item&, const QString&) override { return false; }
    void refreshStorage() override {}
    void forget(quint32) override {}

    // Listing this folder fails with the sentence.
    void failList(quint32 parent, const QString& sentence);
    // Listing this folder reports the first entries as a partial batch, then waits until released.
    void holdList(quint32 parent, int partialCount);
    void release();
    // Waits until a held listing has started.
    bool waitHeld();

    QList<quint32> listed() const;
    QStringList made() const;

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    DeviceInfo info_;
    QHash<quint32, QList<Item>> children_;
    QHash<quint32, QString> failures_;
    std::optional<quint32> held_;
    int partialCount_ = 0;
    bool holding_ = false;
    bool released_ = false;
    quint32 nextId_ = 100;
    QList<quint32> listed_;
    QStringList made_;
};

// What the opener did and what it answers next. Thread-safe: it runs on the lane.
class FakeOpener {
public:
    struct Call {
        USBLink link;
        bool recover = false;
    };
    // One answer: a phone, or an error to throw.
    using Answer = std::function<std::unique_ptr<Phone>()>;

    // Every later opening answers this way until told otherwise.
    void answer(Answer answer);
    // The next openings give these phones (then fresh empty ones).
    static Answer phone(std::function<std::unique_ptr<FakePhone>()> make);
    static Answer busy(bool camera);
    static Answer fails(const QString& sentence);
    // Blocks each opening until released.
    void hold();
    void release();

    Model::Opener opener();
    QList<Call> calls() const;

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    Answer answer_;
    bool holding_ = false;
    QList<Call> calls_;
};

// Sounds that note what happened to them.
class FakeOutput final : public SoundOutput {
public:
    struct Event {
        QString sound;
        QString what;
        friend bool operator==(const Event&, const Event&) = default;
    };

    std::shared_ptr<Sound> load(const QString& file) override;
    std::shared_ptr<Sound> system(const QString& name) override;

    QList<Event> events;
    QStringList loaded;
};

// A model on a fake bus and opener, with settings in a temporary file.
struct Rig {
    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Attaches one advertised phone and connects it, with a fresh FakePhone made by setUp.
    FakePhone* connect(std::function<void(FakePhone&)> setUp = {});

    QTemporaryDir dir;
    Settings settings;
    FakeBus bus;
    FakeOpener opener;
    std::function<void()> plugged;
    int listeners = 0;
    std::unique_ptr<Model> model;
};

inline const USBLink pixel{11, 0x4EE1, 0x18D1, true};

} // namespace ferrily::test
