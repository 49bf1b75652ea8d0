#pragma once

#include "model/model.h"
#include "model/settings.h"
#include "model/sound_output.h"
#include "phone/phone.h"
#include "tests/support/model_fixture.h"
#include "tests/support/test_phone.h"
#include "tests/support/test_support.h"

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrily::test {

// The phone these tests open unless told otherwise.
std::unique_ptr<TestPhone> pixel8();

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
    static Answer phone(std::function<std::unique_ptr<TestPhone>()> make);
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

    // Attaches one advertised phone and connects it, with a fresh pixel8() made by setUp.
    TestPhone* connect(std::function<void(TestPhone&)> setUp = {});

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
