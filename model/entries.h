#pragma once

#include "phone/item.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

namespace ferrily {

class Model;
class Task;

// Managing the shown folder's entries on the phone: new folders, renames and deletes. It keeps
// no fields of its own: what it changes shows in the browsing and the runs.
class Entries : public QObject {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    explicit Entries(Model& model);

    // A name no entry of the shown folder has: "New folder", then "New folder (2)" and so on.
    QString freeFolderName() const;
    // Why name cannot be given to a new entry of the shown folder, or to renamed, one of its
    // entries; absent when it can. Judged against the rows shown; the lane judges again against
    // the phone's own listing.
    std::optional<QString> refusal(const QString& name,
                                   const std::optional<Item>& renamed = std::nullopt) const;
    // Creates a folder in the shown folder; it shows in the rows and is selected.
    void makeFolder(const QString& name);
    // Renames one entry of the shown folder; it keeps its selection and the folder its sort.
    void rename(const Item& item, const QString& name);
    // Deletes entries of the shown folder with everything in them, as a run that can be stopped.
    void remove(const QList<Item>& items);

private:
    // Clears the notice as a new piece of the user's work begins.
    void freshNotice();
    // The end of a new folder or a rename: the entry as the phone now lists it, or the error.
    void changedEntry(const Task& task, quint32 parent, const std::optional<Item>& entry,
                      const std::exception_ptr& error, bool select);

    Model& m_;
};

} // namespace ferrily
