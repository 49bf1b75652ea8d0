#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ferrily::test {

// A small FAT or exFAT file system, made in a temporary image and mounted through FUSE for the
// life of the object, as a USB stick or SD card would be.
class MountedImage {
public:
    enum class Kind { fat, exfat };

    explicit MountedImage(Kind kind);
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    // Empty once mounted; else why it could not be, for the test's skip message.
    const QString& problem() const { return problem_; }
    QString path() const { return scratch_.filePath(QStringLiteral("mount")); }

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    bool mounted() const;

    Kind kind_;
    QTemporaryDir scratch_;
    QString loop_;
    QString problem_;
};

} // namespace ferrily::test
