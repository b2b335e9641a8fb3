/*
 * Answers only the /metrics path: GET with the rendered text, HEAD with the headers and the length
 * GET's body would have, any other method with 405; other paths get missingHandler's 404. Every
 * answer says Connection: close, and the socket is then closed from the event loop.
 */
#include "metrics/MetricsServer.h"

#include "metrics/MetricsText.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace {

// After the answer has left: queued, as the server still reads the socket when its handler
// returns.
void CloseAfterAnswer(QTcpSocket* socket) {
    QMetaObject::invokeMethod(
        socket, [socket] { socket->disconnectFromHost(); }, Qt::QueuedConnection);
}

} // namespace

MetricsServer::MetricsServer(Render render, QObject* parent)
    : QAbstractHttpServer(parent), render_(std::move(render)) {}

bool MetricsServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Returning false makes the base class fall back to missingHandler.
    if (request.url().path() != QLatin1String("/metrics"))
        return false;
    {
        // The block ends the responder's life before the close is queued.
        QHttpServerResponder responder = makeResponder(request, socket);
        const QHttpServerRequest::Method method = request.method();
        if (method == QHttpServerRequest::Method::Get) {
            responder.write(
                render_(), {{"Content-Type", metrics_text::kContentType}, {"Connection", "close"}});
        } else if (method == QHttpServerRequest::Method::Head) {
            // What GET would say of its body, without it: checkers ask this way whether it is up.
            responder.writeStatusLine();
            // HEAD renders the whole text only to measure it, so it costs as much as a GET.
            responder.writeHeaders({{"Content-Type", metrics_text::kContentType},
                                    {"Content-Length", QByteArray::number(render_().size())},
                                    {"Connection", "close"}});
            // The empty body ends the answer after its headers.
            responder.writeBody(QByteArray());
        } else {
            // Any other method, POST or PUT among them, gets 405, with Allow naming the two that
            // work.
            responder.write(
                QByteArrayLiteral("only GET and HEAD\n"),
                {{"Content-Type", "text/plain"}, {"Allow", "GET, HEAD"}, {"Connection", "close"}},
                QHttpServerResponder::StatusCode::MethodNotAllowed);
        }
    }
    CloseAfterAnswer(socket);
    return true;
}

void MetricsServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    {
        // Reached for any path other than /metrics; the body names the right one.
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(QByteArrayLiteral("not found: the metrics are at /metrics\n"),
                        {{"Content-Type", "text/plain"}, {"Connection", "close"}},
                        QHttpServerResponder::StatusCode::NotFound);
    }
    CloseAfterAnswer(socket);
}
