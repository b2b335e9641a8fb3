#pragma once

#include <QProcess>
#include <QString>

// An X server of the caller's own on a display it picks itself, which the caller may stop
// (SIGSTOP) without touching anybody else's. It is continued and ended when this goes.
class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool start();
    void signal(int number);
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};
