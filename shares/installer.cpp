/*
 * Finds the Android installer in the program's resources and puts it in the phone's Download
 * folder. A send first looks there for an entry of the same name and uploads only when it finds
 * none. Either way it then pulls the phone's file back and compares it with the local bytes, so an
 * earlier copy is held to the same proof as a fresh one.
 */
#include "shares/installer.h"

#include "phone/bundle.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/phone.h"
#include "phone/read_chunks.h"
#include "phone/transfer_error.h"
#include "transfer/copier.h"
#include "transfer/resolve.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

namespace ferrily {

namespace {

// Removes the scratch copy on every way out; a failed removal does not matter.
class Scratch {
public:
    Scratch()
        : path_(QDir::tempPath() + QLatin1Char('/') +
                QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
    ~Scratch() { ::unlink(QFile::encodeName(path_).constData()); }
    // A second object with the same path would unlink the file while the first still needs it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    Scratch(Scratch&&) = delete;
    Scratch& operator=(Scratch&&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// The first match wins. With filesOnly a folder of that name is passed over, so a file listed
// after it is still found.
std::optional<Item> named(const QList<Item>& items, const QString& name, bool filesOnly) {
    for (const Item& item : items) {
        if (item.name == name && !(filesOnly && item.folder))
            return item;
    }
    return std::nullopt;
}

} // namespace

QString Installer::name() {
    return QStringLiteral("Ferrily-Public-1.7.apk");
}

std::optional<QString> Installer::find() {
    const QString folder = Bundle::resources();
    if (folder.isEmpty())
        return std::nullopt;
    const QFileInfo file(folder + QLatin1Char('/') + name());
    if (!file.isFile())
        return std::nullopt;
    return file.absoluteFilePath();
}

void Installer::send(Phone& phone, Job& job, const QString& installer) {
    const QList<Item> download = resolve(phone, {QStringLiteral("Download")}, true, job);
    const quint32 folder = download.last().id;
    const QByteArray bytes = readAll(installer);
    const auto size = static_cast<quint64>(bytes.size());
    const Scratch scratch;

    // Folders count here, because one with the installer's name also blocks the upload. The
    // conflict is thrown before anything is written.
    std::optional<Item> copy = named(phone.list(folder, job, {}), name(), false);
    if (copy) {
        if (copy->folder || copy->size != size)
            throw TransferError(QCoreApplication::translate(
                "Installer",
                "There is already a different Android installer with this name in Downloads."));
    } else {
        job.begin(name());
        phone.send(installer, name(), size, folder, job);
        // The new listing supplies the phone's own entry, which receive needs for the read-back.
        copy = named(phone.list(folder, job, {}), name(), true);
        if (!copy)
            throw TransferError(QCoreApplication::translate(
                "Installer", "Refresh Downloads on your phone to check the installer."));
    }

    // A file that was already there is read too, as equal size does not prove equal content.
    phone.receive(*copy, scratch.path(), job);
    if (readAll(scratch.path()) != bytes)
        throw TransferError(QCoreApplication::translate(
            "Installer", "The installer did not match. Do not open it. Please retry."));
}

} // namespace ferrily
