#pragma once

#include "model/model.h"
#include "model/settings.h"
#include "tests/runs/fake_phone.h"
#include "tests/runs/model_fixture.h"
#include "tests/support/test_support.h"

#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;

namespace ferrily::test {

// A FakePhone whose listings arrive in batches of 24, as the MTP session delivers them; between
// batches the lane can be held, so a test sees the folder while it is being read.
class PagedPhone final : public Phone {
public:
    explicit PagedPhone(DeviceInfo info = {QStringLiteral("Pixel"), 1'000'000'000, 8'000'000'000})
        : tree(std::move(info)) {}

    DeviceInfo info() const override { return tree.info(); }
    QList<Item> list(quint32 parent, Job& job, const Partial& partial) override;
    quint32 mkdir(const QString& name, quint32 parent) override { return tree.mkdir(name, parent); }
    void send(const QString& file, const QString& name, quint64 size, quint32 parent,
              Job& job) override {
        tree.send(file, name, size, parent, job);
    }
    void receive(const Item& item, const QString& file, Job& job) override {
        tree.receive(item, file, job);
    }
    void rename(const Item& item, const QString& name) override { tree.rename(item, name); }
    void remove(const Item& item) override { tree.remove(item); }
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

    // Holds the next listing after its first batch until released.
    void holdAfterFirstBatch();
    void release();

    FakePhone tree;

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool hold_ = false;
};

// A real model on a fake bus whose phone is a PagedPhone, with temporary settings and folders,
// for tests of the views on the offscreen platform.
class ViewTest : public ::testing::Test {
protected:
    ViewTest();
    ~ViewTest() override;

    // Plugs the phone in and waits until it is open and its Download folder is shown.
    void plugIn();
    // Runs the lane and the main loop, redraws included, until both are quiet.
    void settle();
    // Opens a folder by its path below the root, e.g. {"DCIM", "Camera"}.
    void show(const QStringList& names);
    // A folder below the test's temporary folder, created.
    QString folder(const QString& name) const;
    // A local file with these bytes below the temporary folder.
    QString localFile(const QString& name, const QByteArray& bytes = "data") const;
    // A drag's data carrying these local files.
    static QMimeData* filesData(const QStringList& files);
    // Drags data over target to pos and drops it there, as a drag from another program would;
    // answers whether the drop was taken.
    static bool dropOn(QWidget* target, const QPoint& pos, const QMimeData* data);

    Model& model() { return *model_; }
    Lane& lane() { return model_->lane(); }

    QTemporaryDir dir;
    Settings settings;
    FakeBus bus;
    std::unique_ptr<PagedPhone> next = std::make_unique<PagedPhone>();
    // The opened phone; the test reads it only while the lane is quiet.
    PagedPhone* phone = nullptr;
    AnsweringPanels* panels = nullptr;
    Gate gate;

private:
    std::unique_ptr<Model> model_;
};

} // namespace ferrily::test
