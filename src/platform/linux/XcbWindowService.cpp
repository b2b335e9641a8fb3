#include "platform/linux/XcbWindowService.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

struct XcbWindowService::Impl {
    struct PendingPing {
        WindowId window;
        std::function<void(bool)> done;
        std::unique_ptr<QTimer> timer;
    };

    xcb_connection_t* conn = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_window_t root = 0;
    QString error;
    QObject context;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<std::uint32_t, PendingPing> pings; // by the time stamp the pong echoes
    std::uint32_t nextStamp = 1;
    bool drainQueued = false;

    bool usable() {
        if (!conn)
            return false;
        if (xcb_connection_has_error(conn) != 0) {
            if (error.isEmpty())
                error = QStringLiteral("the connection to the X display broke");
            return false;
        }
        return true;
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
        while (xcb_generic_event_t* raw = xcb_poll_for_event(conn)) {
            XcbReply<xcb_generic_event_t> event(raw);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                onClientMessage(*reinterpret_cast<xcb_client_message_event_t*>(event.get()));
        }
        if (xcb_connection_has_error(conn) != 0)
            failAllPings();
    }

    void onClientMessage(const xcb_client_message_event_t& msg) {
        if (msg.format != 32 || msg.type != ewmh.WM_PROTOCOLS ||
            msg.data.data32[0] != ewmh._NET_WM_PING || msg.window != root)
            return;
        const auto it = pings.find(msg.data.data32[1]);
        if (it == pings.end() || it->second.window != msg.data.data32[2])
            return;
        finish(it, true);
    }

    void finish(std::map<std::uint32_t, PendingPing>::iterator it, bool answered) {
        auto done = std::move(it->second.done);
        it->second.timer->stop();
        it->second.timer.release()->deleteLater(); // we may be inside its timeout
        pings.erase(it);
        done(answered);
    }

    void failAllPings() {
        while (!pings.empty())
            finish(pings.begin(), false);
    }

    QString readTitle(xcb_window_t window) {
        if (!usable() || window == 0)
            return {};
        xcb_ewmh_get_utf8_strings_reply_t name{};
        if (xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, window), &name,
                                       nullptr) == 1) {
            const QString title = QString::fromUtf8(name.strings, name.strings_len);
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            return title;
        }
        const auto cookie =
            xcb_get_property(conn, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn, cookie, nullptr));
        if (!reply || reply->format != 8)
            return {};
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->type == ewmh.UTF8_STRING)
            return QString::fromUtf8(bytes, length);
        if (reply->type == XCB_ATOM_STRING)
            return QString::fromLatin1(bytes, length);
        return QString::fromLocal8Bit(bytes, length);
    }

    std::vector<xcb_window_t> topLevels() {
        std::vector<xcb_window_t> windows;
        if (!usable())
            return windows;
        xcb_ewmh_get_windows_reply_t list{};
        if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, 0), &list,
                                           nullptr) == 1) {
            windows.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
            return windows;
        }
        // No window manager publishes a list: the root's children are the top-level windows.
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
        return windows;
    }

    // The child of the root that holds `window`.
    xcb_window_t topLevelOf(xcb_window_t window) {
        for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth) {
            XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr));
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

WindowId XcbWindowService::FindTopLevel(const QString& title) {
    WindowId found = 0;
    for (xcb_window_t window : d_->topLevels()) {
        if (d_->readTitle(window) == title) {
            found = window;
            break;
        }
    }
    d_->scheduleDrain();
    return found;
}

std::vector<WindowId> XcbWindowService::FindTopLevels(const QString& title) {
    std::vector<WindowId> found;
    for (xcb_window_t window : d_->topLevels()) {
        if (d_->readTitle(window) == title)
            found.push_back(window);
    }
    d_->scheduleDrain();
    return found;
}

QString XcbWindowService::Title(WindowId window) {
    QString title = d_->readTitle(window);
    d_->scheduleDrain();
    return title;
}

WindowId XcbWindowService::ActiveWindow() {
    if (!d_->usable())
        return 0;
    WindowId active = 0;
    xcb_window_t window = 0;
    if (xcb_ewmh_get_active_window_reply(&d_->ewmh, xcb_ewmh_get_active_window(&d_->ewmh, 0),
                                         &window, nullptr) == 1) {
        active = window;
    } else {
        // No window manager keeps _NET_ACTIVE_WINDOW: the window with the input focus.
        XcbReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(d_->conn, xcb_get_input_focus(d_->conn), nullptr));
        if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT)
            active = d_->topLevelOf(focus->focus);
    }
    d_->scheduleDrain();
    return active;
}

bool XcbWindowService::TakesPing(WindowId window) {
    if (!d_->usable() || window == 0)
        return false;
    bool takes = false;
    const auto cookie =
        xcb_get_property(d_->conn, 0, window, d_->ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, 0, 256);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(d_->conn, cookie, nullptr));
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            takes = takes || atoms[i] == d_->ewmh._NET_WM_PING;
    }
    d_->scheduleDrain();
    return takes;
}

std::int64_t XcbWindowService::ProcessId(WindowId window) {
    if (!d_->usable() || window == 0)
        return 0;
    std::uint32_t pid = 0;
    if (xcb_ewmh_get_wm_pid_reply(&d_->ewmh, xcb_ewmh_get_wm_pid(&d_->ewmh, window), &pid,
                                  nullptr) != 1)
        pid = 0;
    d_->scheduleDrain();
    return pid;
}

std::int64_t XcbWindowService::OwnerProcessId(WindowId window) {
    if (!d_->usable() || window == 0)
        return 0;
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(d_->conn, &xcb_res_id);
    if (res == nullptr || res->present == 0)
        return 0;
    // Any id of a client's resources names that client.
    const xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
        d_->conn, xcb_res_query_client_ids(d_->conn, 1, &wanted), nullptr));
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
    if (!d_->usable() || window == 0)
        return false;
    bool found = false;
    xcb_ewmh_get_atoms_reply_t types{};
    if (xcb_ewmh_get_wm_window_type_reply(&d_->ewmh, xcb_ewmh_get_wm_window_type(&d_->ewmh, window),
                                          &types, nullptr) == 1) {
        for (std::uint32_t i = 0; i < types.atoms_len; ++i)
            found = found || types.atoms[i] == d_->ewmh._NET_WM_WINDOW_TYPE_DESKTOP ||
                    types.atoms[i] == d_->ewmh._NET_WM_WINDOW_TYPE_DOCK;
        xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    d_->scheduleDrain();
    return found;
}

void XcbWindowService::Ping(WindowId window, std::chrono::milliseconds limit,
                            std::function<void(bool answered)> done) {
    const std::uint32_t stamp = d_->nextStamp++;
    if (d_->nextStamp == 0)
        d_->nextStamp = 1;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may give up to 5% early
    QObject::connect(timer.get(), &QTimer::timeout, &d_->context, [this, stamp] {
        const auto it = d_->pings.find(stamp);
        if (it != d_->pings.end())
            d_->finish(it, false);
    });
    timer->start(limit);
    d_->pings[stamp] = Impl::PendingPing{window, std::move(done), std::move(timer)};
    if (!d_->usable() || window == 0)
        return; // the time limit answers for a display that is gone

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
    xcb_flush(d_->conn);
    d_->scheduleDrain();
}

} // namespace platform
