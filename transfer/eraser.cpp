#include "transfer/eraser.h"

#include "phone/job.h"
#include "phone/phone.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"

#include <QCoreApplication>
#include <QSet>

#include <vector>

namespace ferrily {

namespace {

QString nothing() {
    return QCoreApplication::translate("Eraser", "Nothing was deleted.");
}

} // namespace

Eraser::Eraser(Phone& phone, Job& job)
    : phone_(phone)
    , job_(job) {}

QList<Eraser::Entry> Eraser::plan(const QList<Item>& items, quint32 parent) {
    struct Frame {
        Entry entry;
        bool opened = false;
    };
    // A stack rather than recursion: a deep tree needs no deep stack, and the entries of each
    // folder come out before the folder itself.
    std::vector<Frame> frames;
    for (auto item = items.crbegin(); item != items.crend(); ++item)
        frames.push_back({{*item, parent}});
    // A phone that lists an object twice, or inside itself, would otherwise have it deleted twice
    // or be walked for ever.
    QSet<quint32> seen;
    for (const Item& item : items)
        seen.insert(item.id);

    QList<Entry> order;
    while (!frames.empty()) {
        if (!frames.back().entry.item.folder || frames.back().opened) {
            order.append(frames.back().entry);
            frames.pop_back();
            continue;
        }
        frames.back().opened = true;
        const Item folder = frames.back().entry.item;
        if (job_.stopped())
            throw TransferError(sentences::deleteStopped());
        QList<Item> children;
        try {
            children = phone_.list(folder.id, job_, {});
        } catch (const TransferError& error) {
            if (job_.stopped())
                throw TransferError(sentences::deleteStopped());
            throw TransferError(error.reason() + u' ' + nothing());
        }
        for (auto child = children.crbegin(); child != children.crend(); ++child) {
            if (!seen.contains(child->id)) {
                seen.insert(child->id);
                frames.push_back({{*child, folder.id}});
            }
        }
    }
    return order;
}

void Eraser::erase(const QList<Entry>& plan) {
    const qsizetype total = plan.size();
    for (const Entry& entry : plan) {
        if (job_.stopped())
            throw TransferError(QCoreApplication::translate("Eraser", "Delete stopped.") + u' ' +
                                howFar(total));
        try {
            phone_.remove(entry.item);
        } catch (const TransferError& error) {
            throw TransferError(error.reason() + u' ' + howFar(total));
        }
        erased_.append(entry);
        job_.step(entry.item.name, static_cast<quint64>(erased_.size()),
                  static_cast<quint64>(total));
    }
}

QString Eraser::howFar(qsizetype total) const {
    const qsizetype done = erased_.size();
    if (done == 0)
        return nothing();
    //: %n is how many were deleted, %1 how many there were in all.
    return QCoreApplication::translate(
               "Eraser",
               "%n of %1 files and folders were deleted; the others are still on your phone.",
               nullptr, int(done))
        .arg(total);
}

} // namespace ferrily
