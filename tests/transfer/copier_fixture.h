#pragma once

#include "phone/job.h"
#include "tests/support/test_phone.h"
#include "tests/support/test_support.h"
#include "transfer/copier.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace ferrily::test {

// What a phone says of a folder it cannot read.
inline const QString unreadableFolder = QStringLiteral(
    "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable.");

// A Copier between a test phone and a fresh local folder.
class CopierTest : public ::testing::Test {
protected:
    void SetUp() override;

    QString root() const { return scratch_.path(); }
    QString at(const QString& relative) const { return root() + u'/' + relative; }

    // The names the job began, in order, without their running numbers.
    QStringList begun;

    TestPhone phone;
    Job job;
    Copier copier{phone, job};

private:
    // Attributes need a file system that keeps user extended attributes: the build tree's own.
    QTemporaryDir scratch_{QStringLiteral(FERRILY_SCRATCH "/copier-XXXXXX")};
};

// The sentence fn failed with, as the user would read it; empty text when it did not fail.
QString failure(const std::function<void()>& fn);

// Every entry below folder, hidden ones included, sorted: "a/" for a folder, "a/b.txt" for
// anything else. Links are not followed.
QStringList entries(const QString& folder);
// The hidden temporary files of copies anywhere below folder.
QStringList leftovers(const QString& folder);

// A phone or local path of nested folders "d/d/…/d" with this many levels.
QString nested(int levels);

} // namespace ferrily::test
