#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace ferrily {

// The storage shortcuts of the sidebar. Identity is the text value.
class Place {
public:
    enum Case { all, music, shots, camera, download, pictures, video, pickup };

    constexpr Place(Case c)
        : case_(c) {} // NOLINT(google-explicit-constructor): a case is a place

    Case value() const { return case_; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The shortcut's name as the user reads it: the text value, translated. The storage root's
    // name is all's title.
    QString title() const;
    // Folder names below the storage root; fresh each time, since the inbox name is read then.
    QStringList path() const;

    static std::optional<Place> fromText(const QString& text);
    static const std::array<Place, 8>& allCases();

    friend bool operator==(const Place& a, const Place& b) { return a.rawValue() == b.rawValue(); }

private:
    Case case_;
};

inline size_t qHash(const Place& place, size_t seed = 0) {
    return qHash(place.rawValue(), seed);
}

} // namespace ferrily
