/*
 * Records the file names a job reports and turns errors and folder trees into plain strings, so
 * that a test can compare a whole outcome at once.
 */
#include "tests/transfer/copier_fixture.h"

#include "phone/file_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace ferrily::test {

void CopierTest::SetUp() {
    ASSERT_TRUE(scratch_.isValid());
    job.progress = [this](const QString& detail, std::optional<double>) {
        const QString name = detail.section(separator, 1);
        // Progress comes many times for one file; the name is added only when the job's index has
        // passed the number of names held.
        if (job.index() > begun.size())
            begun.append(name);
    };
}

QString failure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& error) {
        return describe(error);
    }
    return {};
}

QStringList entries(const QString& folder) {
    QStringList found;
    // System is needed to list links whose target is missing.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = base.relativeFilePath(info.filePath());
        // isDir() follows links, so a link to a folder has to be ruled out to get no slash.
        if (info.isDir() && !info.isSymLink())
            relative += u'/';
        found.append(relative);
    }
    found.sort();
    return found;
}

QStringList leftovers(const QString& folder) {
    QStringList found;
    for (const QString& entry : entries(folder)) {
        if (QFileInfo(entry).fileName().startsWith(QStringLiteral(".ferrily-")))
            found.append(entry);
    }
    return found;
}

QString nested(int levels) {
    QStringList parts;
    for (int i = 0; i < levels; ++i)
        parts.append(QStringLiteral("d"));
    return parts.join(u'/');
}

} // namespace ferrily::test
