// New folders, renames and deletes through the model, on the in-memory phone.
#include "model/model.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "tests/support/model_fixture.h"

using namespace ferrily;
using namespace ferrily::test;

namespace {

const QString unusable =
    QStringLiteral("That name can’t be used on the phone. Leave out / : ? * \" < > | \\, and "
                   "don’t use “.” or “..” alone.");

// The name passed is the one already on the phone, in its own spelling, not the one typed: asking
// for "NOTES" is answered with "Notes".
QString already(const QString& name) {
    return QStringLiteral("This folder already has “") + name +
           QStringLiteral("”. Choose another name.");
}

class ManageTest : public ModelTest {
protected:
    // The tree is built on next before a test calls plugIn; afterwards the tests reach the
    // connected phone through phone. Download starts with three entries, and the contents are 10,
    // 4 and 1 bytes long, which the size order and the free space test rely on.
    ManageTest() {
        download = next->addFolder(QStringLiteral("Download"));
        photo = next->addFile(QStringLiteral("photo.jpg"), "jpeg-bytes", download);
        next->addFile(QStringLiteral("Caf\u00E9.txt"), "menu", download);
        notes = next->addFolder(QStringLiteral("Notes"), download);
        next->addFile(QStringLiteral("a.txt"), "a", notes);
    }

