#pragma once

#include "phone/item.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace ferrily {

class Connection;
class Runs;

// One dragged phone row: a promise of a file that is written only once the drop target has said
// where it goes. Everything is fixed when the drag begins.
class FileOffer {
public:
    // Null on success, else the error's sentence.
    using Done = std::function<void(const std::optional<QString>& error)>;

    FileOffer(const Connection& connection, Runs& runs, Item item, QUuid session);

    const Connection& connection() const { return *connection_; }
    Runs& runs() const { return *runs_; }
    const Item& item() const { return item_; }
    const QUuid& session() const { return session_; }

    // The cleaned phone name, or "phone file" when the name cannot be made safe.
    QString fileName() const;
    // The content type offered for the file: folder, the type of its extension, or generic data.
    QString type() const;
    // Copies the item to exactly file through the runs' promise, queued on the main thread so
    // the drop target's request returns first; done runs once, when the run has ended.
    void write(const QString& file, Done done) const;

private:
    const Connection* connection_;
    Runs* runs_;
    Item item_;
    QUuid session_;
};

// The data of a drag out of the file table. Drop targets that speak X Direct Save name the exact
// file; others ask for text/uri-list and get the rows copied into a staging folder first, at the
// moment they ask and only then.
class OfferData : public QMimeData {
    Q_OBJECT
public:
    static const QString directSave; // "XdndDirectSave0"

    explicit OfferData(QList<FileOffer> offers);
    ~OfferData() override;

    const QList<FileOffer>& offers() const { return offers_; }

    // Announces the promised name on the drag's source window; call once the drag is under way.
    void announce() const;
    // The drag is under way: until the drop, a target that asks for text/uri-list is told where
    // the copies will be, and nothing is read from the phone.
    void begin();
    // The drag ended; action is what it did, nothing for a drag that was cancelled, after which
    // nothing is copied at all.
    void end(Qt::DropAction action);
    // Answers a Direct Save target that asked to have the file written at uri: "S" once the
    // write is queued, "F" when the location is not a local file the target may fall back from,
    // "E" when the drag began before the phone was reconnected (the notice says so).
    QByteArray saveTo(const QString& uri) const;
    // The staged copies of the rows, written on first request. Empty when any row failed, when
    // the drag is from an earlier connection, or when the copy outlasted patience(); the notice
    // then says why and nothing staged is left behind.
    QList<QUrl> staged() const;

    // Where staged copies go: one folder per drag, removed when the next drag stages or the
    // program ends. Defaults to a "drag" folder in the user's cache; tests point it elsewhere.
    static QString stagingRoot();
    static void setStagingRoot(const QString& folder);
    // Removes the staging folders an earlier run left behind, as one that was killed does.
    // Call at the start, before any drag.
    static void sweepStaging();
    // How long a target is kept waiting for its staged copies before the copy is given up.
    static constexpr std::chrono::milliseconds standardPatience{4000};
    static std::chrono::milliseconds patience();
    static void setPatience(std::chrono::milliseconds wait);

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;

protected:
    QVariant retrieveData(const QString& type, QMetaType kind) const override;

private:
    enum class Phase { ready, dragging, dropped, cancelled };

    // False when the drag began before the current connection; said in the notice when told.
    bool current(bool tell) const;
    // Whether the drop has happened, so a request may read the phone. The release of the button
    // counts: the target may ask before the drag's own loop has returned.
    bool dropped() const;
    // The staging folder and where each row's copy goes in it, made on first need.
    bool prepare() const;

    QList<FileOffer> offers_;
    Phase phase_ = Phase::ready;
    mutable std::unique_ptr<QTemporaryDir> folder_;
    mutable QStringList files_;
    mutable std::optional<QList<QUrl>> staged_;
    mutable bool staging_ = false;
};

// The local files a drop carries, in order; empty for anything else, and for Ferrily's own drags
// (reading those would start copies off the phone just by hovering).
QStringList draggedURLs(const QMimeData* data);

} // namespace ferrily
