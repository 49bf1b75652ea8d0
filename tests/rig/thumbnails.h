// The virtual phone's thumbnails, which umtprd does not serve: the stand-in answers GetThumb
// itself. Plain C++ with no Qt, like the rest of the stand-in's state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ferrily::rig {

// How a phone answers GetThumb, stored in <phone>/thumbs.conf.
struct ThumbKnobs {
    bool none = false;            // a phone that keeps no thumbnails: every GetThumb is refused
    std::int64_t delayMicros = 0; // on top of the request's own delay, as a phone that makes
                                  // each thumbnail when asked
};

ThumbKnobs readThumbKnobs(const std::filesystem::path& phoneDir);
void writeThumbKnobs(const std::filesystem::path& phoneDir, const ThumbKnobs& knobs);

// Where a thumbnail given by a test for the file at `inStorage` lives.
std::filesystem::path thumbFile(const std::filesystem::path& phoneDir,
                                const std::filesystem::path& inStorage);

// The largest image that is its own thumbnail, as a phone's small pictures are.
constexpr std::uintmax_t kOwnThumbMax = 64 * 1024;

// Gives the file at `inStorage` this thumbnail (the fixture's side).
void writeThumb(const std::filesystem::path& phoneDir, const std::filesystem::path& inStorage,
                const std::string& bytes);

// The thumbnail of the file at `inStorage`: the one a test gave, else a JPEG file small enough
// to be its own; absent for anything else (not a picture, or too big to stand in).
std::optional<std::vector<std::uint8_t>> thumbnailOf(const std::filesystem::path& phoneDir,
                                                     const std::filesystem::path& storage,
                                                     const std::filesystem::path& inStorage);

} // namespace ferrily::rig