    // Looks through all rows, so it also finds an entry that the filter hides; names() lists just
    // the visible ones, in display order.
    Item row(const QString& name) const {
        for (const Item& item : model_rows())
            if (item.name == name)
                return item;
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    QList<Item> model_rows() const {
        // The fixture's model() is not const, while row() is; the cast bridges the two and changes
        // nothing.
        return const_cast<ManageTest*>(this)->model().browsing().rows();
    }
    QStringList names() {
        QStringList shown;
        for (const Item& item : model().browsing().visible())
            shown.append(item.name);
        return shown;
    }

    quint32 download = 0;
    quint32 photo = 0;
    quint32 notes = 0;
};

TEST_F(ManageTest, NamesForANewFolderOrARenameAreRefusedInOneSentence) {
    plugIn();
    ASSERT_EQ(model().browsing().path().last().name, QStringLiteral("Download"));
    const Item jpeg = row(QStringLiteral("photo.jpg"));
    // A name the phone itself gave may hold what a typed one may not.
    Item asked = jpeg;
    // Only this copy has the odd name. It keeps the id of photo.jpg, and the phone itself has no
    // such entry.
    asked.name = QStringLiteral("why?.jpg");
    // Without renamed the name is meant for a new folder, and without refusal it is accepted.
    struct Case {
        const char* what;
        QString name;
        std::optional<Item> renamed;
        std::optional<QString> refusal;
    };
    // Names are compared without regard to case or to how an accent is composed, so "Cafe" with a
    // combining accent meets the "Café.txt" in the folder. The long names are plain ASCII, so
    // characters equal bytes: 250 pass and 251 do not. In a rename the entry's own name does not
    // count as taken, and an unchanged name passes even with a character that is refused when
    // typed.
    const QList<Case> cases{
        {"empty", QString(), std::nullopt, unusable},
        {"a dot", QStringLiteral("."), std::nullopt, unusable},
        {"two dots", QStringLiteral(".."), std::nullopt, unusable},
        {"a slash", QStringLiteral("a/b"), std::nullopt, unusable},
        {"a zero byte", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), std::nullopt,
         unusable},
        {"251 bytes", QString(251, u'a'), std::nullopt,
         QStringLiteral("Shorten the filename and try again.")},
        {"250 bytes", QString(250, u'a'), std::nullopt, std::nullopt},
        {"another case", QStringLiteral("PHOTO.JPG"), std::nullopt,
         already(QStringLiteral("photo.jpg"))},
        {"decomposed accent", QStringLiteral("Cafe\u0301.txt"), std::nullopt,
         already(QStringLiteral("Caf\u00E9.txt"))},
        {"a folder's name", QStringLiteral("notes"), std::nullopt,
         already(QStringLiteral("Notes"))},
        // The phone refuses these in sends too, where they become "-"; typed, they are refused.
        {"a colon", QStringLiteral("Trip: day 1"), std::nullopt, unusable},
        {"a colon and a question mark", QStringLiteral("a:b?.txt"), std::nullopt, unusable},
        {"markup", QStringLiteral("<b>bold.txt"), std::nullopt, unusable},
        {"a double quote", QStringLiteral("w\"x"), std::nullopt, unusable},
        {"a star", QStringLiteral("*"), std::nullopt, unusable},
        {"a bar", QStringLiteral("a|b"), std::nullopt, unusable},
        {"a backslash", QStringLiteral("a\\b"), std::nullopt, unusable},
        {"rename to a refused name", QStringLiteral("photo?.jpg"), jpeg, unusable},
        {"a phone's own name, unchanged", QStringLiteral("why?.jpg"), asked, std::nullopt},
        {"a phone's own name, changed", QStringLiteral("why?.jpeg"), asked, unusable},
        {"what Android takes", QStringLiteral("Été #1 [x] {y} 100%"), std::nullopt, std::nullopt},
        {"free", QStringLiteral("Holiday"), std::nullopt, std::nullopt},
        {"rename to the same name", QStringLiteral("photo.jpg"), jpeg, std::nullopt},
        {"rename to its own name in capitals", QStringLiteral("Photo.JPG"), jpeg, std::nullopt},
        {"rename onto another entry", QStringLiteral("NOTES"), jpeg,
         already(QStringLiteral("Notes"))},
        {"rename onto another entry decomposed", QStringLiteral("cafe\u0301.TXT"), jpeg,
         already(QStringLiteral("Caf\u00E9.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(model().entries().refusal(c.name, c.renamed), c.refusal);
    }

    // The model refuses on its own too, whatever a view let through, and creates nothing.
    const int listings = phone->lists();
    model().entries().makeFolder(QStringLiteral("NOTES"));
    // Checked without settling first: a clash with a row already shown is refused at once, before
    // anything goes to the lane.
    EXPECT_EQ(model().runs().notice(), already(QStringLiteral("Notes")));
    EXPECT_TRUE(model().runs().problem());
    model().entries().rename(jpeg, QStringLiteral(".."));
    EXPECT_EQ(model().runs().notice(), unusable);
    // Lets anything that had been queued by mistake run, so that the two checks below would notice
    // it.
    settle();
    // Still photo.jpg, Café.txt and Notes.
    EXPECT_EQ(phone->children(download).size(), 3);
    EXPECT_EQ(phone->lists(), listings) << "a refused name reached the phone";
}

TEST_F(ManageTest, TheProposedFolderNameIsNumberedPastEveryNameInUse) {
    struct Case {
        const char* what;
        QStringList present;
        QString proposed;
    };
    // In the third case "NEW FOLDER" takes the plain name and "new folder (2)" the first number,
    // which leaves 3. In the last one the plain name is free, so the numbered copy does not
    // matter.
    const QList<Case> cases{
        {"an empty folder", {}, QStringLiteral("New folder")},
        {"taken", {QStringLiteral("New folder")}, QStringLiteral("New folder (2)")},
        {"taken in other cases",
         {QStringLiteral("NEW FOLDER"), QStringLiteral("new folder (2)")},
         QStringLiteral("New folder (3)")},
        {"only a numbered copy", {QStringLiteral("New folder (2)")}, QStringLiteral("New folder")},
    };
    // The ids are in the same order as the cases, and the loop after plugIn pairs them by index.
    QList<quint32> folders;
    for (const Case& c : cases) {
        // Each case gets a folder of its own in the root, named after the case, so that no case
        // sees another's names.
        folders.append(next->addFolder(QString::fromLatin1(c.what)));
        for (const QString& name : c.present)
            next->addFolder(name, folders.last());
    }
    plugIn();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        model().browsing().browse(
            QList<Item>{Item::root, Item{folders[i], QString::fromLatin1(cases[i].what), true, 0,
                                         std::nullopt}},
            std::nullopt, false, false);
        // The proposal is made from the rows of the folder shown, so the listing has to arrive
        // first.
        settle();
        EXPECT_EQ(model().entries().freeFolderName(), cases[i].proposed);
    }
}

TEST_F(ManageTest, ANewFolderShowsSelectedWithoutReadingTheFolderAgain) {
    plugIn();
    // The filter lets Notes and photo.jpg through but neither Café.txt nor "Trip day 1". With the
    // order and direction set below, it would show if the folder were browsed afresh.
    model().browsing().setFilter(QStringLiteral("o"));
    model().browsing().setOrder(Order::size);
    model().browsing().setAscending(false);
    // Taken after plugIn, so the listing that filled the rows is already in the count.
    const int listings = phone->lists(download);

    // The line break in the typed name becomes a space, and the folder is looked up as "Trip day
    // 1".
    model().entries().makeFolder(QStringLiteral("Trip\nday 1"));
    settle();
    ASSERT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
    const std::optional<Item> made = phone->find(QStringLiteral("Trip day 1"), download);
    ASSERT_TRUE(made.has_value()) << "the name passes the same name safety as every copy";
    // The new folder is selected by its id although the filter hides it at this moment.
    EXPECT_EQ(model().browsing().selected(), QSet<quint32>{made->id});
    EXPECT_EQ(model().browsing().filter(), QStringLiteral("o")) << "the folder was browsed again";
    EXPECT_EQ(model().browsing().order(), Order::size);
    EXPECT_FALSE(model().browsing().ascending());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Notes"), QStringLiteral("photo.jpg")}))
        << "filtered out, the new folder is still a row";
    model().browsing().setFilter(QString());
    // With the filter gone the folder shows without another browse, so its row had been there all
    // along.
    EXPECT_TRUE(names().contains(QStringLiteral("Trip day 1")));
    // Once to judge the name against the phone, once to read the new folder as the phone lists it.
    EXPECT_EQ(phone->lists(download), listings + 2);
}

TEST_F(ManageTest, TheNameIsJudgedAgainstThePhoneNotOnlyTheRows) {
    plugIn();
    // Another program made it after the folder was read.
    phone->addFolder(QStringLiteral("Later"), download);
    // The rows do not have "Later" yet, so the first check lets the name through. The clash is
    // found on the lane, where the folder is listed again, and differs in case as well.
    model().entries().makeFolder(QStringLiteral("later"));
    // Unlike a clash with a shown row, this refusal is there only once the lane is done.
    settle();
    EXPECT_EQ(model().runs().notice(), already(QStringLiteral("Later")));
    EXPECT_TRUE(model().runs().problem());
    // The three entries from the start and "Later"; no second folder was made.
    EXPECT_EQ(phone->children(download).size(), 4);

    model().entries().rename(row(QStringLiteral("photo.jpg")), QStringLiteral("LATER"));
    settle();
    EXPECT_EQ(model().runs().notice(), already(QStringLiteral("Later")));
    // The old name still leads to the same id, so the refused rename changed nothing on the phone.
    EXPECT_EQ(phone->find(QStringLiteral("photo.jpg"), download)->id, photo);
}

TEST_F(ManageTest, ARenameKeepsTheSelectionAndTheSort) {
    plugIn();
    model().browsing().setOrder(Order::size);
    model().browsing().setAscending(true);
    // The selection holds ids, and a rename keeps the id, so photo must still be selected
    // afterwards.
    model().browsing().setSelected({photo});

    model().entries().rename(row(QStringLiteral("photo.jpg")), QStringLiteral("zebra.jpg"));
    settle();
    ASSERT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
    EXPECT_EQ(phone->find(QStringLiteral("zebra.jpg"), download)->id, photo);
    EXPECT_EQ(model().browsing().selected(), QSet<quint32>{photo});
    EXPECT_EQ(model().browsing().order(), Order::size);
    // Folders come first, then the files by size: Café.txt with 4 bytes before zebra.jpg with 10.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Notes"), QStringLiteral("Caf\u00E9.txt"),
                                    QStringLiteral("zebra.jpg")}));

