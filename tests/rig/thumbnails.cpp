/*
 * Finds the thumbnail for a file on a phone's storage and keeps the settings for how such requests
 * are answered. Thumbnails given through writeThumb live in a "thumbs" tree that mirrors the
 * storage's paths, and thumbnailOf looks there before it considers the file itself. Settings go
 * through readSettings in the same key=value form as the phone's record.
 */
#include "tests/rig/thumbnails.h"

#include "tests/rig/rig_state.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace ferrily::rig {

namespace {

std::optional<std::vector<std::uint8_t>> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The extension is compared in lower case, so "IMG_1.JPG" counts; the contents are not looked at.
bool jpegName(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg";
}

} // namespace

// Without a file the defaults stand. Unlike readPhone, a delay that is not a number throws to the
// caller.
ThumbKnobs readThumbKnobs(const fs::path& phoneDir) {
    ThumbKnobs knobs;
    readSettings(phoneDir / "thumbs.conf", [&](const std::string& key, const std::string& value) {
        if (key == "none")
            knobs.none = value == "1";
        else if (key == "delayMicros")
            knobs.delayMicros = std::stoll(value);
    });
    return knobs;
}

void writeThumbKnobs(const fs::path& phoneDir, const ThumbKnobs& knobs) {
    const fs::path file = phoneDir / "thumbs.conf";
    const fs::path temp = phoneDir / "thumbs.conf.new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "none=" << (knobs.none ? 1 : 0) << "\n"
            << "delayMicros=" << knobs.delayMicros << "\n";
    }
    fs::rename(temp, file);
}

// `inStorage` must be relative: joining an absolute path would drop the phone's folder from the
// result.
fs::path thumbFile(const fs::path& phoneDir, const fs::path& inStorage) {
    return phoneDir / "thumbs" / inStorage;
}

void writeThumb(const fs::path& phoneDir, const fs::path& inStorage, const std::string& bytes) {
    const fs::path file = thumbFile(phoneDir, inStorage);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<std::vector<std::uint8_t>>
thumbnailOf(const fs::path& phoneDir, const fs::path& storage, const fs::path& inStorage) {
    std::error_code error;
    const fs::path given = thumbFile(phoneDir, inStorage);
    // A given thumbnail is returned whatever its size or the file's extension; the limits below
    // apply only to the file's own bytes.
    if (fs::is_regular_file(given, error))
        return readAll(given);
    const fs::path own = storage / inStorage;
    if (!jpegName(own) || !fs::is_regular_file(own, error))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(own, error);
    // Exactly 65536 bytes still passes; one more byte means no thumbnail.
    if (error || size > kOwnThumbMax)
        return std::nullopt;
    return readAll(own);
}

} // namespace ferrily::rig
