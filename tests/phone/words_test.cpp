/*
 * Checks the wording that depends on the desktop: the note about reconnecting, with and without a
 * tray, and the text of shortcuts.
 */
#include "phone/words.h"
#include "tests/support/test_support.h"

using namespace ferrily;

TEST(Words, TheTrayIsPromisedOnlyWhereThereIsOne) {
    EXPECT_EQ(words::recoveryNote(true),
              QStringLiteral("Reconnecting can interrupt an import in your file manager or photo "
                             "app. Closing this window keeps Ferrily in the tray. Quitting stops "
                             "transfers."));
    // Without a tray, closing the window ends the program, so the note must say that instead.
    const QString none = words::recoveryNote(false);
    EXPECT_FALSE(none.contains(QStringLiteral("tray"))) << none.toStdString();
    EXPECT_TRUE(none.contains(QStringLiteral("Closing this window quits Ferrily."))) << none.toStdString();
}

TEST(Words, ShortcutsUseTheControlKey) {
    EXPECT_EQ(words::shortcut(QStringLiteral("R")), QStringLiteral("Ctrl+R"));
    // A key that is not a letter is passed through as it is.
    EXPECT_EQ(words::shortcut(QStringLiteral("↑")), QStringLiteral("Ctrl+↑"));
}
