#include "app/content.h"
#include "app/files.h"
#include "app/offline.h"
#include "model/model.h"
#include "tests/model/fakes.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

TEST(Content, ShowsTheGuideUntilAPhoneOpensThenTheFiles) {
    Rig rig;
    Content content(*rig.model, nullptr);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    EXPECT_TRUE(content.offline()->isVisible());
    EXPECT_FALSE(content.files()->isVisible());
    EXPECT_GE(content.minimumWidth(), 842);
    EXPECT_GE(content.minimumHeight(), 594);

    rig.connect();
    settleMain();
    EXPECT_TRUE(content.files()->isVisible());
    EXPECT_FALSE(content.offline()->isVisible());

    rig.bus.attach({});
    rig.model->poll();
    settle(rig.model->lane());
    EXPECT_TRUE(content.offline()->isVisible());
}

TEST(Content, PreferencesSheetFollowsTheModelBothWays) {
    Rig rig;
    Content content(*rig.model, nullptr);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    EXPECT_FALSE(content.sheet()->isVisible());

    rig.model->setOptions(true);
    settleMain();
    EXPECT_TRUE(content.sheet()->isVisible());
    rig.model->setOptions(false);
    settleMain();
    EXPECT_FALSE(content.sheet()->isVisible());

    // Dismissing the sheet itself (Escape) tells the model.
    rig.model->setOptions(true);
    settleMain();
    ASSERT_TRUE(content.sheet()->isVisible());
    QTest::keyClick(content.sheet(), Qt::Key_Escape);
    settleMain();
    EXPECT_FALSE(rig.model->options());
    EXPECT_FALSE(content.sheet()->isVisible());
}

} // namespace
} // namespace ferrily::test
