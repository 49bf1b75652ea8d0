#include "transfer/resolve.h"

#include "phone/job.h"
#include "phone/phone.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"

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
            throw TransferError(QStringLiteral("There\u2019s no ") + name +
                                QStringLiteral(" folder yet. Open Internal storage to browse, or "
                                               "drop a file on this shortcut to create the "
                                               "folder."));
        if (job.stopped())
            throw TransferError(sentences::stopped);
        const quint32 id = phone.mkdir(name, path.last().id);
        path.append(Item{id, name, true, 0, std::nullopt});
    }
    return path;
}

} // namespace ferrily
