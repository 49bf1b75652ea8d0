/*
 * Builds a Model that talks to a settable bus and a scripted phone, and answers its folder and
 * file panels from queues. A test fills `next`, `folders` or `files` first and then calls
 * plugIn(), which attaches a link, polls the connection, settles the lane and checks that the
 * phone opened. Gate parks the lane on a condition variable so that later jobs queue up. The
 * fixture's destructor lifts whatever may block the lane before it destroys the model.
 */
#include "tests/support/model_fixture.h"

#include "transfer/sleep_guard.h"

#include <QDir>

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

std::optional<QList<USBInterface>> FakeBus::interfaces(quint64) const {
    return std::nullopt;
}

void FakeBus::attach(const QList<USBLink>& links) {
    std::lock_guard guard(lock_);
    links_ = links;
}

void FakeBus::holdByCamera(quint64 registry, std::optional<qint32> owner) {
    std::lock_guard guard(lock_);
    // An absent owner erases the entry, so cameraOwner() reports nobody for that id again.
    if (owner)
        owners_.insert(registry, *owner);
    else
        owners_.remove(registry);
}

std::optional<QString> AnsweringPanels::chooseFolder(const QString& prompt, const QString& start) {
    asked.append({prompt, start});
    if (whileOpen)
        whileOpen();
    // An empty queue and a queued nullopt both cancel, but the queued one is used up: with
    // {nullopt, "/a"} the first call cancels and the second returns "/a".
    if (folders.empty() || !folders.front()) {
        if (!folders.empty())
            folders.pop_front();
        return std::nullopt;
    }
    // Taking the text itself keeps GCC's optimiser from a false "maybe uninitialized".
    QString answer = *folders.front();
    folders.pop_front();
    return answer;
}

QStringList AnsweringPanels::chooseFiles(const QString& prompt) {
    asked.append({prompt, {}});
    if (whileOpen)
        whileOpen();
    if (files.empty())
        return {};
    QStringList answer = files.front();
    files.pop_front();
    return answer;
}

void Gate::close(Lane& lane) {
    {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    lane.post([this] {
        std::unique_lock guard(lock_);
        // The predicate lets the job pass straight through if open() came before the lane reached
        // it. The job uses this Gate, which must outlive it.
        wake_.wait(guard, [this] { return open_; });
    });
}

void Gate::open() {
    {
        std::lock_guard guard(lock_);
        open_ = true;
    }
    wake_.notify_all();
}

ModelTest::ModelTest()
    : settings(dir.filePath(QStringLiteral("settings.ini"))) {
    // No test takes a real inhibitor lock; the sleep tests bring their own bus.
    SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
    settings.setReceiveFolder(folder(QStringLiteral("Received")));
    model_ = std::make_unique<Model>(
        settings, bus,
        [this](const USBLink&, bool) -> std::unique_ptr<Phone> {
            if (next)
                return std::move(next);
            return std::make_unique<TestPhone>();
        },
        [](std::function<void()>) { return std::shared_ptr<void>(); });
    auto answering = std::make_unique<AnsweringPanels>();
    // The model takes the panels over, so this plain pointer is valid while the model lives.
    panels = answering.get();
    model_->setPanels(std::move(answering));
    QObject::connect(model_.get(), &Model::changed, model_.get(), [this] {
        if (transfers.isEmpty() || transfers.last() != model_->runs().transfer())
            transfers.append(model_->runs().transfer());
    });
}

ModelTest::~ModelTest() {
    gate.open();
    // A listing still held would keep the lane, and so the model's end, waiting.
    if (phone != nullptr && !phoneGone_)
        phone->release();
    // Reset here rather than by member destruction: phoneGone_ is declared after model_ and would
    // end first, while the phone's destructor still writes to it.
    model_.reset();
    SleepGuard::useBus({});
}

void ModelTest::plugIn() {
    // Read before the poll, because opening the phone moves it out of `next`.
    phone = next.get();
    if (phone != nullptr && phone->gone == nullptr)
        phone->gone = &phoneGone_;
    bus.attach({USBLink{0x0101, 0x4ee7, USBLink::googleVendor, true}});
    model_->connection().poll();
    settle();
    ASSERT_TRUE(model_->connection().info().has_value())
        << model_->connection().hint().toStdString();
    ASSERT_FALSE(model_->browsing().loading());
}

void ModelTest::unplug() {
    bus.attach({});
    model_->connection().poll();
}

QString ModelTest::folder(const QString& name) const {
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return path;
}

} // namespace ferrily::test
