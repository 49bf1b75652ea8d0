#include "app/panels/open_panels.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace ferrily::test {
namespace {

// Clicks the dialog's confirm button, as the user would.
void confirm(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* button = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
}

// Answers the next modal file dialog with answer, once it is up.
void whenDialogShows(std::function<void(QFileDialog&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

TEST(OpenPanels, SendTakesFilesAndFoldersTogetherAndStartsWhereTheLastChoiceWas) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral("Photos/Trip"));
    writeFile(home.filePath(QStringLiteral("Photos/a.jpg")), "a");
    OpenPanels panels(nullptr);

    QString started;
    QString accept;
    whenDialogShows([&](QFileDialog& dialog) {
        started = dialog.directory().absolutePath();
        accept = dialog.labelText(QFileDialog::Accept);
        dialog.setDirectory(home.filePath(QStringLiteral("Photos")));
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"a.jpg\" \"Trip\""));
        confirm(dialog);
    });
    const QStringList chosen = panels.chooseFiles(QStringLiteral("Copy to Camera"));
    EXPECT_EQ(started, QDir(home.path()).absolutePath()) << "not the program's working folder";
    EXPECT_EQ(accept, QStringLiteral("Copy to Camera"));
    EXPECT_EQ(chosen, (QStringList{home.filePath(QStringLiteral("Photos/a.jpg")),
                                   home.filePath(QStringLiteral("Photos/Trip"))}));

    // The next send starts where the last one came from; cancelling sends nothing.
    whenDialogShows([&](QFileDialog& dialog) {
        started = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_TRUE(panels.chooseFiles(QStringLiteral("Copy to Camera")).isEmpty());
    EXPECT_EQ(started, home.filePath(QStringLiteral("Photos")));

    // Confirming a lone folder takes it rather than opening it.
    whenDialogShows([&](QFileDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("Trip"));
        confirm(dialog);
    });
    EXPECT_EQ(panels.chooseFiles(QStringLiteral("Copy to Camera")),
              QStringList{home.filePath(QStringLiteral("Photos/Trip"))});

    qputenv("HOME", savedHome);
}

} // namespace
} // namespace ferrily::test
