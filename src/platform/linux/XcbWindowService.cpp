#include "platform/linux/XcbWindowService.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;
using PropertyReply = XcbReply<xcb_get_property_reply_t>;

constexpr std::uint32_t kWholeProperty = std::numeric_limits<std::uint32_t>::max();

// The values of a 32-bit property of type `type`; none when it is missing or of another type.
std::vector<std::uint32_t> Values32(const PropertyReply& reply, xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    if (!reply || reply->type != type || reply->format != 32)
        return values;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

} // namespace

struct XcbWindowService::Impl {
    struct PendingPing {
        WindowId window = 0;
        std::function<void(PingOutcome)> done;
        std::unique_ptr<QTimer> timer;
        std::chrono::milliseconds limit{0};
        // Sent right behind the probe: its reply says the display has passed the probe on. 0 when
        // the probe was not sent.
        unsigned int passedOn = 0;
        bool delivered = false;
        // What a probe that was not sent comes to at its limit.
        PingOutcome unsent = PingOutcome::Unanswered;
    };

    xcb_connection_t* conn = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    bool resPresent = false;
    xcb_window_t root = 0;
    QString error;
    QObject context;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<std::uint32_t, PendingPing> pings; // by the time stamp the pong echoes
    std::uint32_t nextStamp = 1;
    bool drainQueued = false;
    // A reply that did not come within kReplyWait: until it does, the display is not asked again.
    // The stall outlasts the turn of the event loop it began in, so that whoever made calls in that
    // turn learns from Answering() that their answers are not to be trusted.
    bool stalled = false;
    bool stallMayEnd = false;
    unsigned int overdue = 0;
    std::chrono::steady_clock::time_point overdueAsked;
    // How long a reply is waited for. A display that answers, only late (a loaded machine, a
    // server busy with another client), is not a stopped one: the wait grows to what its late
    // replies took, so a round of requests fits again, and shrinks back as replies come in time.
    std::chrono::microseconds replyWait = kReplyWait;
    std::vector<std::function<void()>> waiting; // for the display to answer again

    bool usable() {
        if (!conn || !ewmhReady)
            return false;
        if (xcb_connection_has_error(conn) != 0) {
            if (error.isEmpty())
                error = QStringLiteral("the connection to the X display broke");
            return false;
        }
        return true;
    }

