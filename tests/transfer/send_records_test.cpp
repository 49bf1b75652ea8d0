/*
 * Checks a store that keeps records of interrupted sends in a JSON file. A record goes in through
 * note, is asked for and used up through take, and is listed by all. The tests change the file
 * between calls and expect the same store object to see the change, so its answers come from the
 * file and not from memory. Time comes from a clock the test sets by hand, which lets records age
 * without waiting.
 */
#include "tests/support/test_support.h"
#include "transfer/send_records.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <iostream>

#include <gtest/gtest.h>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Members are built in the order they are declared, so dir has to stay above records, whose path
// is made from it. GoogleTest builds a new fixture for each test, so no record carries over. The
// data folder is not made here: the first note has to create it.
class SendRecordsTest : public ::testing::Test {
protected:
    // The long modified figure is chosen to be past 2^53, where a double no longer holds every
    // whole number. A store that passed it through a JSON number would change its last digits, and
    // the comparisons of whole records would fail. The last field is stamped from the clock, so
    // two samples are equal only while the clock stands still.
    SendRecord sample(const QString& local = QStringLiteral("videos/movie.mp4")) const {
        return {QStringLiteral("SERIAL1"),
                {QStringLiteral("Internal storage"), QStringLiteral("Movies")},
                QStringLiteral("movie.mp4"),
                local,
                100'000'000,
                1'700'000'000'123'456'789,
                clock.now()};
    }

    QTemporaryDir dir;
    ManualClock clock;
    SendRecords records{dir.filePath(QStringLiteral("data/interrupted-sends.json"))};
};

} // namespace

TEST_F(SendRecordsTest, ARecordIsFoundOnceForTheSameFileInTheSameFolderOfTheSamePhone) {
    const SendRecord record = sample();
    records.note(record);
    // Another instance reads it from the file, as after a restart.
    SendRecords again(records.file());
    EXPECT_EQ(again.take(record.phone, record.folder, record.local, record.size, record.modified),
              record);
    // The first take used the record up, so the same question gets no answer the second time.
    EXPECT_EQ(again.take(record.phone, record.folder, record.local, record.size, record.modified),
              std::nullopt);
    EXPECT_FALSE(QFile::exists(records.file())) << "an empty record file is removed";
}

