#pragma once

#include "app/ClientApp.h"
#include "app/linux/LinuxClientServices.h"
#include "support/TempHome.h"
#include "ui/CoreThread.h"
#include "ui/FrmSerial.h"
#include "ui/QueuedClientView.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// The window program's two threads as it builds them: the core made on a thread of its own, the
// window and the queued view on this one. No board and no devices: empty roots.
struct TwoThreadWindow {
    TempHome home;
    CoreThread core;
    std::unique_ptr<ClientApp> app;
    std::unique_ptr<FrmSerial> window;
    std::unique_ptr<QueuedClientView> view;

    // `config`: the config.inf the program finds; none when empty.
    explicit TwoThreadWindow(const QByteArray& config = {}) {
        if (!config.isEmpty())
            home.write("config.inf", config);
        QDir(home.path()).mkpath(QStringLiteral("sys"));
        QDir(home.path()).mkpath(QStringLiteral("dev"));
        Environment env;
        env.home = home.path();
        env.sysfsRoot = home.path() + QStringLiteral("/sys");
        env.devfsRoot = home.path() + QStringLiteral("/dev");
        core.run([&] { app = std::make_unique<ClientApp>(env, LinuxClientServices(env)); });
        window = std::make_unique<FrmSerial>(*app);
        view = std::make_unique<QueuedClientView>(*window, *window);
        core.run([&] {
            app->setView(*view);
            app->StartUp();
        });
        window->show();
    }

    ~TwoThreadWindow() {
        core.run([&] {
            app->ShutDown();
            app.reset();
        });
    }

    template <typename W> W& control(const char* name) {
        auto* widget = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    // Holds the core's thread as a slow fsync would; returns at once.
    void holdCore(std::chrono::milliseconds time) {
        QMetaObject::invokeMethod(
            &core.context(), [time] { std::this_thread::sleep_for(time); }, Qt::QueuedConnection);
    }

    // Queued behind whatever the core has still to do, as a title capture sets the box.
    void captureTitleOnCore(const QString& title) {
        QMetaObject::invokeMethod(
            &core.context(), [this, title] { app->settings().setTextAppname(title); },
            Qt::QueuedConnection);
    }

    MonitorState coreState() {
        MonitorState copy;
        core.run([&] { copy = app->state(); });
        return copy;
    }
};
