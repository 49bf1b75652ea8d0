#include "app/effect_output.h"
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
    EXPECT_NE(output.system(QStringLiteral("Pop")), nullptr);
    EXPECT_EQ(output.system(QStringLiteral("Basso")), nullptr);
    Bundle::setResources(QString());
}

TEST(EffectOutput, ClipsLoadFromFilesAndPlayWithoutAnAudioDevice) {
    EffectOutput output;
    EXPECT_EQ(output.load(QDir(builtResources()).filePath(QStringLiteral("Missing.wav"))), nullptr);
    QTemporaryDir dir;
    EXPECT_EQ(output.load(dir.path()), nullptr); // a folder is no clip

    const std::shared_ptr<Sound> clip =
        output.load(QDir(builtResources()).filePath(QStringLiteral("Connect.wav")));
    ASSERT_NE(clip, nullptr);
    // This machine has no sound card: playing must still be harmless.
    clip->stop();
    clip->rewind();
    clip->play();
    settleMain();
    clip->stop();
}

} // namespace
} // namespace ferrily::test