    // Whether the overdue reply has come, without waiting for it. xcb_poll_for_reply reads what
    // the socket holds; the reply, its error or a broken connection ends the stall.
    bool answering() {
        if (!stalled)
            return true;
        if (!stallMayEnd)
            return false;
        void* reply = nullptr;
        xcb_generic_error_t* failure = nullptr;
        if (xcb_poll_for_reply(conn, overdue, &reply, &failure) == 0)
            return false;
        std::free(reply);
        std::free(failure);
        stalled = false;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - overdueAsked);
        replyWait = std::clamp<std::chrono::microseconds>(2 * took, kReplyWait, kMostReplyWait);
        for (std::function<void()>& then : std::exchange(waiting, {}))
            QMetaObject::invokeMethod(&context, std::move(then), Qt::QueuedConnection);
        scheduleDrain();
        return true;
    }

    // True when the display may be asked now.
    bool ready() { return usable() && answering(); }

    // Sends the request `send` makes, unless the display may not be asked; its sequence or 0.
    template <typename Send> unsigned int ask(Send&& send) {
        return ready() ? send().sequence : 0u;
    }

    unsigned int askProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                             std::uint32_t length = kWholeProperty) {
        if (window == 0)
            return 0;
        return ask([&] { return xcb_get_property(conn, 0, window, property, type, 0, length); });
    }

    // The reply to `sequence`, waiting at most kReplyWait, or null: the request failed, the
    // connection broke, or the display does not answer. A reply that is late stalls the service
    // until it comes; the replies of requests sent before the stall are dropped unread.
    void* await(unsigned int sequence) {
        if (sequence == 0)
            return nullptr;
        if (!ready()) {
            if (conn)
                xcb_discard_reply(conn, sequence);
            return nullptr;
        }
        xcb_flush(conn);
        const auto asked = std::chrono::steady_clock::now();
        const auto deadline = asked + replyWait;
        for (;;) {
            void* reply = nullptr;
            xcb_generic_error_t* failure = nullptr;
            if (xcb_poll_for_reply(conn, sequence, &reply, &failure) != 0) {
                std::free(failure);
                if (std::chrono::steady_clock::now() - asked < replyWait / 2)
                    replyWait =
                        std::max<std::chrono::microseconds>(kReplyWait, replyWait * 15 / 16);
                return reply;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                stall(sequence, asked);
                return nullptr;
            }
            pollfd socket{xcb_get_file_descriptor(conn), POLLIN, 0};
            ::poll(&socket, 1, static_cast<int>(left.count()));
        }
    }

    void stall(unsigned int sequence, std::chrono::steady_clock::time_point asked) {
        stalled = true;
        stallMayEnd = false;
        overdue = sequence;
        overdueAsked = asked;
        QMetaObject::invokeMethod(
            &context,
            [this] {
                stallMayEnd = true;
                answering();
            },
            Qt::QueuedConnection);
    }

    template <typename T> XcbReply<T> reply(unsigned int sequence) {
        return XcbReply<T>(static_cast<T*>(await(sequence)));
    }

    PropertyReply property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                           std::uint32_t length = kWholeProperty) {
        return reply<xcb_get_property_reply_t>(askProperty(window, property, type, length));
    }

    // Replies can pull events into xcb's queue, where the socket notifier no longer sees them.
    void scheduleDrain() {
        if (drainQueued || !conn)
            return;
        drainQueued = true;
        QMetaObject::invokeMethod(
            &context,
            [this] {
                drainQueued = false;
                drain();
            },
            Qt::QueuedConnection);
    }

    void drain() {
        if (!conn)
            return;
        checkDeliveries(); // first: reading the replies may queue events
        while (xcb_generic_event_t* raw = xcb_poll_for_event(conn)) {
            XcbReply<xcb_generic_event_t> event(raw);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                onClientMessage(*reinterpret_cast<xcb_client_message_event_t*>(event.get()));
        }
        answering(); // the overdue reply may be among what came
        if (xcb_connection_has_error(conn) != 0)
            failAllPings();
    }

    // A probe the display has passed on gives the window its whole limit from then: a display
    // that held the probe back took that time, not the window.
    void checkDeliveries() {
        for (auto& [stamp, ping] : pings) {
            if (ping.passedOn == 0 || ping.delivered)
                continue;
            void* reply = nullptr;
            xcb_generic_error_t* failure = nullptr;
            if (xcb_poll_for_reply(conn, ping.passedOn, &reply, &failure) == 0)
                continue;
            std::free(reply);
            std::free(failure);
            ping.delivered = true;
            ping.timer->start(ping.limit);
        }
    }

    void pingTimedOut(std::uint32_t stamp) {
        auto it = pings.find(stamp);
        if (it == pings.end())
            return;
        if (it->second.passedOn == 0) {
            finish(it, it->second.unsent);
            return;
        }
        if (!usable()) {
            finish(it, PingOutcome::Unanswered);
            return;
        }
        if (!it->second.delivered) {
            checkDeliveries();
            if (it->second.delivered)
                return; // passed on just now: the window's time starts
            finish(it, PingOutcome::DisplaySilent);
            return;
        }
        // The window's time is up. Only a display that answers us now could have brought its
        // answer; the pong may be on its way in front of our own reply.
        const bool displayAnswers =
            reply<xcb_get_input_focus_reply_t>(ask([this] { return xcb_get_input_focus(conn); })) !=
            nullptr;
        drain();
        it = pings.find(stamp);
        if (it != pings.end())
            finish(it, displayAnswers ? PingOutcome::Unanswered : PingOutcome::DisplaySilent);
    }

    void onClientMessage(const xcb_client_message_event_t& msg) {
        if (msg.format != 32 || msg.type != ewmh.WM_PROTOCOLS ||
            msg.data.data32[0] != ewmh._NET_WM_PING || msg.window != root)
            return;
        const auto it = pings.find(msg.data.data32[1]);
        if (it == pings.end() || it->second.window != msg.data.data32[2])
            return;
        finish(it, PingOutcome::Answered);
    }

    void finish(std::map<std::uint32_t, PendingPing>::iterator it, PingOutcome outcome) {
        auto done = std::move(it->second.done);
        if (it->second.passedOn != 0 && !it->second.delivered && conn)
            xcb_discard_reply(conn, it->second.passedOn);
        it->second.timer->stop();
        it->second.timer.release()->deleteLater(); // we may be inside its timeout
        pings.erase(it);
        done(outcome);
    }

    void failAllPings() {
        while (!pings.empty())
            finish(pings.begin(), PingOutcome::Unanswered);
    }

    // The titles of `windows`, all asked at once: one round trip for _NET_WM_NAME and one for the
    // WM_NAME of those without it.
    std::vector<QString> readTitles(const std::vector<xcb_window_t>& windows) {
        std::vector<QString> titles(windows.size());
        std::vector<unsigned int> asked;
        asked.reserve(windows.size());
        for (const xcb_window_t window : windows)
            asked.push_back(askProperty(window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING));
        std::vector<std::size_t> unnamed;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto name = reply<xcb_get_property_reply_t>(asked[i]);
            if (name && name->type == ewmh.UTF8_STRING && name->format == 8)
                titles[i] = text(*name);
            else
                unnamed.push_back(i);
        }
        for (const std::size_t i : unnamed)
            asked[i] = askProperty(windows[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        for (const std::size_t i : unnamed) {
            const auto name = reply<xcb_get_property_reply_t>(asked[i]);
            if (name && name->format == 8)
                titles[i] = text(*name);
        }
        return titles;
    }

    // A text property in the encoding its type names.
    QString text(const xcb_get_property_reply_t& name) {
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(&name));
        const int length = xcb_get_property_value_length(&name);
        if (name.type == ewmh.UTF8_STRING)
            return QString::fromUtf8(bytes, length);
        if (name.type == XCB_ATOM_STRING)
            return QString::fromLatin1(bytes, length);
        return QString::fromLocal8Bit(bytes, length);
    }

    // A window manager that has ended leaves its _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW on the
    // root, emptied or frozen; its _NET_SUPPORTING_WM_CHECK window, which names itself, goes with
    // its connection. `managerCheck` is the root's property, asked beforehand.
    bool managerRuns(unsigned int managerCheck) {
        const std::vector<std::uint32_t> named =
            Values32(reply<xcb_get_property_reply_t>(managerCheck), XCB_ATOM_WINDOW);
        if (named.size() != 1 || named.front() == XCB_NONE)
            return false;
        const std::vector<std::uint32_t> self =
            Values32(property(named.front(), ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1),
                     XCB_ATOM_WINDOW);
        return self.size() == 1 && self.front() == named.front();
    }

    unsigned int askManagerCheck() {
        return askProperty(root, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1);
    }

    std::vector<xcb_window_t> topLevels() {
        const unsigned int managerCheck = askManagerCheck();
        const unsigned int listAsked = askProperty(root, ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        if (managerRuns(managerCheck)) {
            const auto list = reply<xcb_get_property_reply_t>(listAsked);
            if (list && list->type == XCB_ATOM_WINDOW && list->format == 32)
                return Values32(list, XCB_ATOM_WINDOW);
        } else if (listAsked != 0 && conn) {
            xcb_discard_reply(conn, listAsked);
        }
        // No window manager keeps a list: the root's children are the top-level windows.
        std::vector<xcb_window_t> windows;
        const auto tree =
            reply<xcb_query_tree_reply_t>(ask([&] { return xcb_query_tree(conn, root); }));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
        return windows;
    }

    // The child of the root that holds `window`.
    xcb_window_t topLevelOf(xcb_window_t window) {
        for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth) {
            const auto tree =
                reply<xcb_query_tree_reply_t>(ask([&] { return xcb_query_tree(conn, window); }));
            if (!tree)
                return 0;
            if (tree->parent == root)
                return window;
            window = tree->parent;
        }
        return 0;
    }
};

