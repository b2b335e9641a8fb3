#pragma once

#include "core/Events.h"

#include <functional>
#include <map>
#include <memory>

// Hands every event to whoever listens: the run log, the reset history's board, the metrics.
// A listener stays as long as its Subscription; the sink may go first.
namespace event {

// How a part hands over what happened without knowing who listens.
using Log = std::function<void(const Event&)>;

class EventSink {
public:
    using Listener = std::function<void(const Event&)>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            reset();
            listeners_ = std::move(other.listeners_);
            id_ = other.id_;
            return *this;
        }
        ~Subscription() { reset(); }

    private:
        friend class EventSink;
        Subscription(std::weak_ptr<std::map<int, Listener>> listeners, int id)
            : listeners_(std::move(listeners)), id_(id) {}
        void reset() {
            if (const auto listeners = listeners_.lock())
                listeners->erase(id_);
            listeners_.reset();
        }
        std::weak_ptr<std::map<int, Listener>> listeners_;
        int id_ = 0;
    };

    [[nodiscard]] Subscription Subscribe(Listener listener) {
        const int id = nextId_++;
        listeners_->emplace(id, std::move(listener));
        return Subscription(listeners_, id);
    }

    // In the order of subscription.
    void Emit(const Event& event) const {
        for (const auto& [id, listener] : *listeners_)
            listener(event);
    }

private:
    std::shared_ptr<std::map<int, Listener>> listeners_ =
        std::make_shared<std::map<int, Listener>>();
    int nextId_ = 0;
};

} // namespace event
