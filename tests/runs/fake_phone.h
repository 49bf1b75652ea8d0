#pragma once

#include "phone/phone.h"
#include "phone/transfer_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace ferrily::test {

// An in-memory phone for model logic: a tree of folders and files whose bytes live in memory.
// Free space shrinks with every file sent. Lane only once handed to the lane; the test reads it
// after the lane has settled.
class FakePhone final : public Phone {
public:
    explicit FakePhone(DeviceInfo info = {QStringLiteral("Pixel"), 1'000'000'000, 8'000'000'000})
        : info_(std::move(info)) {}

    DeviceInfo info() const override { return info_; }
    QList<Item> list(quint32 parent, Job& job, const Partial& partial) override;
    quint32 mkdir(const QString& name, quint32 parent) override;
    void send(const QString& file, const QString& name, quint64 size, quint32 parent,
              Job& job) override;
    void receive(const Item& item, const QString& file, Job& job) override;
    // Like a strict phone, it refuses to delete a folder that still holds anything.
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
    void refreshStorage() override { ++refreshes; }
    void forget(quint32) override {}

    // Building the tree; ids are handed out in order.
    quint32 addFolder(const QString& name, quint32 parent = rootId);
    quint32 addFile(const QString& name, const QByteArray& bytes, quint32 parent = rootId);

    std::optional<Item> find(const QString& name, quint32 parent = rootId) const;
    QByteArray bytes(quint32 id) const { return nodes_.at(id).bytes; }
    QList<Item> children(quint32 parent) const;

    // Faults: every listing fails with this sentence while it is set.
    QString failList;
    // A receive of this name fails with this sentence.
    QHash<QString, QString> failReceive;
    // Runs before every receive, on the lane.
    std::function<void(const Item&)> beforeReceive;
    // A receive delivers these bytes in place of the stored ones.
    QHash<QString, QByteArray> deliverInstead;
    // A freshly sent file of this name does not show up in later listings.
    QString hideSent;
    // A rename or delete of this name fails with this sentence.
    QHash<QString, QString> failRename;
    QHash<QString, QString> failRemove;
    // Runs before every delete, on the lane.
    std::function<void(const Item&)> beforeRemove;
    // Names deleted, in order.
    QStringList removed;
    // Listings that ran, in all and per folder; a stopped one does not count.
    int lists = 0;
    QHash<quint32, int> listed;
    int sends = 0;
    int receives = 0;
    int refreshes = 0;

private:
    struct Node {
        Item item;
        quint32 parent = rootId;
        QByteArray bytes;
    };
    std::map<quint32, Node> nodes_;
    quint32 next_ = 1;
    DeviceInfo info_;
};

} // namespace ferrily::test
