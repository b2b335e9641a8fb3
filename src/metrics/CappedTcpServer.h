#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>

// A TCP server that keeps few connections, each for a short while. A connection must send its
// whole request head soon after it is accepted or it is closed; one past the cap takes the place
// of the oldest that has not done so yet, so that slow or silent connections never keep a prompt
// scraper out while they come no faster than they are taken (a thousand that connect again at
// once still do: each turn costs this thread more than it takes them to come back). A connection
// that has asked is answered and is cut only when it is still open after its time, or sends more
// than a request's worth without an answer. A slow or hostile scraper holds neither a thread nor
// memory for long.
class CappedTcpServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        int connections = 16;
        // From the accept to the end of the request's head.
        std::chrono::milliseconds requestTime{2000};
        std::chrono::milliseconds lifetime{5000};
        qint64 unreadBytes = 64 * 1024;
    };

    explicit CappedTcpServer(Limits limits, QObject* parent = nullptr);

    // Connections still open; counted from the sockets themselves, as the HTTP server drops
    // every signal of a socket whose request it cannot parse.
    int open();
    // Connections closed for the cap since the start: a newcomer when every place holds a
    // connection that has asked, else the oldest that has not.
    quint64 refused() const { return refused_; }
    // Connections closed since the start because their request was not whole in time.
    quint64 late() const { return late_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        bool asked = false; // its request's head has come whole
        QByteArray tail;    // the last bytes seen, for a head's end split between two reads
        qint64 received = 0;
    };
    Held* find(const QTcpSocket* socket);
    // Makes room for one more; false when every place holds a connection that has asked.
    bool makeRoom();
    void heard(QTcpSocket* socket);

    Limits limits_;
    QList<Held> held_; // oldest first
    quint64 refused_ = 0;
    quint64 late_ = 0;
};
