/*
 * Checks how a list of folder names becomes the chain of phone items from the root down. Each test
 * fills a TestPhone, calls resolve with a Job, then compares the returned chain with the phone's
 * logs of listed and made folders. Errors come back as TransferError, whose sentence the tests
 * compare word for word.
 */
#include "phone/bundle.h"
#include "phone/job.h"
#include "phone/place.h"
#include "phone/transfer_error.h"
#include "tests/support/test_phone.h"
#include "tests/support/test_support.h"
#include "transfer/resolve.h"

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Gives an empty string when nothing is thrown, so a call that wrongly succeeds fails the
// comparison with its sentence. Other exception types escape and fail the test.
QString failure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const TransferError& error) {
        return error.reason();
    }
    return {};
}

} // namespace

TEST(Resolve, FindsFoldersIgnoringCaseAndCreatesNothing) {
    TestPhone phone;
    phone.add(rootId, QStringLiteral("pictures"), false); // a file of the same name is no folder
    const Item pictures = phone.add(rootId, QStringLiteral("PICTURES"), true);
    const Item shots = phone.add(pictures.id, QStringLiteral("screenshots"), true);
    Job job;
    // Creation is allowed in the second pass, and folders found under another case must still not
    // be made again.
    for (bool create : {false, true}) {
        const QList<Item> path = resolve(phone, Place(Place::shots).path(), create, job);
        EXPECT_EQ(path, (QList<Item>{Item::root, pictures, shots}));
    }
    EXPECT_TRUE(phone.made().isEmpty());
    // The log runs over both passes: two names looked up twice make four listings.
    EXPECT_EQ(phone.listed().size(), 4) << "one listing per name";
}

TEST(Resolve, CreatesOnlyTheMissingFolders) {
    TestPhone phone;
    const Item dcim = phone.add(rootId, QStringLiteral("DCIM"), true);
    Job job;
    const QList<Item> path = resolve(phone, Place(Place::camera).path(), true, job);
    // Stops here on a shorter path, since the lines below index into it.
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[1], dcim);
    EXPECT_EQ(phone.made(), QStringList{QStringLiteral("Camera")});
    EXPECT_EQ(path[2].name, QStringLiteral("Camera"));
    EXPECT_TRUE(path[2].folder);
    EXPECT_EQ(path[2].size, 0u);
    EXPECT_FALSE(path[2].modified.has_value());

    const QList<Item> again = resolve(phone, Place(Place::camera).path(), true, job);
    EXPECT_EQ(again[2].id, path[2].id) << "the created folder is found next time";
    EXPECT_EQ(phone.made().size(), 1);
}

TEST(Resolve, EmptyNamesGiveTheRootWithoutTouchingThePhone) {
    TestPhone phone;
    Job job;
    EXPECT_EQ(resolve(phone, {}, false, job), QList<Item>{Item::root});
    EXPECT_TRUE(phone.listed().isEmpty());
}

TEST(Resolve, MissingFolderSentences) {
    TestPhone phone;
    phone.add(rootId, QStringLiteral("Download"), true);
    Job job;
    // Download exists, so the sentence is about the folder missing inside it.
    EXPECT_EQ(failure([&] { resolve(phone, Place(Place::pickup).path(), false, job); }),
              QStringLiteral("There\u2019s no ") + Bundle::inboxFolder() +
                  QStringLiteral(" folder yet. Open Internal storage to browse, or drop a file on "
                                 "this shortcut to create the folder."));

    Job stopped;
    stopped.cancel();
    // Creation is allowed here, yet the cancelled job ends the call before any folder is made.
    EXPECT_EQ(failure([&] { resolve(phone, Place(Place::pickup).path(), true, stopped); }),
              QStringLiteral("Copy stopped. Completed files were kept."));
    EXPECT_TRUE(phone.made().isEmpty());
}

TEST(Resolve, PhoneErrorsPassThrough) {
    TestPhone phone;
    const Item music = phone.add(rootId, QStringLiteral("Music"), true);
    const QString sentence = QStringLiteral(
        "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable.");
    // The fault is tied to the id of Music, so the root still lists and the error comes one level
    // down, while looking for x.
    phone.inject({.call = TestPhone::Call::list, .id = music.id, .sentence = sentence});
    Job job;
    EXPECT_EQ(failure([&] {
                  resolve(phone, {QStringLiteral("Music"), QStringLiteral("x")}, true, job);
              }),
              sentence);
}
