#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace ferrily {

// The storage root as a parent id, as libmtp uses it.
inline constexpr quint32 rootId = 0xFFFFFFFF;

// One object on the phone, as read from its metadata.
struct Item {
    quint32 id = 0;
    QString name;
    bool folder = false;
    quint64 size = 0;
    std::optional<QDateTime> modified;

    static const Item root;

    friend bool operator==(const Item& a, const Item& b) {
        return a.id == b.id && a.name == b.name && a.folder == b.folder && a.size == b.size &&
               a.modified == b.modified;
    }
};

inline const Item Item::root{rootId, QStringLiteral("Internal storage"), true, 0, std::nullopt};

// Phone times are whole seconds since 1970; zero or negative means the phone gave none.
std::optional<QDateTime> phoneTime(qint64 seconds);

} // namespace ferrily
