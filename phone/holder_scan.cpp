/*
 * Walks the numbered process folders below the root and compares the target of each open
 * descriptor's link with the node's path. For a match it takes a name from comm or from the exe
 * link, and judges by it whether a desktop service holds the node. Failed reads become empty
 * values rather than errors, so an empty list can also mean that nothing could be read.
 */
#include "phone/holder_scan.h"

#include "phone/unique_fd.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ferrily {

namespace {

// The kernel keeps at most this many bytes of a process's name.
constexpr qsizetype commLength = 15;

// Full program names; the one longer than commLength, gvfs-gphoto2-volume-monitor, appears in comm
// as "gvfs-gphoto2-vo".
constexpr std::array<std::string_view, 7> services{
    "gvfsd-mtp", "gvfsd-gphoto2", "gvfs-gphoto2-volume-monitor", "kiod5", "kiod6",
    "kioslave5", "kioworker",
};

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

std::optional<std::string> linkTarget(const std::string& path) {
    std::array<char, PATH_MAX> target;
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // readlink adds no terminating zero and cuts a long target silently, so a result that fills
    // the buffer is treated as a failure.
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(length));
}

// An empty file gives an empty text; only a failed open or read gives nullopt.
std::optional<std::string> firstLine(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    std::array<char, 256> text;
    const ssize_t length = ::read(fd.get(), text.data(), text.size());
    if (length < 0)
        return std::nullopt;
    std::string line(text.data(), static_cast<std::size_t>(length));
    if (const auto end = line.find('\n'); end != std::string::npos)
        line.resize(end);
    return line;
}

// Accepts names made of digits alone, so "1234" gives 1234 while "self" or "12a" gives nullopt.
std::optional<qint32> pidOf(const char* name) {
    qint64 pid = 0;
    if (*name == '\0')
        return std::nullopt;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        pid = pid * 10 + (*c - '0');
        // Checked after each digit, so a long run of digits is refused before the 64-bit value
        // could overflow.
        if (pid > INT_MAX)
            return std::nullopt;
    }
    return static_cast<qint32>(pid);
}

bool holds(const std::string& process, const std::string& node) {
    const std::string fds = process + "/fd";
    const Dir dir(::opendir(fds.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Passes over "." and "..", which are not descriptors.
        if (entry->d_name[0] == '.')
            continue;
        // An unreadable link is nullopt, which never equals the node, so the scan just moves on.
        if (linkTarget(fds + '/' + entry->d_name) == node)
            return true;
    }
    return false;
}

// The program file's name, without the mark the kernel adds once the file was replaced.
QString programFile(const std::string& process) {
    std::string exe = linkTarget(process + "/exe").value_or(std::string());
    constexpr std::string_view deleted = " (deleted)";
    if (exe.ends_with(deleted))
        exe.resize(exe.size() - deleted.size());
    // "/usr/libexec/gvfsd-mtp (deleted)" ends up as "gvfsd-mtp". With no slash rfind gives npos,
    // and adding 1 wraps to 0, which keeps the whole text.
    return QFile::decodeName(QByteArray::fromStdString(exe.substr(exe.rfind('/') + 1)));
}

} // namespace

HolderScan::HolderScan(QString proc)
    : proc_(std::move(proc)) {}

bool HolderScan::desktopService(const QString& program) {
    const std::string name = program.toStdString();
    return std::any_of(services.begin(), services.end(), [&](std::string_view service) {
        // A name the kernel cut still tells the service.
        return name == service || (name.size() == commLength && service.starts_with(name));
    });
}

QList<Holder> HolderScan::holders(const QString& node) const {
    QList<Holder> found;
    const std::string root = QFile::encodeName(proc_).toStdString();
    // Compared as text with the link targets, so the node must be spelled as the kernel reports
    // it; a symbolic link to it would not match.
    const std::string wanted = QFile::encodeName(node).toStdString();
    const Dir dir(::opendir(root.c_str()));
    if (!dir || wanted.empty())
        return found;
    const qint32 self = static_cast<qint32>(::getpid());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<qint32> pid = pidOf(entry->d_name);
        // The empty optional has to be tested first, before the pid is read from it.
        if (!pid || *pid < 2 || *pid == self)
            continue;
        const std::string process = root + '/' + entry->d_name;
        if (!holds(process, wanted))
            continue;
        // Either source may be missing. A comm of "gvfs-gphoto2-vo" is replaced by the longer file
        // name that starts with it, while a script shown as "backup" but run by python3 keeps
        // "backup".
        const QString comm = QFile::decodeName(
            QByteArray::fromStdString(firstLine(process + "/comm").value_or(std::string())));
        const QString file = programFile(process);
        // The kernel cuts the name it keeps; the program file then has the whole of it.
        const QString name = !file.isEmpty() && (comm.isEmpty() || (comm.size() >= commLength &&
                                                                    file.size() > comm.size() &&
                                                                    file.startsWith(comm)))
                                 ? file
                                 : comm;
        // Judged by the program file where it can be read: a name is easily taken.
        found.append({*pid, name, desktopService(file.isEmpty() ? name : file)});
    }
    // readdir promises no order, so the order by pid is made here.
    std::sort(found.begin(), found.end(),
              [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
    return found;
}

} // namespace ferrily
