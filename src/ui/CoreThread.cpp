#include "ui/CoreThread.h"

#include <QMetaObject>

CoreThread::CoreThread() : context_(new QObject) {
    thread_.setObjectName(QStringLiteral("core"));
    context_->moveToThread(&thread_);
    thread_.start();
}

CoreThread::~CoreThread() {
    run([this] { delete context_; });
    thread_.quit();
    thread_.wait();
}

void CoreThread::run(const std::function<void()>& job) {
    QMetaObject::invokeMethod(context_, job, Qt::BlockingQueuedConnection);
}
