/*
 * Shows a real Content window over a Rig, whose fake bus and opener play the phone, and checks
 * whether the guide, the files or the preferences sheet is visible. A change on the bus is noticed
 * when the connection is polled, then worked through on the lane and the main loop, so the tests
 * settle these before they look. Preference changes need only the main loop.
 */
#include "app/files/files.h"
#include "app/panels/offline.h"
#include "app/shell/content.h"
#include "model/model.h"
#include "tests/model/fakes.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLabel>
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

    // An empty list takes the phone off the bus; the window learns of it through the next poll.
    rig.bus.attach({});
    rig.model->connection().poll();
    settle(rig.model->lane());
    EXPECT_TRUE(content.offline()->isVisible());
}

// A long hint, as longer languages have, at the window's smallest: the guide scrolls rather than
// squeezing a line of the hint away.
TEST(Content, TheGuideKeepsEveryLineOfALongHintInTheSmallestWindow) {
    Rig rig;
    Content content(*rig.model, nullptr);
    content.resize(content.minimumSize());
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    rig.bus.attach({pixel});
    // The phone is present but refuses to open, and this text becomes the connection's hint.
    rig.opener.answer(FakeOpener::fails(
        QStringLiteral("Unlock your phone to show internal storage. Ferrily will retry. This "
                       "sentence is long enough to need a second and even a third line here.")));
    rig.model->connection().poll();
    settle(rig.model->lane());
    settleMain();
    // The label is found by its text, so the null check below also proves that the guide shows the
    // hint.
    QLabel* hint = nullptr;
    for (QLabel* label : content.offline()->findChildren<QLabel*>())
        if (label->text() == rig.model->connection().hint())
            hint = label;
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->isVisible());
    // heightForWidth gives the room the wrapped text needs at the label's actual width; anything
    // less would cut lines off.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    for (QWidget* child : content.offline()->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        EXPECT_GE(child->height(), child->minimumSizeHint().height())
            << child->metaObject()->className();
    }
}

TEST(Content, PreferencesSheetFollowsTheModelBothWays) {
    Rig rig;
    Content content(*rig.model, nullptr);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    EXPECT_FALSE(content.sheet()->isVisible());

    rig.model->preferences().setOptions(true);
    settleMain();
    EXPECT_TRUE(content.sheet()->isVisible());
    rig.model->preferences().setOptions(false);
    settleMain();
    EXPECT_FALSE(content.sheet()->isVisible());

    // Dismissing the sheet itself (Escape) tells the model.
    rig.model->preferences().setOptions(true);
    settleMain();
    // Fatal on purpose, since Escape sent to a hidden sheet would prove nothing.
    ASSERT_TRUE(content.sheet()->isVisible());
    QTest::keyClick(content.sheet(), Qt::Key_Escape);
    settleMain();
    EXPECT_FALSE(rig.model->preferences().options());
    EXPECT_FALSE(content.sheet()->isVisible());
}

} // namespace
} // namespace ferrily::test