    // A phone that refuses: its sentence in the notice, the row as it was.
    phone->failRename.insert(QStringLiteral("zebra.jpg"),
                             QStringLiteral("Your phone refused to rename “zebra.jpg”. Try "
                                            "another name, or rename it on the phone."));
    // The phone's refusal is keyed by the name the entry has now, not by the one asked for.
    model().entries().rename(row(QStringLiteral("zebra.jpg")), QStringLiteral("yak.jpg"));
    settle();
    // The phone's own sentence reaches the notice unchanged, with nothing added.
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("Your phone refused to rename “zebra.jpg”. Try "
                             "another name, or rename it on the phone."));
    EXPECT_TRUE(model().runs().problem());
    EXPECT_TRUE(names().contains(QStringLiteral("zebra.jpg")));
}

TEST_F(ManageTest, ADeleteThePhoneRefusesSaysHowFarItGot) {
    // One after the other on the same folder, which loses one more file each time.
    const struct {
        const char* refused;
        QString sentence;
        QStringList removed;
    } rows[] = {
        {"a.txt", QStringLiteral("Your phone refused to delete “a.txt”. Nothing was deleted."), {}},
        {"b.txt",
         QStringLiteral("Your phone refused to delete “b.txt”. 1 of 5 files and folders was "
                        "deleted; the others are still on your phone."),
         {QStringLiteral("a.txt")}},
        {"d.txt",
         QStringLiteral("Your phone refused to delete “d.txt”. 2 of 4 files and folders were "
                        "deleted; the others are still on your phone."),
         {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}},
    };
    // Added in this order after a.txt, which is the order in which the passes below expect them to
    // be deleted.
    next->addFile(QStringLiteral("b.txt"), "b", notes);
    next->addFile(QStringLiteral("c.txt"), "c", notes);
    next->addFile(QStringLiteral("d.txt"), "d", notes);
    plugIn();
    for (const auto& refusal : rows) {
        SCOPED_TRACE(refusal.refused);
        const QString refused = QString::fromLatin1(refusal.refused);
        // The file refused in the pass before must be deletable in this one, or the delete would
        // stop there again.
        phone->failRemove.clear();
        // The phone supplies just the first sentence; how many entries went is added by the
        // delete.
        phone->failRemove.insert(refused, QStringLiteral("Your phone refused to delete “") +
                                              refused + QStringLiteral("”."));
        const int listings = phone->lists(download);

        model().entries().remove({row(QStringLiteral("Notes"))});
        EXPECT_TRUE(transfers.contains(QStringLiteral("Deleting from phone")));
        settle();
        EXPECT_EQ(model().runs().notice(), refusal.sentence);
        EXPECT_TRUE(model().runs().problem());
        // The phone's record has to agree with the count in the sentence, so nothing was deleted
        // after the refusal.
        EXPECT_EQ(phone->removed(), refusal.removed);
        EXPECT_GT(phone->lists(download), listings) << "the folder is read again after a failure";
        // A folder goes after what it holds, so a refusal inside Notes leaves Notes itself in
        // place.
        EXPECT_TRUE(names().contains(QStringLiteral("Notes")));
    }
}