XcbWindowService::XcbWindowService(const QByteArray& display) : d_(std::make_unique<Impl>()) {
    int screenNumber = 0;
    d_->conn = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(d_->conn) != 0) {
        d_->error = QStringLiteral("cannot open the X display ") +
                    QString::fromLocal8Bit(display.isEmpty() ? qgetenv("DISPLAY") : display);
        xcb_disconnect(d_->conn);
        d_->conn = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(d_->conn));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    d_->root = screens.data->root;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(d_->conn, &d_->ewmh);
    d_->ewmhReady = xcb_ewmh_init_atoms_replies(&d_->ewmh, cookies, nullptr) == 1;
    if (!d_->ewmhReady) {
        d_->error = QStringLiteral("cannot read the window manager atoms of the X display");
        return;
    }

    // Asked once here: the first use would otherwise wait for the server's answer.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(d_->conn, &xcb_res_id);
    d_->resPresent = res != nullptr && res->present != 0;

    // Pongs go to the root with SubstructureNotify (GTK, Xlib programs) or StructureNotify (Qt),
    // each beside SubstructureRedirect, which only the window manager holds. Any number of
    // clients may select the two notify masks.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d_->conn, d_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d_->conn);

    d_->notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d_->conn), QSocketNotifier::Read);
    QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, &d_->context,
                     [this] { d_->drain(); });
}

