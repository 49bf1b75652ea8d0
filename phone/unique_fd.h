#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace ferrily {

// Owns one file descriptor and closes it on every way out.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept
        : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            UniqueFd gone(std::exchange(fd_, std::exchange(other.fd_, -1)));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Hands the descriptor to a new owner.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes now and reports whether the data reached the file system; EINTR still closed it.
    bool close() noexcept {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

} // namespace ferrily
