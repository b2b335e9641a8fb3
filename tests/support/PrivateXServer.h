#pragma once

#include <QByteArray>
#include <QProcess>

// An X server of the caller's own on a display it picks itself, which the caller may stop
// without touching anybody else's. It is continued and ended when this goes.
class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts the server and waits until it takes connections; false when it did not come up.
    bool Start();
    QByteArray display() const { return display_; }
    void Stop();     // SIGSTOP: the server answers nothing
    void Continue(); // SIGCONT
    void Kill();     // SIGKILL: the server is gone, as when it crashes

private:
    QProcess server_;
    QByteArray display_;
};
