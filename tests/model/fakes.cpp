/*
 * Scripts phone openings and sounds for model tests and wires them into a ready model. The test
 * stores an answer, and the opener given to the model notes each call, waits while held, then runs
 * that answer to return a phone or throw. Sounds append what happens to them to one shared event
 * list. The opener's lock guards its state, because tests change it while openings run on the
 * lane.
 */
#include "tests/model/fakes.h"

#include "phone/interface_busy.h"
#include "phone/job.h"
#include "phone/transfer_error.h"

namespace ferrily::test {

std::unique_ptr<TestPhone> pixel8() {
    return std::make_unique<TestPhone>(DeviceInfo{QStringLiteral("Pixel 8"), 1000, 5000}, 100);
}

void FakeOpener::answer(Answer answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
}

FakeOpener::Answer FakeOpener::phone(std::function<std::unique_ptr<TestPhone>()> make) {
    return [make = std::move(make)]() -> std::unique_ptr<Phone> { return make(); };
}

FakeOpener::Answer FakeOpener::busy(bool camera) {
    // The return type is spelled out because a body that only throws would deduce void and not
    // convert to Answer.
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
            // Copied before the wait, so an answer set during a hold applies to the next opening,
            // not this one. The call is already noted, so a test can see it while it is held.
            answer = answer_;
            wake_.wait(guard, [this] { return !holding_; });
        }
        if (!answer)
            return pixel8();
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
    // Events carry just the file name, so "/a/b/ping.wav" is noted as "ping.wav"; loaded keeps the
    // full path.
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
    // An opening still held would otherwise go on waiting while the model is torn down.
    opener.release();
    model.reset();
}

TestPhone* Rig::connect(std::function<void(TestPhone&)> setUp) {
    auto phone = pixel8();
    if (setUp)
        setUp(*phone);
    TestPhone* raw = phone.get();
    // An Answer must be copyable and a unique_ptr is not. The copies share this holder, so the
    // first opening empties it and later ones get a fresh phone.
    auto shared = std::make_shared<std::unique_ptr<TestPhone>>(std::move(phone));
    opener.answer(FakeOpener::phone(
        [shared] { return shared->get() != nullptr ? std::move(*shared) : pixel8(); }));
    bus.attach({pixel});
    model->connection().poll();
    settle(model->lane());
    return raw;
}

} // namespace ferrily::test
