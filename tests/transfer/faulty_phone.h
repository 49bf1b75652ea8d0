#pragma once

#include "phone/phone.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace ferrily::test {

// A phone held in memory that can misbehave the ways real phones and cables do. Files move in
// small chunks with progress, so a fault can strike in the middle of one.
class FaultyPhone final : public Phone {
public:
    // How a receive of one file goes wrong.
    enum class Fault {
        none,
        shortRead,  // delivers the first half and reports success
        extraBytes, // delivers more than the listed size and reports success
        stopMidway, // the user stops after the first half: the stopped sentence, a partial file
        failMidway, // the cable goes after the first half: the phone's sentence, a partial file
        stopAtEnd,  // every byte arrives, but the user stopped just as it ended
        failAtOnce, // the phone refuses before any local file exists
    };

    static constexpr qsizetype chunk = 4;

    DeviceInfo info() const override { return {QStringLiteral("Phone"), 1'000'000, 2'000'000}; }
    QList<Item> list(quint32 parent, Job& job, const Partial& partial) override;
    quint32 mkdir(const QString& name, quint32 parent) override;
    void send(const QString& file, const QString& name, quint64 size, quint32 parent,
              Job& job) override;
    void receive(const Item& item, const QString& file, Job& job) override;
    // In memory; a folder that still holds anything is refused, as strict phones do.
    void rename(const Item& item, const QString& name) override;
    void remove(const Item& item) override;
    // Not needed by these tests' phone.
    std::optional<quint32> findFolder(const QString&, quint32, QSet<quint32>&, Job&) override {
        return std::nullopt;
    }
    bool confirm(const Item&, const QString&) override { return false; }
    void refreshStorage() override {}
    void forget(quint32) override {}

    quint32 addFolder(const QString& name, quint32 parent = rootId);
    // claimed, when given, is the size the listing reports in place of the real one.
    quint32 addFile(const QString& name, const QByteArray& bytes, quint32 parent = rootId,
                    std::optional<QDateTime> modified = std::nullopt,
                    std::optional<quint64> claimed = std::nullopt);

    Item item(quint32 id) const { return nodes_.at(id).item; }
    QByteArray bytes(quint32 id) const { return nodes_.at(id).bytes; }
    QList<Item> children(quint32 parent) const;
    std::optional<Item> find(const QString& name, quint32 parent = rootId) const;
    // Folder names below parent, depth first, as "a/b/" for folders and "a/b/c.txt" for files.
    QStringList tree(quint32 parent = rootId) const;

    // Faults, by the name of the file or folder concerned.
    QHash<QString, Fault> receiveFaults;
    QSet<QString> failSend;
    QSet<QString> failMkdir;
    QSet<QString> failList;
    // Runs when a receive has written its file, just before it returns.
    std::function<void(const Item& item, const QString& file)> afterReceive;
    // Runs when a send has stored its file.
    std::function<void(const QString& name)> afterSend;

    // What the engine asked for.
    QStringList receivedInto; // the local paths receive created
    QList<quint32> listed;
    QStringList sent;

private:
    struct Node {
        Item item;
        quint32 parent = rootId;
        QByteArray bytes;
    };
    std::map<quint32, Node> nodes_;
    quint32 next_ = 1;
};

} // namespace ferrily::test
