#pragma once

#include "model/model.h"
#include "model/panels.h"
#include "model/settings.h"
#include "phone/lane.h"
#include "phone/usb_bus.h"
#include "tests/support/test_phone.h"
#include "tests/support/test_support.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrily::test {

// A bus whose attached devices the test sets; read from the lane.
class FakeBus final : public USBBus {
public:
    QList<USBLink> detect() const override;
    std::optional<qint32> cameraOwner(const USBLink& link) const override;
    std::optional<QList<USBInterface>> interfaces(quint64 registry) const override;

    void attach(const QList<USBLink>& links);
    // The camera service holds the devices with these registry ids.
    void holdByCamera(quint64 registry, std::optional<qint32> owner);

private:
    mutable std::mutex lock_;
    QList<USBLink> links_;
    QHash<quint64, qint32> owners_;
};

// Open panels answered by the test, in order; each question is noted.
class AnsweringPanels final : public Panels {
public:
    struct Question {
        QString prompt;
        QString start;
    };

    std::optional<QString> chooseFolder(const QString& prompt, const QString& start) override;
    QStringList chooseFiles(const QString& prompt) override;

    // Answers still to give: a folder (or absent for cancel) or a list of files.
    std::deque<std::optional<QString>> folders;
    std::deque<QStringList> files;
    // Runs while the panel is open, before it answers.
    std::function<void()> whileOpen;
    QList<Question> asked;
};

// Holds the lane until released, so that work queues up behind it.
class Gate {
public:
    void close(Lane& lane);
    void open();

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool open_ = true;
};

// A model on a fake bus whose phone is a TestPhone, with temporary settings and folders.
class ModelTest : public ::testing::Test {
protected:
    ModelTest();
    ~ModelTest() override;

    // Plugs the phone in and waits until it is open and its Download folder is shown.
    void plugIn();
    // Takes the phone off the bus and lets the model notice.
    void unplug();
    // A folder below the test's temporary folder, created.
    QString folder(const QString& name) const;

    Model& model() { return *model_; }
    Lane& lane() { return model_->lane(); }
    // Runs the lane and the main loop until both are quiet.
    virtual void settle() { test::settle(model_->lane()); }

    // Every value the progress line took, in order, without repeats.
    QStringList transfers;

    QTemporaryDir dir;
    Settings settings;
    FakeBus bus;
    // The phone that the next plug-in opens; built before plugIn().
    std::unique_ptr<TestPhone> next = std::make_unique<TestPhone>();
    // The opened phone; the test reads it only while the lane is quiet.
    TestPhone* phone = nullptr;
    AnsweringPanels* panels = nullptr;
    Gate gate;

private:
    std::unique_ptr<Model> model_;
    std::atomic<bool> phoneGone_ = false;
};

} // namespace ferrily::test
