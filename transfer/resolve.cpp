/*
 * Walks down from the storage root one name at a time, listing each folder on the phone to find
 * the next. The result begins with the root, so it is one longer than names, and no names give the
 * root alone without a listing.
 */
#include "transfer/resolve.h"

#include "phone/job.h"
#include "phone/phone.h"
#include "phone/place.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"

#include <QCoreApplication>

namespace ferrily {

QList<Item> resolve(Phone& phone, const QStringList& names, bool create, Job& job) {
    QList<Item> path{Item::root};
    for (const QString& name : names) {
        const QList<Item> children = phone.list(path.last().id, job, {});
        const auto found = std::find_if(children.begin(), children.end(), [&](const Item& child) {
            return child.folder && child.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found != children.end()) {
            path.append(*found);
            continue;
        }
        if (!create)
            //: %1 is a folder name, %2 the shortcut to the whole storage, “Internal storage”.
            throw TransferError(
                QCoreApplication::translate("Resolve",
                                            "There’s no %1 folder yet. Open %2 to browse, or drop "
                                            "a file on this shortcut to create the folder.")
                    .arg(name, Place(Place::all).title()));
        // Folders already made for earlier names stay when a stop ends it here.
        if (job.stopped())
            throw TransferError(sentences::stopped());
        const quint32 id = phone.mkdir(name, path.last().id);
        // Built here rather than by listing the parent again; the next name is looked for under
        // this new id.
        path.append(Item{id, name, true, 0, std::nullopt});
    }
    return path;
}

} // namespace ferrily
