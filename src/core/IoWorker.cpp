#include "core/IoWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

// Shared with the thread: a thread stuck in the kernel may outlive the worker.
struct IoWorker::Shared {
    struct QueuedJob {
        Ticket ticket;
        QString what;
        Job job;
    };

    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<QueuedJob> queue;
    std::size_t limit = kQueueLimit;
    QString running; // the name of the job running, while busy
    bool busy = false;
    Ticket nextTicket = 1;
    Ticket finished = 0; // every job up to this one has run
    std::uint64_t dropped = 0;
    bool stop = false;
    bool threaded = false;
    std::thread thread;

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            QueuedJob next = std::move(queue.front());
            queue.pop_front();
            running = next.what;
            busy = true;
            lock.unlock();
            next.job();
            next.job = nullptr; // what it holds goes before the waiters hear of it
            lock.lock();
            busy = false;
            finished = next.ticket;
            done.notify_all();
        }
    }
};

IoWorker::IoWorker(std::size_t limit) : shared_(std::make_shared<Shared>()) {
    shared_->limit = limit;
    try {
        shared_->thread = std::thread([shared = shared_] { shared->Run(); });
        shared_->threaded = true;
    } catch (const std::system_error&) {
        // No thread to be had: the jobs run in the caller, as they did before the worker.
    }
}

IoWorker::~IoWorker() {
    if (!shared_->threaded)
        return;
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->work.notify_all();
    const bool finished = shared_->done.wait_for(
        lock, kStopWait, [this] { return shared_->queue.empty() && !shared_->busy; });
    if (!finished)
        shared_->queue.clear(); // what waits behind a hung job would never run anyway
    lock.unlock();
    if (finished)
        shared_->thread.join();
    else
        shared_->thread.detach(); // stuck in the kernel: it cannot be joined
}

IoWorker::Ticket IoWorker::Post(const QString& what, Job job) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->threaded) {
        const Ticket ticket = shared_->nextTicket++;
        lock.unlock();
        job();
        lock.lock();
        shared_->finished = ticket;
        return ticket;
    }
    if (shared_->queue.size() >= shared_->limit) {
        ++shared_->dropped;
        return 0;
    }
    const Ticket ticket = shared_->nextTicket++;
    shared_->queue.push_back({ticket, what, std::move(job)});
    shared_->work.notify_one();
    return ticket;
}

bool IoWorker::WaitFor(Ticket ticket, Deadline until) {
    if (ticket == 0)
        return false;
    std::unique_lock lock(shared_->mutex);
    return shared_->done.wait_until(lock, until,
                                    [this, ticket] { return shared_->finished >= ticket; });
}

bool IoWorker::Drain(Deadline until) {
    std::unique_lock lock(shared_->mutex);
    const Ticket last = shared_->nextTicket - 1;
    return shared_->done.wait_until(
        lock, until, [this, last] { return shared_->finished >= last && shared_->queue.empty(); });
}

QStringList IoWorker::Unfinished() const {
    const std::lock_guard lock(shared_->mutex);
    QStringList names;
    if (shared_->busy)
        names << shared_->running;
    for (const Shared::QueuedJob& job : shared_->queue)
        if (!names.contains(job.what))
            names << job.what;
    return names;
}

std::uint64_t IoWorker::TakeDropped() {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->queue.empty() || shared_->busy)
        return 0;
    return std::exchange(shared_->dropped, 0);
}