XcbWindowService::~XcbWindowService() {
    d_->notifier.reset();
    d_->pings.clear();
    if (d_->ewmhReady)
        xcb_ewmh_connection_wipe(&d_->ewmh);
    if (d_->conn)
        xcb_disconnect(d_->conn);
}

QString XcbWindowService::error() const {
    return d_->error;
}

bool XcbWindowService::Answering() {
    return d_->answering();
}

void XcbWindowService::WhenAnswering(std::function<void()> then) {
    if (d_->answering())
        QMetaObject::invokeMethod(&d_->context, std::move(then), Qt::QueuedConnection);
    else
        d_->waiting.push_back(std::move(then));
}

WindowId XcbWindowService::FindTopLevel(const QString& title) {
    const std::vector<WindowId> found = FindTopLevels(title);
    return found.empty() ? 0 : found.front();
}

std::vector<WindowId> XcbWindowService::FindTopLevels(const QString& title) {
    std::vector<WindowId> found;
    const std::vector<xcb_window_t> windows = d_->topLevels();
    const std::vector<QString> titles = d_->readTitles(windows);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (titles[i] == title)
            found.push_back(windows[i]);
    }
    d_->scheduleDrain();
    // A list read halfway is no list.
    return d_->answering() ? found : std::vector<WindowId>{};
}

QString XcbWindowService::Title(WindowId window) {
    QString title = d_->readTitles({window}).front();
    d_->scheduleDrain();
    return title;
}

