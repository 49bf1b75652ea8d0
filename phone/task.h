#pragma once

#include "phone/job.h"
#include "phone/lane.h"

#include <QUuid>

#include <memory>

namespace ferrily {

class Phone;

// One piece of lane work: the connection it was started for and the job that can stop it. It is
// copied onto the lane and back; only the job is shared between the two threads.
class Task {
public:
    explicit Task(const QUuid& session, std::shared_ptr<Job> job = std::make_shared<Job>())
        : session_(session)
        , job_(std::move(job)) {}

    const QUuid& session() const { return session_; }
    Job& job() const { return *job_; }
    const std::shared_ptr<Job>& shared() const { return job_; }

    // Lane only: the open phone while it still belongs to this connection, else null.
    Phone* phone(const Lane& lane) const {
        return lane.session == session_ ? lane.phone.get() : nullptr;
    }
    // Main thread: the result still belongs to the connection now current, stopped or not.
    bool belongs(const QUuid& current) const { return session_ == current; }
    // Main thread: the result is still wanted: same connection and nobody stopped the job.
    bool wanted(const QUuid& current) const { return belongs(current) && !job_->stopped(); }

private:
    QUuid session_;
    std::shared_ptr<Job> job_;
};

} // namespace ferrily
