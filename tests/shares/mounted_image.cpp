/*
 * Formats a 64 MiB scratch file as FAT or exFAT with external tools, mounts it, and undoes this in
 * the destructor. A set-up step that fails leaves a sentence in problem_ and ends the constructor
 * early without throwing, so callers must look at problem() before they use path(). The destructor
 * goes by what was reached, the mount table and loop_, and not by problem_.
 */
#include "tests/shares/mounted_image.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace ferrily::test {

MountedImage::MountedImage(Kind kind)
    : kind_(kind) {
    // Loop devices and /dev/fuse belong to root here; elsewhere the case is skipped.
    if (::geteuid() != 0) {
        problem_ = QStringLiteral("mounting an image needs root (loop devices and FUSE)");
        return;
    }
    const bool fat = kind == Kind::fat;
    const QString format = fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
    const QString driver = fat ? QStringLiteral("fusefat") : QStringLiteral("mount.exfat-fuse");
    for (const QString& tool : {format, driver}) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool,
                                           {QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")})
                .isEmpty()) {
            problem_ = tool + QStringLiteral(" is not installed");
            return;
        }
    }
    const QString image = scratch_.filePath(QStringLiteral("image"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * 1024 * 1024)) {
        problem_ = QStringLiteral("cannot make the image file");
        return;
    }
    file.close();
    QDir().mkpath(path());
    if (!run(format, {image}))
        return;
    if (fat) {
        if (!run(driver, {QStringLiteral("-o"), QStringLiteral("rw+"), image, path()}))
            return;
    } else {
        // The exFAT driver wants a block device.
        if (!run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                 &loop_))
            return;
        // losetup ends the device name with a newline, which would otherwise become part of the
        // argument to the driver and to the later detach.
        loop_ = loop_.trimmed();
        if (!run(driver, {loop_, path()}))
            return;
    }
    QElapsedTimer waited;
    waited.start();
    // The driver's success is not taken as proof of a mount; the table is polled every 20 ms for
    // up to 5 seconds.
    while (!mounted() && waited.elapsed() < 5000)
        QThread::msleep(20);
    if (!mounted())
        problem_ = QStringLiteral("the image did not appear as mounted");
}

MountedImage::~MountedImage() {
    // Unmounting comes before the loop device is detached, and both before scratch_ is destroyed
    // and deletes the directory holding the image and mount point.
    if (mounted())
        run(QStringLiteral("umount"), {path()});
    if (!loop_.isEmpty())
        run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop_});
}

bool MountedImage::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // The first failure is kept, since later ones may only follow from it.
        if (problem_.isEmpty())
            problem_ = program + QStringLiteral(" failed: ") +
                       QString::fromLocal8Bit(process.readAllStandardError()).trimmed() +
                       process.errorString();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

bool MountedImage::mounted() const {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The spaces match a whole field, so a mount at a longer path such as ".../mount2" does not
    // count.
    const QByteArray where = ' ' + QFile::encodeName(path()) + ' ';
    return table.readAll().contains(where);
}

} // namespace ferrily::test
