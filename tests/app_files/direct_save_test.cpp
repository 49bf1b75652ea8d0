/*
 * Checks dragging phone files out to other X programs by the Direct Save protocol, where the drop
 * target tells the source which file to write. Off X, one test starts Xvfb and runs the remaining
 * cases in a second copy of the test binary. Two cases play the target by hand, through a property
 * on the source window and direct calls to the offer's data. The others drag table rows onto a
 * separate X client, whose worker thread answers the drag while the main thread moves the mouse.
 * The two threads meet in a position counter and a done flag, and the client's results may be read
 * only after that flag is set. The checks compare the target's answer, the file on disk and the
 * notice the user sees.
 */
#include "app/files/browser_table.h"
#include "app/files/file_offer.h"
#include "app/files/files.h"
#include "tests/app_files/view_fixture.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

// Qt's X11 platform opens the session bus through libdbus, which keeps one buffer to the end.
extern "C" const char* __lsan_default_suppressions() {
    // Each line is a pattern matched against the stack of a leak, so leaks that did not pass
    // through libdbus are still reported. The leak checker finds this function by its fixed name,
    // which is why it has C linkage.
    return "leak:libdbus-1.so\n";
}

namespace ferrily::test {
namespace {

// Asks which Qt platform is running, not whether a display exists: under Wayland or offscreen it
// is false even when DISPLAY is set.
bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The cases below need an X server; this runs them in a copy of the test binary under Xvfb.
TEST(DirectSaveOnX, PassesUnderAnXServer) {
    if (onX())
        GTEST_SKIP() << "already on X: the cases run directly";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    QProcess server;
    // With -displayfd the server picks a free display number itself and writes it to the given
    // descriptor, here its standard output. Test runs side by side therefore do not fight over a
    // fixed number.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    // The number may arrive in pieces, so reading goes on until the newline that ends it. The wait
    // fails after 10 seconds of silence or when the server exits, and the assertion below then
    // reports it. A reply of "99" and a newline becomes the display ":99".
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"),
                       QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    // Replaces any platform inherited from this run, such as offscreen; otherwise onX() would be
    // false in the child and its cases would skip.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter names the other suite only, so the child does not run this test again and start a
    // server of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DirectSaveTest.*")});
    // If this assertion returns early, the QProcess destructors kill both the child and the
    // server, so neither outlives the test.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    server.terminate();
    server.waitForFinished();

    // An exit code of 0 is not enough, since googletest also returns it when the filter matches
    // nothing or when cases skip. The output must therefore show a pass, of more than 0 tests,
    // with nothing skipped.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ]"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  PASSED  ] 0 tests"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
}

// Plays the drop target's side of Direct Save against an OfferData, on a real X server.
class DirectSaveTest : public PaneTest {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps googletest from running the test body, so
        // the bodies can use x without testing it.
        if (!onX())
            GTEST_SKIP() << "needs X; DirectSaveOnX runs it under Xvfb";
        // This is Qt's own connection, borrowed for the test, so the fixture does not disconnect
        // it.
        x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        ASSERT_NE(x, nullptr);
    }

    // The 0 asks the server to create the atom if no client has named it yet. The reply is
    // allocated by xcb and has to be freed here.
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, qstrlen(name), name), nullptr);
        const xcb_atom_t found = reply->atom;
        std::free(reply);
        return found;
    }

    // Reads the property without deleting it. A property that does not exist gives an empty array,
    // which is how a test sees that nothing was announced. The limit of 4096 counts four-byte
    // units, far more than a name or a location needs.
    QByteArray property(xcb_window_t window) const {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x,
                                   xcb_get_property(x, 0, window, atom("XdndDirectSave0"),
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                                   nullptr);
        QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                         xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // Replaces the announced name with the target's location, as both travel in the same property.
    // The flush sends the request out now instead of leaving it in xcb's buffer.
    void setProperty(xcb_window_t window, const QByteArray& value) const {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, atom("XdndDirectSave0"),
                            atom("text/plain"), 8, value.size(), value.constData());
        xcb_flush(x);
    }

    // Stands in for Qt's drag source window: the owner of the drag selection.
    xcb_window_t ownDragSelection(QWidget& window) const {
        // winId() creates the native window if there is none yet, so the widget need not be shown.
        // Ownership has to be taken before announce(), which is expected to put the name on the
        // window that owns the selection.
        const auto id = static_cast<xcb_window_t>(window.winId());
        xcb_set_selection_owner(x, id, atom("XdndSelection"), XCB_CURRENT_TIME);
        xcb_flush(x);
        return id;
    }

    xcb_connection_t* x = nullptr;
};

