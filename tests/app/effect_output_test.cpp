#include "app/services/effect_output.h"
#include "phone/bundle.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

// The program's own clips, as the build copies them beside the program.
QString builtResources() {
    return QStringLiteral(FERRILY_BUILT_RESOURCES);
}

TEST(EffectOutput, SystemSoundsAreTheBundledStandInsLoadedOnce) {
    Bundle::setResources(builtResources());
    EffectOutput output;
    const std::shared_ptr<Sound> ping = output.system(QStringLiteral("Ping"));
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(output.system(QStringLiteral("Ping")), ping);
    const auto pop = std::dynamic_pointer_cast<EffectSound>(output.system(QStringLiteral("Pop")));
    ASSERT_NE(pop, nullptr);
    EXPECT_TRUE(waitUntil([&pop] { return pop->status() == QSoundEffect::Ready; }));
    EXPECT_TRUE(waitUntil([&ping] {
        return std::static_pointer_cast<EffectSound>(ping)->status() == QSoundEffect::Ready;
    }));
    EXPECT_EQ(output.system(QStringLiteral("Basso")), nullptr);
    Bundle::setResources(QString());
}

TEST(EffectOutput, ClipsLoadFromFilesAndPlayWithoutAnAudioDevice) {
    EffectOutput output;
    EXPECT_EQ(output.load(QDir(builtResources()).filePath(QStringLiteral("Missing.wav"))), nullptr);
    QTemporaryDir dir;
    EXPECT_EQ(output.load(dir.path()), nullptr); // a folder is no clip

    const auto clip = std::dynamic_pointer_cast<EffectSound>(
        output.load(QDir(builtResources()).filePath(QStringLiteral("Connect.wav"))));
    ASSERT_NE(clip, nullptr);
    // Decoded in the background; the bundled clip must decode.
    EXPECT_TRUE(waitUntil([&clip] { return clip->status() == QSoundEffect::Ready; }))
        << "status " << clip->status();
    // This machine has no sound card: playing must still be harmless.
    clip->stop();
    clip->rewind();
    clip->play();
    settleMain();
    clip->stop();
}

} // namespace
} // namespace ferrily::test
