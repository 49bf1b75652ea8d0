#pragma once

#include "phone/phone.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace ferrily::test {

// A phone that is not an MTP session: folders list in the order entries were added, and the
// test can change entries between scans or make a listing fail.
class PlainPhone final : public Phone {
public:
    DeviceInfo info() const override { return {QStringLiteral("Plain"), 0, 0}; }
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
    void forget(quint32 id) override { forgotten.insert(id); }

    quint32 addFolder(const QString& name, quint32 parent = rootId);
    // A file whose listed size is that of its bytes unless told otherwise.
    quint32 addFile(const QString& name, const QByteArray& bytes, quint32 parent,
                    std::optional<quint64> size = std::nullopt,
                    std::optional<QDateTime> modified = phoneTime(1'700'000'000));
    Item& item(quint32 id);
    // Takes the entry away at once, as the companion app does with its own files.
    void remove(quint32 id);

    // The next listing of this folder fails with this sentence.
    QHash<quint32, QString> failNext;
    // Listings of each folder so far.
    QHash<quint32, int> lists;
    // Ids whose metadata the caller asked to read afresh.
    QSet<quint32> forgotten;

private:
    struct Entry {
        Item item;
        quint32 parent;
        QByteArray bytes;
    };
    QList<Entry> entries_;
    quint32 next_ = 1;
};

} // namespace ferrily::test
