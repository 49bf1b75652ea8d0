#pragma once

#include "phone/item.h"
#include "phone/job.h"
#include "phone/lane.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>

namespace ferrily::cli {

// What the program's exit status says.
enum Exit { done = 0, someFailed = 1, badUsage = 2, noPhone = 3, stopped = 130 };

// The phone opened on its own lane, and the job whose stop flag Ctrl+C sets.
class Session {
public:
    // SIGINT and SIGTERM are blocked before the lane starts, so only run() hears them.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the one phone attached; on failure prints why and answers noPhone.
    Exit open();
    // Runs work on the lane and waits for it; a signal meanwhile stops the job.
    void run(const std::function<void(Phone& phone, Job& job)>& work);
    bool interrupted() const { return interrupted_; }
    Job& job() { return *job_; }

    // The items from the storage root down to path ("/DCIM/Camera"); the empty list for the
    // root. Lane only. Throws TransferError when a part is missing.
    static QList<Item> resolve(Phone& phone, Job& job, const QString& path);
    // The parts of a phone path, the storage's name allowed in front.
    static QStringList parts(const QString& path);

private:
    Lane lane_;
    std::shared_ptr<Job> job_ = std::make_shared<Job>();
    bool interrupted_ = false;
};

// Standard output as the program had it: the MTP library prints its own notes to fd 1, which
// keepOutput() points at /dev/null so that scripts read only what the commands print.
void keepOutput();
FILE* output();

// Whether the window runs: its single-instance socket takes a connection.
bool windowRuns();

} // namespace ferrily::cli