// Anything that differs means another file or another place: no resume, and the record is
// gone, since the file was sent anew.
TEST_F(SendRecordsTest, ARecordThatDoesNotMatchIsDroppedWithoutAResume) {
    struct Row {
        const char* what;
        void (*change)(SendRecord&);
    };
    // Each row changes one thing and leaves the local path alone, since that path decides which
    // record is meant. The parent folder row cuts the list to its first entry, so a comparison
    // that accepted a matching beginning would fail here.
    const Row rows[] = {
        {"another phone", [](SendRecord& r) { r.phone = QStringLiteral("SERIAL2"); }},
        {"another folder", [](SendRecord& r) { r.folder.last() = QStringLiteral("DCIM"); }},
        {"a parent folder", [](SendRecord& r) { r.folder.removeLast(); }},
        {"another size", [](SendRecord& r) { r.size += 1; }},
        {"another date", [](SendRecord& r) { r.modified += 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SendRecord noted = sample();
        records.note(noted);
        SendRecord asked = noted;
        row.change(asked);
        EXPECT_EQ(records.take(asked.phone, asked.folder, asked.local, asked.size, asked.modified),
                  std::nullopt);
        // The failed take must also remove the record. It leaves the store empty for the next row
        // too.
        EXPECT_TRUE(records.all().isEmpty());
    }
    // Another local file's record is left alone.
    records.note(sample(QStringLiteral("videos/other.mp4")));
    const SendRecord mine = sample();
    EXPECT_EQ(records.take(mine.phone, mine.folder, mine.local, mine.size, mine.modified),
              std::nullopt);
    EXPECT_EQ(records.all().size(), 1);
}

TEST_F(SendRecordsTest, AFileThatIsMissingOrNotARecordFileGivesNoRecords) {
    const SendRecord record = sample();
    EXPECT_EQ(records.take(record.phone, record.folder, record.local, record.size, record.modified),
              std::nullopt);
    const QByteArray faults[] = {
        "",
        "not json at all",
        "[{\"phone\":\"SERIAL1\",\"folder\":[\"Internal storage\"", // cut short
        "[{\"phone\":\"SERIAL1\",\"name\":\"movie.mp4\",\"local\":\"videos/movie.mp4\"}]", // no
                                                                                           // size
        "{\"phone\":\"SERIAL1\"}",
    };
    // Whole records but for a figure past what the fields hold.
    const auto withFigures = [&](const char* size, const char* modified) {
        // The figures are written as strings, and noted is the clock's present time in
        // milliseconds. The record is therefore of age zero, and only a bad figure can be the
        // reason for leaving it out.
        return QByteArray("[{\"phone\":\"SERIAL1\",\"folder\":[\"Internal storage\",\"Movies\"],"
                          "\"name\":\"movie.mp4\",\"local\":\"videos/movie.mp4\",\"size\":\"") +
               size + "\",\"modified\":\"" + modified +
               "\",\"noted\":" + QByteArray::number(clock.now().toMSecsSinceEpoch()) + "}]";
    };
    writeFile(records.file(), withFigures("100000000", "1700000000123456789"));
    ASSERT_EQ(records.all().size(), 1) << "the form the rows below break";
    QList<QByteArray> all(std::begin(faults), std::end(faults));
    // Both figures are one past a power of two. Cut down to 64 bits, the size would become 1 and
    // the date a negative number, so the reader has to refuse them instead of letting them wrap.
    all << withFigures("18446744073709551617", "1700000000123456789") // a size past 2^64
        << withFigures("100000000", "9223372036854775809");           // a date past 2^63
    for (const QByteArray& fault : all) {
        SCOPED_TRACE(fault.toStdString());
        writeFile(records.file(), fault);
        EXPECT_TRUE(records.all().isEmpty());
        EXPECT_EQ(
            records.take(record.phone, record.folder, record.local, record.size, record.modified),
            std::nullopt);
        // A new record replaces what could not be read.
        records.note(record);
        EXPECT_EQ(records.all(), QList<SendRecord>({record}));
    }
}

TEST_F(SendRecordsTest, RecordsLastAWeekAndOnlyTheNewestFewAreKept) {
    records.note(sample(QStringLiteral("/old.bin")));
    // One second past the limit is enough for the record to lapse. Only the test's clock moves.
    clock.setNow(clock.now().addDays(SendRecords::keptDays).addSecs(1));
    EXPECT_TRUE(records.all().isEmpty());

    // The minute between notes gives each record its own time. With three notes too many, files 0,
    // 1 and 2 fall out, which leaves file-3 as the oldest and file number most + 2 as the newest,
    // listed first.
    for (int i = 0; i < SendRecords::most + 3; ++i) {
        clock.setNow(clock.now().addSecs(60));
        records.note(sample(QStringLiteral("/file-%1.bin").arg(i)));
    }
    const QList<SendRecord> kept = records.all();
    ASSERT_EQ(kept.size(), SendRecords::most);
    EXPECT_EQ(kept.first().local, QStringLiteral("/file-%1.bin").arg(SendRecords::most + 2));
    EXPECT_EQ(kept.last().local, QStringLiteral("/file-3.bin"));

    // A file sent again keeps one record, the newest.
    SendRecord again = sample(QStringLiteral("/file-5.bin"));
    again.name = QStringLiteral("file-5 (2).bin");
    // The clock has not moved since the last note, so this record has the same time as the newest
    // one. It must still come first: on a tie the later note wins.
    records.note(again);
    int fives = 0;
    for (const SendRecord& record : records.all())
        fives += record.local == QStringLiteral("/file-5.bin") ? 1 : 0;
    EXPECT_EQ(fives, 1);
    EXPECT_EQ(records.all().first(), again);
}

// The record file lies in the user's data folder between two runs: whatever someone put at its
// name is neither followed, nor waited on, nor written through, and the next record takes the
// name where it can.
TEST_F(SendRecordsTest, WhateverStandsAtTheFileIsNeitherFollowedNorWaitedOnNorWrittenThrough) {
    using namespace std::chrono_literals;
    const SendRecord record = sample();
    const SendRecord other = sample(QStringLiteral("videos/other.mp4"));
    // A real record file outside, of another local file, so that following it would show.
    SendRecords elsewhere(dir.filePath(QStringLiteral("outside/interrupted-sends.json")));
    elsewhere.note(other);
    const QByteArray outsideBytes = readFile(elsewhere.file());
    ASSERT_FALSE(outsideBytes.isEmpty());
    writeFile(records.file(), "");

    for (const Tamper how : everyTamper) {
        SCOPED_TRACE(nameOf(how));
        std::string why;
        // A reason in why means this machine cannot make that form, which is only reported.
        // Without a reason the test fails. Either way the loop goes on to the next form.
        if (!tamper(records.file(), how, elsewhere.file(), &why)) {
            if (why.empty())
                ADD_FAILURE() << "the fault could not be made";
            else
                std::cout << "skipped " << nameOf(how) << ": " << why << "\n";
            continue;
        }
        {
            // The watch lives for this block only, so it spans all, take and note, and has to be
            // asked before the block ends.
            const PipeWatch watch({records.file()}, 10s);
            EXPECT_TRUE(records.all().isEmpty());
            // The question is for the record that lies in the outside file. An answer would mean
            // that the store had read through to it.
            EXPECT_EQ(
                records.take(other.phone, other.folder, other.local, other.size, other.modified),
                std::nullopt);
            records.note(record);
            EXPECT_FALSE(watch.fired()) << "a read waited on a pipe";
        }
        // A folder is the one form that note does not replace, so the new record is lost there and
        // the list stays empty.
        if (how == Tamper::folder)
            EXPECT_TRUE(records.all().isEmpty()) << "a folder keeps the name";
        else
            EXPECT_EQ(records.all(), QList<SendRecord>({record})) << "the record took the name";
        EXPECT_EQ(readFile(elsewhere.file()), outsideBytes) << "the file outside was written";
        EXPECT_EQ(QFileInfo(elsewhere.file()).size(), outsideBytes.size());
        EXPECT_EQ(elsewhere.all(), QList<SendRecord>({other}));
        clear(records.file());
    }
}
