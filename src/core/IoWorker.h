#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// A thread of its own for writes (the run log and its sync and the reset history on one, the
// service's standard error on another), so that the thread that feeds the board never waits on the
// disk or on a reader of a pipe. Jobs run one after the other in the order they came.
//
// The queue is bounded: when it is full a new job is dropped and counted, never waited for, as a
// feed that waits is worse than a lost line. The count is handed out once the queue has drained
// (TakeDropped), for the owner to say it once.
class IoWorker {
public:
    using Job = std::function<void()>;
    using Deadline = std::chrono::steady_clock::time_point;
    using Ticket = std::uint64_t;

    static constexpr std::size_t kQueueLimit = 1024;
    // At the end the jobs left get this long; a job stuck in the kernel keeps the thread.
    static constexpr std::chrono::milliseconds kStopWait{2000};

    explicit IoWorker(std::size_t limit = kQueueLimit);
    ~IoWorker();
    IoWorker(const IoWorker&) = delete;
    IoWorker& operator=(const IoWorker&) = delete;

    // Queues the job; `what` names it in plain words while it waits (Unfinished). Never waits:
    // 0 when the queue was full and the job dropped, else the job's ticket.
    Ticket Post(const QString& what, Job job);
    // Waits until the job of `ticket` and all before it have run, no later than `until`. False
    // when they had not by then (a dropped job, ticket 0, counts as never run).
    bool WaitFor(Ticket ticket, Deadline until);
    // Waits until every job queued so far has run, no later than `until`.
    bool Drain(Deadline until);
    // The names of the jobs queued or running, in order, each once.
    QStringList Unfinished() const;
    // The jobs dropped since the last call, once the queue is empty again; 0 before that.
    std::uint64_t TakeDropped();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