TEST_F(DirectSaveTest, AnnouncesTheNameAndWritesWhereTheTargetPoints) {
    plugIn();
    phone->addFile(QStringLiteral("10:30 photo.jpg"), "jpeg bytes");
    const Item item = *phone->find(QStringLiteral("10:30 photo.jpg"));
    OfferData data(
        {FileOffer(model().connection(), model().runs(), item, model().connection().session())});
    // A single file offers both ways out: Direct Save for targets that speak it, and a list of
    // file addresses for the rest.
    EXPECT_EQ(data.formats(),
              (QStringList{QStringLiteral("XdndDirectSave0"), QStringLiteral("text/uri-list")}));

    QWidget source;
    const xcb_window_t window = ownDragSelection(source);
    data.announce();
    // The colon in the phone's name is announced as a dash, so "10:30 photo.jpg" becomes "10-30
    // photo.jpg".
    EXPECT_TRUE(waitUntil([&] { return property(window) == QByteArray("10-30 photo.jpg"); }))
        << property(window).toStdString();

    // The target names the location, with this machine's name, and asks for the answer.
    const QString file =
        QDir(folder(QStringLiteral("Desktop"))).filePath(QStringLiteral("kept.jpg"));
    QUrl location = QUrl::fromLocalFile(file);
    location.setHost(QSysInfo::machineHostName());
    setProperty(window, location.toEncoded());
    // "S" tells the target that the save is accepted. The file is looked at only after settle(),
    // because the answer does not wait for the copy.
    EXPECT_EQ(data.data(QStringLiteral("XdndDirectSave0")), QByteArray("S"));
    settle();
    EXPECT_EQ(readFile(file), QByteArray("jpeg bytes"));
    EXPECT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();

    // A location on another machine: the target is told to fall back.
    setProperty(window, "file://elsewhere.invalid/tmp/kept.jpg");
    EXPECT_EQ(data.data(QStringLiteral("XdndDirectSave0")), QByteArray("F"));
}

TEST_F(DirectSaveTest, SeveralRowsAreOfferedAsStagedFilesOnly) {
    plugIn();
    phone->addFile(QStringLiteral("a.txt"), "a");
    phone->addFile(QStringLiteral("b.txt"), "b");
    OfferData data(
        {FileOffer(model().connection(), model().runs(), *phone->find(QStringLiteral("a.txt")),
                   model().connection().session()),
         FileOffer(model().connection(), model().runs(), *phone->find(QStringLiteral("b.txt")),
                   model().connection().session())});
    // Direct Save carries one name in one property, so an offer of two rows must leave that format
    // out.
    EXPECT_EQ(data.formats(), QStringList{QStringLiteral("text/uri-list")});
    QWidget source;
    const xcb_window_t window = ownDragSelection(source);
    data.announce();
    // Gives announce() a turn of the event loop, so that a property set late would still be caught
    // by the check for an empty one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(property(window).isEmpty()) << "no single name to announce";
}

