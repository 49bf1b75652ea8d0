#include "tests/model/fakes.h"

#include "phone/interface_busy.h"
#include "phone/job.h"
#include "phone/transfer_error.h"

namespace ferrily::test {

QList<USBLink> FakeBus::detect() const {
    std::lock_guard guard(lock_);
    return links_;
}

std::optional<qint32> FakeBus::cameraOwner(const USBLink& link) const {
    std::lock_guard guard(lock_);
    if (owners_.contains(link.registry))
        return owners_.value(link.registry);
    return std::nullopt;
}

std::optional<QList<UsbInterface>> FakeBus::interfaces(quint64) const {
    return std::nullopt;
}

void FakeBus::attach(const QList<USBLink>& links) {
    std::lock_guard guard(lock_);
    links_ = links;
}

void FakeBus::holdByCamera(quint64 registry, std::optional<qint32> owner) {
    std::lock_guard guard(lock_);
    if (owner)
        owners_.insert(registry, *owner);
    else
        owners_.remove(registry);
}

FakePhone::FakePhone(DeviceInfo info)
    : info_(std::move(info)) {}

FakePhone::~FakePhone() {
    if (gone != nullptr)
        *gone = true;
}

Item FakePhone::add(quint32 parent, const QString& name, bool folder, quint64 size,
                    std::optional<QDateTime> modified) {
    std::lock_guard guard(lock_);
    const Item item{nextId_++, name, folder, size, std::move(modified)};
    children_[parent].append(item);
    return item;
}

QList<Item> FakePhone::list(quint32 parent, Job& job, const Partial& partial) {
    std::unique_lock guard(lock_);
    listed_.append(parent);
    if (failures_.contains(parent))
        throw TransferError(failures_.value(parent));
    const QList<Item> items = children_.value(parent);
    if (held_ == parent) {
        if (partial) {
            const QList<Item> first = items.mid(0, partialCount_);
            guard.unlock();
            partial(first, int(items.size()));
            guard.lock();
        }
        holding_ = true;
        wake_.notify_all();
        wake_.wait(guard, [this] { return released_; });
        holding_ = false;
        if (job.stopped())
            throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
    }
    return items;
}

quint32 FakePhone::mkdir(const QString& name, quint32 parent) {
    std::lock_guard guard(lock_);
    const Item item{nextId_++, name, true, 0, std::nullopt};
    children_[parent].append(item);
    made_.append(name);
    return item.id;
}

void FakePhone::send(const QString&, const QString& name, quint64, quint32, Job&) {
    throw TransferError(QStringLiteral("Couldn’t send ") + name + QStringLiteral("."));
}

void FakePhone::receive(const Item& item, const QString&, Job&) {
    throw TransferError(QStringLiteral("Couldn’t copy ") + item.name + QStringLiteral("."));
}

void FakePhone::rename(const Item& item, const QString& name) {
    std::lock_guard guard(lock_);
    for (QList<Item>& items : children_) {
        for (Item& entry : items) {
            if (entry.id == item.id) {
                entry.name = name;
                return;
            }
        }
    }
    throw TransferError(QStringLiteral("Your phone refused to rename “") + item.name +
                        QStringLiteral("”."));
}

void FakePhone::remove(const Item& item) {
    std::lock_guard guard(lock_);
    if (!children_.value(item.id).isEmpty())
        throw TransferError(QStringLiteral("Your phone refused to delete “") + item.name +
                            QStringLiteral("”."));
    for (QList<Item>& items : children_) {
        if (items.removeIf([&](const Item& entry) { return entry.id == item.id; }) > 0)
            return;
    }
    throw TransferError(QStringLiteral("Your phone refused to delete “") + item.name +
                        QStringLiteral("”."));
}

void FakePhone::failList(quint32 parent, const QString& sentence) {
    std::lock_guard guard(lock_);
    failures_.insert(parent, sentence);
}

void FakePhone::holdList(quint32 parent, int partialCount) {
    std::lock_guard guard(lock_);
    held_ = parent;
    partialCount_ = partialCount;
    released_ = false;
}

void FakePhone::release() {
    std::lock_guard guard(lock_);
    released_ = true;
    held_.reset();
    wake_.notify_all();
}

bool FakePhone::waitHeld() {
    std::unique_lock guard(lock_);
    return wake_.wait_for(guard, std::chrono::seconds(5), [this] { return holding_; });
}

QList<quint32> FakePhone::listed() const {
    std::lock_guard guard(lock_);
    return listed_;
}

QStringList FakePhone::made() const {
    std::lock_guard guard(lock_);
    return made_;
}

void FakeOpener::answer(Answer answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
}

FakeOpener::Answer FakeOpener::phone(std::function<std::unique_ptr<FakePhone>()> make) {
    return [make = std::move(make)]() -> std::unique_ptr<Phone> { return make(); };
}

FakeOpener::Answer FakeOpener::busy(bool camera) {
    return [camera]() -> std::unique_ptr<Phone> { throw InterfaceBusy(camera); };
}

FakeOpener::Answer FakeOpener::fails(const QString& sentence) {
    return [sentence]() -> std::unique_ptr<Phone> { throw TransferError(sentence); };
}

void FakeOpener::hold() {
    std::lock_guard guard(lock_);
    holding_ = true;
}

void FakeOpener::release() {
    std::lock_guard guard(lock_);
    holding_ = false;
    wake_.notify_all();
}

Model::Opener FakeOpener::opener() {
    return [this](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
        Answer answer;
        {
            std::unique_lock guard(lock_);
            calls_.append({link, recover});
            answer = answer_;
            wake_.wait(guard, [this] { return !holding_; });
        }
        if (!answer)
            return std::make_unique<FakePhone>();
        return answer();
    };
}

QList<FakeOpener::Call> FakeOpener::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

namespace {

class FakeSound final : public Sound {
public:
    FakeSound(FakeOutput& output, QString name)
        : output_(output)
        , name_(std::move(name)) {}
    void stop() override { output_.events.append({name_, QStringLiteral("stop")}); }
    void rewind() override { output_.events.append({name_, QStringLiteral("rewind")}); }
    void play() override { output_.events.append({name_, QStringLiteral("play")}); }

private:
    FakeOutput& output_;
    QString name_;
};

} // namespace

std::shared_ptr<Sound> FakeOutput::load(const QString& file) {
    loaded.append(file);
    return std::make_shared<FakeSound>(*this, file.section(QLatin1Char('/'), -1));
}

std::shared_ptr<Sound> FakeOutput::system(const QString& name) {
    return std::make_shared<FakeSound>(*this, name);
}

Rig::Rig()
    : settings(dir.filePath(QStringLiteral("settings.ini"))) {
    model = std::make_unique<Model>(
        settings, bus, opener.opener(), [this](std::function<void()> changed) {
            plugged = std::move(changed);
            ++listeners;
            // The token's end means the listener is gone.
            return std::shared_ptr<void>(nullptr, [this](void*) { plugged = nullptr; });
        });
}

Rig::~Rig() {
    opener.release();
    model.reset();
}

FakePhone* Rig::connect(std::function<void(FakePhone&)> setUp) {
    auto phone = std::make_unique<FakePhone>();
    if (setUp)
        setUp(*phone);
    FakePhone* raw = phone.get();
    auto shared = std::make_shared<std::unique_ptr<FakePhone>>(std::move(phone));
    opener.answer(FakeOpener::phone([shared] {
        return shared->get() != nullptr ? std::move(*shared) : std::make_unique<FakePhone>();
    }));
    bus.attach({pixel});
    model->poll();
    settle(model->lane());
    return raw;
}

} // namespace ferrily::test
