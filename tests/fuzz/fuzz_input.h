#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ferrily::fuzz {

// Reads a fuzzer's bytes as a small stream of fields; past the end every read gives zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size) {}

    bool empty() const { return at_ >= size_; }

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint64_t number(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | byte();
        return value;
    }

    // Up to the next 0xFF byte (dropped) or the end.
    QByteArray field() {
        QByteArray bytes;
        while (at_ < size_ && data_[at_] != 0xFF)
            bytes.append(static_cast<char>(data_[at_++]));
        if (at_ < size_)
            ++at_;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Where a harness keeps its scratch files: a memory file system when there is one, since the
// settings store syncs every write and a disk makes that the whole cost of a run.
inline QString scratch() {
    const QString memory = QStringLiteral("/dev/shm");
    return QDir(memory).exists() ? memory : QDir::tempPath();
}

} // namespace ferrily::fuzz
