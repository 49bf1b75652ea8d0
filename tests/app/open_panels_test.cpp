#include "app/panels/open_panels.h"
#include "tests/support/test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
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

// Selects the rows named in the dialog's list, as clicks with Ctrl held would.
void selectRows(QFileDialog& dialog, const QStringList& names) {
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    list->setFocus();
    QItemSelectionModel* selection = list->selectionModel();
    selection->clearSelection();
    for (const QString& name : names) {
        const QModelIndexList found = list->model()->match(
            list->rootIndex().isValid() ? list->model()->index(0, 0, list->rootIndex())
                                        : list->model()->index(0, 0),
            Qt::DisplayRole, name, 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        selection->select(found.first(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Waits until the dialog's list shows its folder's rows; the file system model reads them later.
void waitForRows(QFileDialog& dialog, int rows) {
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 200 && list->model()->rowCount(list->rootIndex()) < rows; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_GE(list->model()->rowCount(list->rootIndex()), rows);
}

QString confirmText(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Open)->text() : QString();
}

// Names with the quote that parts the name field's list, a folder among files, a typed path.
TEST(OpenPanels, SendTakesTheSelectedRowsAndATypedFolderPathOpensIt) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral("Photos/Trip/Day 1"));
    writeFile(home.filePath(QStringLiteral("Photos/w\"x.txt")), "w");
    writeFile(home.filePath(QStringLiteral("Photos/y.txt")), "y");
    writeFile(home.filePath(QStringLiteral("Photos/z.txt")), "z");
    OpenPanels panels(nullptr);
    const QString photos = home.filePath(QStringLiteral("Photos"));

    // Two of three files, one with a double quote: only those two go.
    whenDialogShows([&](QFileDialog& dialog) {
        dialog.setDirectory(photos);
        waitForRows(dialog, 4);
        selectRows(dialog, {QStringLiteral("w\"x.txt"), QStringLiteral("y.txt")});
        EXPECT_EQ(confirmText(dialog), QStringLiteral("Copy to Camera"));
        confirm(dialog);
    });
    QStringList chosen = panels.chooseFiles(QStringLiteral("Copy to Camera"));
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{home.filePath(QStringLiteral("Photos/w\"x.txt")),
                                   home.filePath(QStringLiteral("Photos/y.txt"))}));

    // A file and a folder together: the button keeps the copy verb, and both go.
    QString shown;
    whenDialogShows([&](QFileDialog& dialog) {
        dialog.setDirectory(photos);
        waitForRows(dialog, 4);
        selectRows(dialog, {QStringLiteral("z.txt"), QStringLiteral("Trip")});
        shown = confirmText(dialog);
        confirm(dialog);
    });
    chosen = panels.chooseFiles(QStringLiteral("Copy to Camera"));
    chosen.sort();
    EXPECT_EQ(shown, QStringLiteral("Copy to Camera"));
    EXPECT_EQ(chosen, (QStringList{home.filePath(QStringLiteral("Photos/Trip")),
                                   home.filePath(QStringLiteral("Photos/z.txt"))}));

    // A folder's path typed and confirmed opens it in the dialog; nothing is sent until a row
    // there is chosen.
    QString opened;
    QString typedButton;
    whenDialogShows([&](QFileDialog& dialog) {
        dialog.setDirectory(photos);
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Trip/Day 1"));
        typedButton = confirmText(dialog);
        QTest::keyClick(field, Qt::Key_Return);
        opened = dialog.directory().absolutePath();
        EXPECT_TRUE(dialog.isVisible()) << "the typed folder was sent";
        dialog.reject();
    });
    EXPECT_TRUE(panels.chooseFiles(QStringLiteral("Copy to Camera")).isEmpty());
    EXPECT_EQ(typedButton, QStringLiteral("&Open"));
    EXPECT_EQ(opened, home.filePath(QStringLiteral("Photos/Trip/Day 1")));

    qputenv("HOME", savedHome);
}

} // namespace
} // namespace ferrily::test
