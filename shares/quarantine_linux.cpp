#include "shares/quarantine.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace ferrily {

namespace {

// Linux keeps attributes that programs may set in the user namespace.
constexpr char quarantineAttribute[] = "user.com.apple.quarantine";

} // namespace

int markQuarantine(const QString& file, const QByteArray& value) {
    if (::setxattr(QFile::encodeName(file).constData(), quarantineAttribute, value.constData(),
                   static_cast<size_t>(value.size()), 0) == 0)
        return 0;
    return errno;
}

} // namespace ferrily