// No test phone does it, but a phone that lists an object twice, or a folder inside itself or
// inside what it holds, must not have anything deleted twice nor be walked for ever.
TEST_F(ManageTest, APhoneThatListsAnObjectTwiceOrInsideItselfHasEachDeletedOnce) {
    const quint32 sub = next->addFolder(QStringLiteral("Sub"), notes);
    next->addFile(QStringLiteral("b.txt"), "b", sub);
    const Item folder = next->item(notes);
    int listings = 0;
    // With this in place Notes lists a.txt and Sub twice each and then itself, and Sub lists b.txt
    // twice and then Notes, its own parent. Other folders are listed as they are.
    next->lies = [&, sub, folder](quint32 parent, QList<Item> entries) {
        // Rather than loop for ever, the phone gives up.
        if (++listings > 50)
            throw TransferError(QStringLiteral("The phone stopped answering."));
        if (parent == notes || parent == sub) {
            entries += entries;
            entries.append(folder);
        }
        return entries;
    };
    plugIn();
    model().entries().remove({row(QStringLiteral("Notes"))});
    settle();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Deleted “Notes”"));
    EXPECT_FALSE(model().runs().problem());
    // The order is not the point here, so a sorted copy is compared. A second delete of the same
    // object would show as a repeated name.
    QStringList removed = phone->removed();
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral("Notes"), QStringLiteral("Sub"),
                                    QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_FALSE(names().contains(QStringLiteral("Notes")));
}