// Another X client acting as a file manager that speaks Direct Save, on its own connection and
// thread: an XDND-aware window over the whole screen that accepts the drag, and on the drop reads
// the promised name, points it at a file and asks the source for its answer.
class TargetClient {
public:
    // With an empty location the target does not speak Direct Save and asks for text/uri-list.
    explicit TargetClient(QByteArray location)
        : location_(std::move(location)) {
        // Connects to the display named by DISPLAY, the one Qt uses. The connection is separate
        // because the worker takes events off it, and on a shared one it would swallow Qt's.
        x_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
        window_ = xcb_generate_id(x_);
        // X stacks a new window above its siblings, so a client built after the pane covers the
        // table, and the pointer is over this window wherever the drag goes. Build the pane first.
        xcb_create_window(x_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const uint32_t version = 5;
        // A drag source looks for this property to learn whether a window takes drops, and which
        // protocol version it speaks.
        xcb_change_property(x_, XCB_PROP_MODE_REPLACE, window_, atom("XdndAware"), XCB_ATOM_ATOM,
                            32, 1, &version);
        xcb_map_window(x_, window_);
        xcb_flush(x_);
        // Started last, when the window and the atoms' connection are ready; from here on only the
        // worker uses x_ until the destructor has joined it.
        worker_ = std::thread([this] { run(); });
    }
    ~TargetClient() {
        // The join comes before the disconnect because the worker may still be using the
        // connection. It cannot hang for long, as run() gives up after 20 seconds.
        worker_.join();
        xcb_disconnect(x_);
    }

    // Positions seen; the source sends the next only once it has read the answer to the last.
    std::atomic<int> positions{0};
    // Set on the timeout as well as after an answer, so it says that the worker has finished, not
    // that the drop succeeded.
    std::atomic<bool> done{false};
    // Written by the worker before done.
    QByteArray name;
    QByteArray answer;

private:
    xcb_atom_t atom(const char* text) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, qstrlen(text), text), nullptr);
        const xcb_atom_t found = reply->atom;
        std::free(reply);
        return found;
    }

    QByteArray read(xcb_window_t window, xcb_atom_t what) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x_, xcb_get_property(x_, 0, window, what, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        QByteArray value;
        // A failed request gives a null reply, which is read as an empty value; freeing null does
        // nothing.
        if (reply)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    void tell(xcb_window_t source, xcb_atom_t type, std::array<uint32_t, 5> data) {
        // A client message is a fixed 32 bytes, all of which xcb_send_event copies, so the fields
        // not set below must be zero.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = source;
        message.type = type;
        for (int index = 0; index < 5; ++index)
            message.data.data32[index] = data[index];
        // With an empty event mask X delivers the event to the client that created the window.
        // That is how the messages reach Qt here, and why this client's own window selects no
        // events and still gets the drag's messages.
        xcb_send_event(x_, 0, source, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x_);
    }

    void run() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const xcb_atom_t position = atom("XdndPosition");
        const xcb_atom_t drop = atom("XdndDrop");
        const xcb_atom_t copy = atom("XdndActionCopy");
        const xcb_atom_t directSave = atom("XdndDirectSave0");
        const xcb_atom_t reply = atom("FERRILY_ANSWER");
        while (std::chrono::steady_clock::now() < deadline) {
            // Polling keeps the deadline working: a blocking wait would sit through it if no event
            // came. The short sleep keeps the loop from spinning.
            xcb_generic_event_t* event = xcb_poll_for_event(x_);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // The top bit marks events sent by another client, as drag messages are. Clearing it
            // lets them match the plain code: 161 becomes 33, a client message.
            const int kind = event->response_type & 0x7f;
            if (kind == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                const xcb_window_t source = message->data.data32[0];
                if (message->type == position) {
                    // The 1 accepts the drop and the last value names the action. The two zeros
                    // are an empty rectangle, which asks the source to keep reporting moves;
                    // dragOnto needs at least two of them.
                    tell(source, atom("XdndStatus"), {window_, 1, 0, 0, copy});
                    ++positions;
                } else if (message->type == drop) {
                    xcb_atom_t wanted = atom("text/uri-list");
                    if (!location_.isEmpty()) {
                        // The name has to be read before the next request, which overwrites the
                        // same property with the location. The source is asked for its answer only
                        // after that, so it finds the location in place.
                        name = read(source, directSave);
                        xcb_change_property(x_, XCB_PROP_MODE_REPLACE, source, directSave,
                                            atom("text/plain"), 8, location_.size(),
                                            location_.constData());
                        wanted = directSave;
                    }
                    // As the protocol asks: the drop's own time names the transaction.
                    xcb_convert_selection(x_, window_, atom("XdndSelection"), wanted, reply,
                                          message->data.data32[2]);
                    xcb_flush(x_);
                    // The selection notice that follows does not name the source window, so it is
                    // kept here for the closing message.
                    source_ = source;
                }
            } else if (kind == XCB_SELECTION_NOTIFY) {
                // The source leaves its data in this property of the target's window. If it
                // refuses the request, the property does not exist and the answer stays empty.
                answer = read(window_, reply);
                tell(source_, atom("XdndFinished"), {window_, 1, copy, 0, 0});
                // The break skips the free at the end of the loop, so the event is freed here.
                std::free(event);
                break;
            }
            std::free(event);
        }
        // The last act of the worker: storing the flag makes name and answer visible to a thread
        // that has seen it set.
        done = true;
    }

    QByteArray location_;
    xcb_connection_t* x_;
    xcb_window_t window_;
    xcb_window_t source_ = XCB_WINDOW_NONE;
    std::thread worker_;
};

