#include "phone/place.h"

#include "phone/bundle.h"

namespace ferrily {

QString Place::rawValue() const {
    switch (case_) {
    case all:
        return QStringLiteral("Internal storage");
    case music:
        return QStringLiteral("Music");
    case shots:
        return QStringLiteral("Screenshots");
    case camera:
        return QStringLiteral("Camera");
    case download:
        return QStringLiteral("Downloads");
    case pictures:
        return QStringLiteral("Pictures");
    case video:
        return QStringLiteral("Movies");
    case pickup:
        return QStringLiteral("Shared files");
    }
    return {};
}

QStringList Place::path() const {
    switch (case_) {
    case all:
        return {};
    case music:
        return {QStringLiteral("Music")};
    case shots:
        return {QStringLiteral("Pictures"), QStringLiteral("Screenshots")};
    case camera:
        return {QStringLiteral("DCIM"), QStringLiteral("Camera")};
    case download:
        return {QStringLiteral("Download")};
    case pictures:
        return {QStringLiteral("Pictures")};
    case video:
        return {QStringLiteral("Movies")};
    case pickup:
        return {QStringLiteral("Download"), Bundle::inboxFolder()};
    }
    return {};
}

std::optional<Place> Place::fromText(const QString& text) {
    for (const Place& place : allCases()) {
        if (place.rawValue() == text)
            return place;
    }
    return std::nullopt;
}

const std::array<Place, 8>& Place::allCases() {
    static const std::array<Place, 8> cases{all,      music,    shots, camera,
                                            download, pictures, video, pickup};
    return cases;
}

} // namespace ferrily