TEST_F(ManageTest, ADeleteStoppedBeforeItStartsDeletesNothingAndSaysSo) {
    plugIn();
    // Holding the lane keeps the delete waiting, so the stop surely arrives before its first step.
    gate.close(lane());
    model().entries().remove({row(QStringLiteral("photo.jpg"))});
    model().runs().stopRuns();
    // The gate must open before settle, which waits for the lane to finish.
    gate.open();
    settle();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Delete stopped. Nothing was deleted."));
    EXPECT_TRUE(phone->removed().isEmpty());
    EXPECT_FALSE(model().runs().busy());
}

TEST_F(ManageTest, ACompleteDeleteDropsTheRowsAndTheirSelection) {
    plugIn();
    // Read before the delete, as the base for the comparison below.
    const quint64 free = model().connection().info()->free;
    model().browsing().setSelected({photo, notes});
    model().entries().remove(model().browsing().selectedItems());
    settle();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Deleted 2 items"));
    EXPECT_FALSE(model().runs().problem());
    // Café.txt was not selected, and it is the one row left.
    EXPECT_EQ(names(), QStringList{QStringLiteral("Caf\u00E9.txt")});
    EXPECT_TRUE(model().browsing().selected().isEmpty());
    // In display order, folders first, and a folder after what it holds.
    EXPECT_EQ(phone->removed(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("Notes"),
                                             QStringLiteral("photo.jpg")}));
    // The 11 bytes are the 10 of photo.jpg and the 1 of a.txt inside Notes; the folder itself adds
    // nothing.
    EXPECT_EQ(model().connection().info()->free, free + 11)
        << "the space the files took is read again";
    EXPECT_GE(phone->refreshes(), 1);

    model().entries().remove({row(QStringLiteral("Caf\u00E9.txt"))});
    settle();
    // A single entry is named in the notice, where several are counted.
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Deleted “Caf\u00E9.txt”"));
}