WindowId XcbWindowService::ActiveWindow() {
    WindowId active = 0;
    const unsigned int managerCheck = d_->askManagerCheck();
    const unsigned int activeAsked =
        d_->askProperty(d_->root, d_->ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1);
    std::vector<std::uint32_t> property;
    if (d_->managerRuns(managerCheck))
        property = Values32(d_->reply<xcb_get_property_reply_t>(activeAsked), XCB_ATOM_WINDOW);
    else if (activeAsked != 0 && d_->conn)
        xcb_discard_reply(d_->conn, activeAsked);
    if (property.size() == 1) {
        active = property.front();
    } else {
        // No window manager keeps _NET_ACTIVE_WINDOW: the window with the input focus.
        const auto focus = d_->reply<xcb_get_input_focus_reply_t>(
            d_->ask([this] { return xcb_get_input_focus(d_->conn); }));
        if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT)
            active = d_->topLevelOf(focus->focus);
    }
    d_->scheduleDrain();
    return active;
}

bool XcbWindowService::TakesPing(WindowId window) {
    bool takes = false;
    for (const std::uint32_t atom :
         Values32(d_->property(window, d_->ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, 256), XCB_ATOM_ATOM))
        takes = takes || atom == d_->ewmh._NET_WM_PING;
    d_->scheduleDrain();
    return takes;
}

std::int64_t XcbWindowService::ProcessId(WindowId window) {
    const std::vector<std::uint32_t> pid = Values32(
        d_->property(window, d_->ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1), XCB_ATOM_CARDINAL);
    d_->scheduleDrain();
    return pid.size() == 1 ? pid.front() : 0;
}

std::int64_t XcbWindowService::OwnerProcessId(WindowId window) {
    if (window == 0 || !d_->resPresent)
        return 0;
    // Any id of a client's resources names that client.
    const xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto reply = d_->reply<xcb_res_query_client_ids_reply_t>(
        d_->ask([&] { return xcb_res_query_client_ids(d_->conn, 1, &wanted); }));
    std::int64_t pid = 0;
    if (reply) {
        for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0 && pid == 0;
             xcb_res_client_id_value_next(&ids)) {
            if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                xcb_res_client_id_value_value_length(ids.data) >= 1)
                pid = *xcb_res_client_id_value_value(ids.data);
        }
    }
    d_->scheduleDrain();
    return pid;
}

bool XcbWindowService::IsDesktopOrDock(WindowId window) {
    bool found = false;
    for (const std::uint32_t type :
         Values32(d_->property(window, d_->ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM), XCB_ATOM_ATOM))
        found = found || type == d_->ewmh._NET_WM_WINDOW_TYPE_DESKTOP ||
                type == d_->ewmh._NET_WM_WINDOW_TYPE_DOCK;
    d_->scheduleDrain();
    return found;
}

void XcbWindowService::Ping(WindowId window, std::chrono::milliseconds limit,
                            std::function<void(PingOutcome)> done) {
    const std::uint32_t stamp = d_->nextStamp++;
    if (d_->nextStamp == 0)
        d_->nextStamp = 1;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may give up to 5% early
    QObject::connect(timer.get(), &QTimer::timeout, &d_->context,
                     [this, stamp] { d_->pingTimedOut(stamp); });
    timer->start(limit);
    Impl::PendingPing& ping = d_->pings[stamp];
    ping.window = window;
    ping.done = std::move(done);
    ping.timer = std::move(timer);
    ping.limit = limit;
    // The time limit answers for a probe that is not sent.
    if (window == 0 || !d_->usable())
        return;
    if (!d_->answering()) {
        ping.unsent = PingOutcome::DisplaySilent;
        return;
    }

    xcb_client_message_event_t msg{};
    msg.response_type = XCB_CLIENT_MESSAGE;
    msg.format = 32;
    msg.window = window;
    msg.type = d_->ewmh.WM_PROTOCOLS;
    msg.data.data32[0] = d_->ewmh._NET_WM_PING;
    msg.data.data32[1] = stamp;
    msg.data.data32[2] = window;
    xcb_send_event(d_->conn, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&msg));
    ping.passedOn = xcb_get_input_focus(d_->conn).sequence;
    xcb_flush(d_->conn);
    d_->scheduleDrain();
}

} // namespace platform
