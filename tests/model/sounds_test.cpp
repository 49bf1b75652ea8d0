/*
 * Checks which clip a connection or arrival event sends to the sound output, and how mute, a tone
 * setting or a missing file changes that. The fixture points the bundle, the standard settings and
 * DropSounds, all shared across the process, at temporary folders and a recording output, then
 * resets them after each test. The tests compare the exact order of recorded calls, so an extra
 * stop or rewind fails them.
 */
#include "model/drop_sounds.h"
#include "model/settings.h"
#include "phone/bundle.h"
#include "tests/model/fakes.h"

#include <QTemporaryDir>

using namespace ferrily;
using namespace ferrily::test;

namespace {

using Event = FakeOutput::Event;
using Tone = DropSounds::Event;

Event ev(const char* sound, const char* what) {
    return {QString::fromLatin1(sound), QString::fromLatin1(what)};
}

QList<Event> played(const char* sound) {
    return {ev(sound, "rewind"), ev(sound, "play")};
}

// Points the bundle and the standard settings at temporary folders, with or without the clips.
class Sounds : public ::testing::Test {
protected:
    QTemporaryDir resources;
    QTemporaryDir home;
    FakeOutput output;

    void SetUp() override {
        writeFile(resources.filePath(QStringLiteral("Connect.wav")), "RIFF connect");
        writeFile(resources.filePath(QStringLiteral("Arrive.wav")), "RIFF arrive");
        Bundle::setResources(resources.path());
        Settings::standard().useFile(home.filePath(QStringLiteral("settings.ini")));
        DropSounds::install(&output);
    }
    // DropSounds was handed a pointer to output, and the fixture's members are destroyed after
    // this runs, so the pointer has to be cleared here.
    void TearDown() override {
        DropSounds::install(nullptr);
        Bundle::setResources(QString());
        Settings::standard().useFile(home.filePath(QStringLiteral("unused.ini")));
    }
    Settings& settings() { return Settings::standard(); }
};

} // namespace

TEST_F(Sounds, DefaultTonesPlayTheApplicationsClips) {
    DropSounds::play(Tone::connection);
    DropSounds::play(Tone::arrival);
    EXPECT_EQ(output.events, played("Connect.wav") + QList<Event>{ev("Connect.wav", "stop")} +
                                 played("Arrive.wav"));
}

TEST_F(Sounds, MuteSilencesEventsButNotPreviews) {
    settings().setMute(true);
    DropSounds::play(Tone::connection);
    DropSounds::play(Tone::arrival);
    EXPECT_TRUE(output.events.isEmpty());
    // A tone passed as an argument makes this a preview. The stored tone would have given
    // Arrive.wav, so hearing Pop shows that the argument also replaces the setting.
    DropSounds::play(Tone::arrival, QStringLiteral("Standard"));
    EXPECT_EQ(output.events, played("Pop"));
}

TEST_F(Sounds, ToneValuesChooseTheSound) {
    struct Row {
        const char* tone;
        Tone event;
        QList<Event> heard;
    };
    // Trumpet is no known tone and falls back to the Standard sound, Ping for a connection. Off
    // expects no calls at all, not even a stop.
    const QList<Row> rows{
        {"Standard", Tone::connection, played("Ping")},
        {"Standard", Tone::arrival, played("Pop")},
        {"Trumpet", Tone::connection, played("Ping")},
        {"", Tone::arrival, played("Pop")},
        {"Off", Tone::connection, {}},
        {"Off", Tone::arrival, {}},
        {"Fart", Tone::arrival, played("Arrive.wav")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.tone << " " << int(row.event));
        const QString tone = QString::fromLatin1(row.tone);
        settings().setConnectionTone(tone);
        settings().setArrivalTone(tone);
        // Installing again and clearing the list starts the row without a current sound. Otherwise
        // the play could first record a stop for the previous row's sound.
        DropSounds::install(&output);
        output.events.clear();
        DropSounds::play(row.event);
        EXPECT_EQ(output.events, row.heard);

        // The same tone as a preview plays even with mute on.
        settings().setMute(true);
        DropSounds::install(&output);
        output.events.clear();
        DropSounds::play(row.event, tone);
        EXPECT_EQ(output.events, row.heard);
        settings().setMute(false);
    }
}

TEST_F(Sounds, MissingClipFallsBackToTheSystemSound) {
    // The clip disappears after SetUp has installed the output, so the fallback has to be decided
    // when the event plays.
    QFile::remove(resources.filePath(QStringLiteral("Connect.wav")));
    DropSounds::play(Tone::connection);
    EXPECT_EQ(output.events, played("Ping"));
    EXPECT_TRUE(output.loaded.isEmpty());
}

TEST_F(Sounds, ASecondEventStopsTheFirstAndRestartsFromTheBeginning) {
    DropSounds::play(Tone::connection);
    DropSounds::play(Tone::connection);
    EXPECT_EQ(output.events, played("Connect.wav") + QList<Event>{ev("Connect.wav", "stop")} +
                                 played("Connect.wav"));
    EXPECT_EQ(output.loaded.size(), 1) << "the clip is loaded once and kept";
}