// Drags the selected rows of the table from row onto the target client and drops them there;
// beforeDrop runs while the drag hovers, just before the button is let go.
void dragOnto(BrowserTable* table, const QPoint& row, TargetClient& target,
              const std::function<void()>& beforeDrop = {}) {
    // The drag runs its own loop: move over the target until the source has taken in the
    // target's acceptance, then let go.
    QTimer hand;
    int moves = 0;
    QObject::connect(&hand, &QTimer::timeout, &hand, [&] {
        const QPoint at = row + QPoint(80 + moves, 40);
        // The second position shows that the source has taken in the first acceptance. The limit
        // of 1000 moves, about 10 seconds at 10 ms each, lets go of the button anyway, so a target
        // that stays silent fails the test instead of hanging it.
        if (target.positions >= 2 || moves > 1000) {
            // Stopped first, because beforeDrop may run the event loop and the timer would then
            // enter this function again.
            hand.stop();
            if (beforeDrop)
                beforeDrop();
            QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return;
        }
        ++moves;
        QTest::mouseMove(table->viewport(), at);
    });
    // Has to run before the press: the mouse move that starts the drag returns only when the drag
    // is over, so by then only this timer can move the pointer and release the button.
    hand.start(10);
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    // Two pixels stay under Qt's default drag distance of 10, while the next move, 60 across and
    // 30 down, goes well past it and starts the drag.
    QTest::mouseMove(table->viewport(), row + QPoint(2, 0));
    QTest::mouseMove(table->viewport(), row + QPoint(60, 30));
    EXPECT_GE(target.positions, 2) << "the target never saw the drag";
    EXPECT_TRUE(waitUntil([&] { return target.done.load(); }, 20000));
}

TEST_F(DirectSaveTest, ADragOutOfTheTableSavesWhereATargetClientPoints) {
    // The colon tests two names at once: the target is promised "clip-1.mp4", yet the file must
    // land as "clip.mp4", where the target points.
    next->addFile(QStringLiteral("clip:1.mp4"), "movie bytes");
    plugIn();
    build();
    BrowserTable* table = PaneTest::table();
    const QPoint row = rowCentre(0);

    const QString file =
        QDir(folder(QStringLiteral("Desktop"))).filePath(QStringLiteral("clip.mp4"));
    TargetClient target(QUrl::fromLocalFile(file).toEncoded());
    dragOnto(table, row, target);
    // The answer comes before the copy has ended, so the file and the notice are ready to check
    // only after this.
    settle();

    EXPECT_EQ(target.name, QByteArray("clip-1.mp4"));
    EXPECT_EQ(target.answer, QByteArray("S"));
    EXPECT_EQ(readFile(file), QByteArray("movie bytes"));
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("1 file copied   \u00B7   11 bytes   \u00B7   Desktop"));
    EXPECT_EQ(model().runs().lastSave(), std::optional<QString>(folder(QStringLiteral("Desktop"))));
}

TEST_F(DirectSaveTest, AFailureAfterTheEarlyAnswerReachesTheNotice) {
    next->addFile(QStringLiteral("clip.mp4"), "movie bytes");
    plugIn();
    build();
    BrowserTable* table = PaneTest::table();
    const QString file =
        QDir(folder(QStringLiteral("Desktop"))).filePath(QStringLiteral("clip.mp4"));
    // A file already at the target's location makes the copy fail, and it must come through
    // unchanged.
    writeFile(file, "mine");

    TargetClient target(QUrl::fromLocalFile(file).toEncoded());
    dragOnto(table, rowCentre(0), target);
    settle();

    // The target is not held through the copy, so it hears "S"; the user hears the rest.
    EXPECT_EQ(target.answer, QByteArray("S"));
    EXPECT_EQ(readFile(file), QByteArray("mine"));
    EXPECT_TRUE(model().runs().problem());
    EXPECT_EQ(
        model().runs().notice(),
        QStringLiteral("That name already exists. Use Save to computer to keep both copies."));
}

