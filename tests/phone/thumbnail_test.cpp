/*
 * Drives thumbnail requests through the whole phone stack against a virtual phone. A test plugs in
 * a phone holding chosen files, opens it on the lane, looks up an item by listing folders, and
 * asks for its thumbnail by id. The files that steer the thumbnails are written into the phone's
 * folder after opening, so each one changes the answers of a session that is already running. Work
 * on the phone object goes through the lane, its destruction included.
 */
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/thumbnails.h"
#include "tests/rig/virtual_phone.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace ferrily;
using ferrily::test::onLane;

namespace {

// Not a decodable picture: the phone hands out bytes; what they are is the views' business.
const std::string smallJpeg = "\xFF\xD8\xFF\xE0 a small photo \xFF\xD9";

class Thumbnail : public ::testing::Test {
protected:
    // The phone is destroyed on the lane it was opened and used on, while that lane still runs.
    void TearDown() override {
        onLane(lane, [&] { phone.reset(); });
    }

    // Precondition for the other helpers: they use phone without a check. The assertion leaves
    // only this function when it fails, not the test that called it.
    void open(std::map<std::string, std::string> files) {
        rig::PhoneOptions options;
        options.files = std::move(files);
        rig.plug(options);
        const QList<USBLink> links = USBLink::detect();
        ASSERT_EQ(links.size(), 1);
        onLane(lane, [&] { phone = MTPPhone::openPhone(links.first(), false); });
    }

    std::filesystem::path phoneDir() { return rig.phone().storage().parent_path(); }

    // Finds the DCIM folder at the top, takes its first child as the camera folder, and searches
    // that by name. A missing name fails the test and gives a default item.
    Item entry(const QString& name) {
        Job job;
        const Item camera = onLane(lane, [&] {
            for (const Item& item : phone->list(rootId, job, {})) {
                if (item.name == QLatin1String("DCIM"))
                    return phone->list(item.id, job, {}).value(0);
            }
            return Item();
        });
        const QList<Item> items = onLane(lane, [&] { return phone->list(camera.id, job, {}); });
        for (const Item& item : items) {
            if (item.name == name)
                return item;
        }
        ADD_FAILURE() << "no " << name.toStdString();
        return {};
    }

    std::optional<QByteArray> thumb(const Item& item) {
        return onLane(lane, [&] { return phone->thumbnail(item.id); });
    }

    // Members are destroyed in reverse order, so the lane ends before the rig it talks to.
    rig::VirtualRig rig;
    Lane lane;
    std::unique_ptr<MTPPhone> phone;
};

TEST_F(Thumbnail, ThePhonesOwnOrASmallPhotoItselfAndNothingForOtherFiles) {
    // One byte past the size up to which a photo can serve as its own thumbnail.
    const std::string big(rig::kOwnThumbMax + 1, 'x');
    open({{"DCIM/Camera/small.jpg", smallJpeg},
          {"DCIM/Camera/big.jpg", big},
          {"DCIM/Camera/given.jpg", big},
          {"DCIM/Camera/notes.txt", "text"}});
    rig::writeThumb(phoneDir(), "DCIM/Camera/given.jpg", "given thumbnail");

    EXPECT_EQ(thumb(entry(QStringLiteral("small.jpg"))), QByteArray::fromStdString(smallJpeg));
    EXPECT_EQ(thumb(entry(QStringLiteral("given.jpg"))), QByteArrayLiteral("given thumbnail"));
    EXPECT_EQ(thumb(entry(QStringLiteral("big.jpg"))), std::nullopt);
    EXPECT_EQ(thumb(entry(QStringLiteral("notes.txt"))), std::nullopt);
    // A refusal leaves the session as it was.
    EXPECT_EQ(thumb(entry(QStringLiteral("small.jpg"))), QByteArray::fromStdString(smallJpeg));
    // The five thumb calls above each have to reach the phone as a GetThumb request (0x100A),
    // refused ones too.
    EXPECT_GE(rig.requests(0x100A), 5);
}

TEST_F(Thumbnail, OneOverTheCapIsRefusedAndOneAtItIsTaken) {
    open({{"DCIM/Camera/a.jpg", smallJpeg}, {"DCIM/Camera/b.jpg", smallJpeg}});
    rig::writeThumb(phoneDir(), "DCIM/Camera/a.jpg", std::string(Phone::thumbMax + 1, 't'));
    rig::writeThumb(phoneDir(), "DCIM/Camera/b.jpg", std::string(Phone::thumbMax, 't'));
    EXPECT_EQ(thumb(entry(QStringLiteral("a.jpg"))), std::nullopt);
    const std::optional<QByteArray> atCap = thumb(entry(QStringLiteral("b.jpg")));
    ASSERT_TRUE(atCap);
    EXPECT_EQ(atCap->size(), Phone::thumbMax);
}

TEST_F(Thumbnail, APhoneWithoutThumbnailsAndASlowOne) {
    open({{"DCIM/Camera/a.jpg", smallJpeg}});
    const Item photo = entry(QStringLiteral("a.jpg"));
    // The item was looked up before this, so just the thumbnail request meets the changed setting.
    rig::writeThumbKnobs(phoneDir(), {.none = true});
    EXPECT_EQ(thumb(photo), std::nullopt);

    // 300,000 microseconds are the 300 ms the clock must show at least.
    rig::writeThumbKnobs(phoneDir(), {.none = false, .delayMicros = 300'000});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(thumb(photo), QByteArray::fromStdString(smallJpeg));
    EXPECT_GE(clock.elapsed(), 300);
}

} // namespace