// The inbox folder, with a share the companion app left for this computer.
class InboxGuardTest : public ManageTest {
protected:
    // The settings file and the resource folder are pointed at test paths, so the test does not
    // read those of the user running it. The inbox then gets two files that carry the same key in
    // their names: a share and a request.
    InboxGuardTest() {
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(folder(QStringLiteral("resources")));
        inbox = next->addFolder(QStringLiteral("Ferrily"), download);
        next->addFile(QStringLiteral("DS1_") + key +
                          QStringLiteral("_00112233445566778899aabb_beach.jpg"),
                      "photo", inbox);
        request = next->addFile(QStringLiteral("DR4_") + key + QStringLiteral(".txt"),
                                QByteArray("WAIT ") + key.toLatin1(), inbox);
    }
    ~InboxGuardTest() override {
        // Both settings apply to the whole process, so they are undone here or later tests would
        // run with this test's paths.
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // The initializer runs before the constructor's body, which already builds file names from the
    // key.
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    quint32 inbox = 0;
    quint32 request = 0;
};

TEST_F(InboxGuardTest, ThePendingInboxIsNeitherDeletedNorRenamed) {
    plugIn();
    // Turned off before the inbox is checked; otherwise a receive could start and take the share
    // that has to stay pending here.
    model().receiving().setAutoReceive(false);
    // The check tells the model what is waiting in the inbox, which the guard goes by.
    model().receiving().checkInbox();
    settle();
    ASSERT_FALSE(model().runs().busy());
    const QString guarded = QStringLiteral(
        "“Ferrily” holds shares on their way to this computer. Receive them first, then "
        "try again.");

    // Directly, and as part of the folder above it.
    model().entries().remove({row(QStringLiteral("Ferrily"))});
    settle();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Nothing was deleted: ") + guarded);
    // Download is a row only in the root, so the view has to move there before it can be chosen.
    model().browsing().browse(QList<Item>{Item::root}, std::nullopt, false, false);
    settle();
    model().entries().remove({row(QStringLiteral("Download"))});
    settle();
    // The sentence names the inbox found inside Download, not the folder that was chosen.
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Nothing was deleted: ") + guarded);
    EXPECT_TRUE(phone->removed().isEmpty());
    // The share and the request are both still there.
    EXPECT_EQ(phone->children(inbox).size(), 2);

    // The path takes the phone's own Item for Download, because browsing needs its real id.
    model().browsing().browse(QList<Item>{Item::root, *phone->find(QStringLiteral("Download"))},
                              std::nullopt, false, false);
    settle();
    model().entries().rename(row(QStringLiteral("Ferrily")), QStringLiteral("Old inbox"));
    settle();
    // The same guard speaks for a rename, but without the words about deleting in front.
    EXPECT_EQ(model().runs().notice(), guarded);
    EXPECT_TRUE(phone->find(QStringLiteral("Ferrily"), download).has_value());

    // Other entries of the same folder go as usual.
    model().entries().remove({row(QStringLiteral("photo.jpg"))});
    settle();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Deleted “photo.jpg”"));
}

// The companion app's control files inside the inbox are as much its own as the folder.
TEST_F(InboxGuardTest, ThePendingInboxsRequestFileIsNeitherDeletedNorRenamed) {
    plugIn();
    model().receiving().setAutoReceive(false);
    model().receiving().checkInbox();
    settle();
    model().browsing().browse(QList<Item>{Item::root, *phone->find(QStringLiteral("Download")),
                                          *phone->find(QStringLiteral("Ferrily"), download)},
                              std::nullopt, false, false);
    settle();
    const QString guarded = QStringLiteral(
        "“Ferrily” holds shares on their way to this computer. Receive them first, then "
        "try again.");
    // The folder's rows leave it out; a stale selection or a drag can still name it.
    const std::optional<Item> found =
        phone->find(QStringLiteral("DR4_") + key + QStringLiteral(".txt"), inbox);
    // Ends the test if the file is missing, since the next line reads the value.
    ASSERT_TRUE(found.has_value());
    const Item requestRow = *found;
    // The one row is the share, which also makes first() below valid. The request file is on the
    // phone but not among the rows.
    ASSERT_EQ(model_rows().size(), 1);

    // The request file alone, then together with the share's row. In the second case one guarded
    // entry refuses the whole delete, so the share stays too.
    const QList<QList<Item>> deletes{{requestRow}, {model_rows().first(), requestRow}};
    for (const QList<Item>& chosen : deletes) {
        SCOPED_TRACE(chosen.size());
        model().entries().remove(chosen);
        settle();
        EXPECT_EQ(model().runs().notice(), QStringLiteral("Nothing was deleted: ") + guarded);
        EXPECT_TRUE(model().runs().problem());
        EXPECT_TRUE(phone->removed().isEmpty());
    }
    // The new name is one the phone could take, so the refusal comes from the guard and not from
    // the name check.
    model().entries().rename(requestRow, QStringLiteral("DR4_renamed.txt"));
    settle();
    EXPECT_EQ(model().runs().notice(), guarded);
    EXPECT_EQ(phone->children(inbox).size(), 2);
    EXPECT_TRUE(phone->find(requestRow.name, inbox).has_value());
}

TEST_F(InboxGuardTest, WithNothingPendingTheInboxFolderCanGo) {
    phone = nullptr;
    // The entry is picked by its id; the other fields are left blank.
    next->remove(Item{request, QString(), false, 0, std::nullopt});
    plugIn();
    model().receiving().setAutoReceive(false);
    model().receiving().checkInbox();
    settle();
    // The share itself is pending until delivered: take it away as the companion app would.
    for (const Item& item : phone->children(inbox))
        phone->remove(item);
    // The first check still saw the share. Checking again lets the model learn that nothing is
    // pending, and only then does the guard let the folder go.
    model().receiving().checkInbox();
    settle();
    model().entries().remove({row(QStringLiteral("Ferrily"))});
    settle();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Deleted “Ferrily”"));
    // The phone is asked as well, so the notice is not the only evidence that the folder went.
    EXPECT_FALSE(phone->find(QStringLiteral("Ferrily"), download).has_value());
}

} // namespace