TEST_F(DirectSaveTest, ADragThatOutlivesItsConnectionIsRefusedToTheTargetAndTheUser) {
    next->addFile(QStringLiteral("clip.mp4"), "movie bytes");
    plugIn();
    build();
    BrowserTable* table = PaneTest::table();
    const QString desktop = folder(QStringLiteral("Desktop"));

    struct Case {
        const char* name;
        QByteArray location; // empty: the target asks for text/uri-list
        // "E" is the protocol's answer for an error. A refused request for text/uri-list has no
        // such code, so there the answer is empty.
        QByteArray answer;
    };
    const Case cases[] = {
        {"Direct Save",
         QUrl::fromLocalFile(QDir(desktop).filePath(QStringLiteral("clip.mp4"))).toEncoded(), "E"},
        {"uri-list", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own phone and session, since the one before ended its session in
        // mid-drag.
        auto fresh = std::make_unique<TestPhone>();
        fresh->addFile(QStringLiteral("clip.mp4"), "movie bytes");
        reconnect(std::move(fresh));
        // Measured after the reconnect, when the row belongs to the new listing.
        const QPoint at = rowCentre(0);
        TargetClient target(c.location);
        // The phone is reset while the drag hovers.
        dragOnto(table, at, target, [&] { reconnect(); });
        settle();
        EXPECT_EQ(target.answer.trimmed(), c.answer);
        EXPECT_TRUE(model().runs().problem());
        EXPECT_EQ(model().runs().notice(), QStringLiteral("Reconnect the phone and try again."));
        EXPECT_TRUE(QDir(desktop).isEmpty());
    }
}

TEST_F(DirectSaveTest, ATargetWithoutDirectSaveIsToldTheTruth) {
    next->addFile(QStringLiteral("note.txt"), "seventeen bytes!!");
    plugIn();
    build();
    BrowserTable* table = PaneTest::table();
    TargetClient target({});
    dragOnto(table, rowCentre(0), target);
    settle();

    // The format ends its lines with a carriage return and a newline, which have to go before the
    // address is parsed.
    const QUrl url = QUrl::fromEncoded(target.answer.trimmed());
    EXPECT_EQ(readFile(url.toLocalFile()), QByteArray("seventeen bytes!!"));
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("1 file copied   \u00B7   17 bytes   \u00B7   "
                             "Copied for the drop"));
    // The copy made for a drop is not a save into a folder the user chose, so no last save is
    // recorded.
    EXPECT_FALSE(model().runs().lastSave().has_value());
}

TEST_F(DirectSaveTest, ATargetWithoutDirectSaveGetsTheRowsCopiedFirst) {
    next->addFile(QStringLiteral("a:1.txt"), "first");
    next->addFile(QStringLiteral("b.txt"), "second");
    plugIn();
    build();
    BrowserTable* table = PaneTest::table();
    // A plain click followed by a Ctrl click selects both rows. The drag below starts on the
    // second, which is part of the selection, so it has to carry both.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    settle();
    ASSERT_EQ(model().browsing().selected().size(), 2);

    TargetClient target({});
    dragOnto(table, rowCentre(1), target);
    settle();

    QList<QUrl> urls;
    // Splitting at the newline leaves a carriage return on each line and an empty piece at the
    // end; trimming removes the first and the test drops the second.
    for (const QByteArray& line : target.answer.split('\n'))
        if (!line.trimmed().isEmpty())
            urls << QUrl::fromEncoded(line.trimmed());
    ASSERT_EQ(urls.size(), 2) << target.answer.toStdString();
    // The copies are named by the same rule as an announced name: "a:1.txt" arrives as "a-1.txt".
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(), QStringLiteral("a-1.txt"));
    EXPECT_EQ(readFile(urls[0].toLocalFile()), QByteArray("first"));
    EXPECT_EQ(readFile(urls[1].toLocalFile()), QByteArray("second"));
    EXPECT_TRUE(target.name.isEmpty());
}

} // namespace
} // namespace ferrily::test
