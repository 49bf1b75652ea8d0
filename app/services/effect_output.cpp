/*
 * Loads sound clips as EffectSound objects, giving null for a file that is missing or unreadable,
 * and keeps the bundled clips by name for reuse.
 */
#include "app/services/effect_output.h"

#include "phone/bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ferrily {

EffectSound::EffectSound(const QString& file) {
    effect_.setSource(QUrl::fromLocalFile(file));
}

std::shared_ptr<Sound> EffectOutput::load(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return nullptr;
    return std::make_shared<EffectSound>(info.absoluteFilePath());
}

std::shared_ptr<Sound> EffectOutput::system(const QString& name) {
    if (const auto found = system_.constFind(name); found != system_.constEnd())
        return *found;
    const QString resources = Bundle::resources();
    std::shared_ptr<Sound> sound =
        resources.isEmpty() ? nullptr
                            : load(QDir(resources).filePath(name + QStringLiteral(".wav")));
    // A null result is stored too, so a name whose clip was not found is not looked for again.
    system_.insert(name, sound);
    return sound;
}

} // namespace ferrily
