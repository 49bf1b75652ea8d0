/*
 * Ties each storage shortcut to a fixed English text, a translated title and the folder names that
 * lead to it from the storage root. The fixed text is the identity: equality, hashing and fromText
 * all go through it, so it must stay untranslated and differ between cases. The three switches and
 * the array in allCases each list the cases on their own, so a new case has to be added to all
 * four.
 */
#include "phone/place.h"

#include "phone/bundle.h"

#include <QCoreApplication>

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
    // Reached only if case_ holds a value outside the enum. With no default label, compilers can
    // warn when a case is left out.
    return {};
}

QString Place::title() const {
    switch (case_) {
    case all:
        //: The phone's whole storage, as a sidebar shortcut and the top of the folder path.
        return QCoreApplication::translate("Place", "Internal storage");
    case music:
        return QCoreApplication::translate("Place", "Music");
    case shots:
        return QCoreApplication::translate("Place", "Screenshots");
    case camera:
        //: The camera's photo folder (DCIM/Camera).
        return QCoreApplication::translate("Place", "Camera");
    case download:
        return QCoreApplication::translate("Place", "Downloads");
    case pictures:
        return QCoreApplication::translate("Place", "Pictures");
    case video:
        return QCoreApplication::translate("Place", "Movies");
    case pickup:
        //: The folder where files shared from the phone wait to be received.
        return QCoreApplication::translate("Place", "Shared files");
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
        // The folder is called Download, without the final s of the text value and the title.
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

// Exact, case-sensitive match on the text value, not on the title or the enum's name: "Movies"
// gives video, while "movies" and "video" give nullopt.
std::optional<Place> Place::fromText(const QString& text) {
    for (const Place& place : allCases()) {
        if (place.rawValue() == text)
            return place;
    }
    return std::nullopt;
}

const std::array<Place, 8>& Place::allCases() {
    // Place has no default constructor, so listing fewer than eight cases fails to compile, as
    // listing more does.
    static const std::array<Place, 8> cases{all,      music,    shots, camera,
                                            download, pictures, video, pickup};
    return cases;
}

} // namespace ferrily
