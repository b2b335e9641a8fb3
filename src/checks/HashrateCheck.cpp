/*
 * Fetches the miner's HTTP answer without blocking the event loop, reads the hashrate from it, and
 * turns the outcome into reports, a failure count and restart requests. Fetch first checks the
 * settings. It then starts one GET, whose state lives in a Fetching record shared by running_ and
 * by the reply's handlers. The redirect, header, read and timer handlers can only end the fetch,
 * by recording ownFailure and aborting. The finished handler is the one place that judges the
 * reply, and it calls Finish, which clears running_, updates the count and runs the caller's done.
 */
#include "checks/HashrateCheck.h"

#include "core/Language.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// The packing the answer came in ("gzip"); empty for none.
QString Packing(const QNetworkReply* reply) {
    // left(20) keeps a long header out of the messages. An "identity" encoding, in any case,
    // counts as no packing, so "gzip" gives "gzip" and "IDENTITY" gives an empty string.
    const QByteArray packing = reply->rawHeader("Content-Encoding").trimmed().left(20);
    return packing.compare("identity", Qt::CaseInsensitive) == 0 ? QString()
                                                                 : QString::fromLatin1(packing);
}

// A packed answer is judged by what it unpacks to, and said as such: a few kilobytes that unpack
// to gigabytes (a compression bomb) are not "larger than 1 MB" as they came.
QString TooLarge(const QNetworkReply* reply) {
    const QString packing = Packing(reply);
    if (packing.isEmpty())
        return QStringLiteral("the answer is larger than 1 MB");
    return QStringLiteral("unpacking stopped: the ") + packing +
           QStringLiteral(" answer unpacks to more than 1 MB");
}

// Qt stops unpacking on its own an answer that unpacks to many times what came, saying nothing
// of why.
bool UnpackingRefused(const QNetworkReply* reply) {
    // Both must hold: the answer declared a packing, and Qt's error text begins with its
    // decompression phrase. Any other error stays a plain "no answer".
    return !Packing(reply).isEmpty() &&
           reply->errorString().startsWith(QLatin1String("Decompression failed"));
}

} // namespace

// One fetch's state, held by running_ until Finish and by the handlers that capture it, so it
// lives as long as any of them.
struct HashrateCheck::Fetching {
    // Goes null once the reply is deleted, which is why end() tests it before aborting.
    QPointer<QNetworkReply> reply;
    // Single-shot limit timer, owned here so it goes away with the fetch.
    QTimer limit;
    QByteArray body;
    QString ownFailure; // set when the check itself ended the fetch
    HashrateSettings settings;
    HashrateMinimum minimum;
    bool byTestButton = false;
    // Runs once, at the end of Finish or when Fetch returns early.
    std::function<void()> done;
};

// The base reports through this lambda, which holds the log by reference, so the log must outlive
// the check.
HashrateCheck::HashrateCheck(MonitorState& state, RunLog& log, SettingsSource settings,
                             std::chrono::milliseconds fetchLimit)
    : Check([&log](const event::Event& event) { log.Write(event); }), state_(state),
      settings_(std::move(settings)), fetchLimit_(fetchLimit) {
    // Redirects are judged one by one: another host never gets the token.
    network_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

// Disconnecting before the abort keeps the finished handler, which captures this, from calling
// Finish on a check being destroyed.
HashrateCheck::~HashrateCheck() {
    if (running_ && running_->reply) {
        running_->reply->disconnect();
        running_->reply->abort();
    }
}

void HashrateCheck::Fetch(bool byTestButton, std::function<void()> done) {
    // Without a source the settings are defaults, whose empty URL switches the check off.
    const HashrateSettings settings = settings_ ? settings_() : HashrateSettings{};
    // One fetch at a time: a second ask while one runs is dropped, the running one reports.
    if (settings.url.isEmpty() || running_) {
        // done still runs on a dropped ask, so a caller waiting on it is never left waiting.
        if (done)
            done();
        return;
    }
    // A setting the check cannot use is the admin's to mend, not the miner's fault: said once,
    // never counted towards a restart.
    const QUrl url(settings.url, QUrl::StrictMode);
    const std::optional<HashrateMinimum> minimum = ParseHashrateMinimum(settings.minimum);
    const QString problem =
        !url.isValid() || url.scheme() != QStringLiteral("http") || url.host().isEmpty()
            ? QStringLiteral("MinerUrl is not an http address, not checked")
        : !minimum ? QStringLiteral("MinerMinimum is not a number, not checked")
                   : QString();
    // A problem is said when it differs from the last one said, or every time from the Test
    // button. For example, the same bad MinerUrl on consecutive scheduled runs is reported once.
    // Mending it stores an empty problem, so a later relapse is said again.
    if (!problem.isEmpty() && (problem != settingProblem_ || byTestButton))
        Report(false, byTestButton, Tr(state_, "矿机算力：", "Miner hashrate: ") + problem,
               event::Severity::Error);
    settingProblem_ = problem;
    if (!problem.isEmpty()) {
        if (done)
            done();
        return;
    }

    auto fetching = std::make_shared<Fetching>();
    fetching->settings = settings;
    fetching->byTestButton = byTestButton;
    fetching->done = std::move(done);
    // Safe to dereference here: an empty problem means ParseHashrateMinimum returned a value.
    fetching->minimum = *minimum;

    QNetworkRequest request(url);
    // Because redirects are verified below, this header is only ever sent to the configured
    // scheme, host and port.
    if (!settings.token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + settings.token.toUtf8());
    QNetworkReply* reply = network_.get(request);
    fetching->reply = reply;
    // From here on, any further Fetch returns at once until Finish resets running_.
    running_ = fetching;

    // Keeps only the first reason and aborts. The abort makes the reply finish, so the finished
    // handler reports ownFailure. A second reason, or one arriving after the reply is gone, is
    // ignored.
    const auto end = [fetching](const QString& why) {
        if (!fetching->reply || !fetching->ownFailure.isEmpty())
            return;
        fetching->ownFailure = why;
        fetching->reply->abort();
    };
    // Under the user-verified policy, Qt follows a redirect only after redirectAllowed is emitted.
    // Ending instead stops it.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url, end](const QUrl& to) {
        // The same place only: another port of the same host may be another program.
        const QString away = to.scheme() != url.scheme()   ? QStringLiteral("another scheme")
                             : to.host() != url.host()     ? QStringLiteral("another host")
                             : to.port(80) != url.port(80) ? QStringLiteral("another port")
                                                           : QString();
        if (away.isEmpty())
            emit reply->redirectAllowed();
        else
            end(QStringLiteral("redirected to ") + away + QStringLiteral(": ") +
                to.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, end] {
        bool known = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A declared length ends the fetch before any body is read. An absent or unreadable length
        // leaves the bound to readyRead.
        if (known && length > kMostRead)
            end(QStringLiteral("the answer is larger than 1 MB"));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, fetching, end] {
        // Reads at most one byte past the limit. With 1,048,570 bytes held it asks for 7, and
        // reaching 1,048,577 is enough to prove the answer too large.
        fetching->body += reply->read(kMostRead + 1 - fetching->body.size());
        if (fetching->body.size() > kMostRead)
            end(TooLarge(reply));
    });
    fetching->limit.setSingleShot(true);
    // The reply is the context, so this handler goes with the reply. The limit is shown in whole
    // seconds: 10000 ms shows as "10 s".
    QObject::connect(&fetching->limit, &QTimer::timeout, reply, [this, end] {
        end(QStringLiteral("no answer within %1 s")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(fetchLimit_).count()));
    });
    fetching->limit.start(fetchLimit_);

    // Order matters. An own reason comes first, because an abort also leaves a network error. Then
    // come the status, then the packing refusal, then any other error.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, fetching] {
        fetching->limit.stop();
        // Deleted later, because this runs inside the reply's own signal.
        reply->deleteLater();
        if (!fetching->ownFailure.isEmpty()) {
            Finish(fetching, fetching->ownFailure, {});
            return;
        }
        // A missing status reads as 0 and passes. A 3xx lands here when a redirect was not
        // followed.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300) {
            Finish(fetching, QStringLiteral("HTTP %1").arg(status), {});
            return;
        }
        if (reply->error() != QNetworkReply::NoError && UnpackingRefused(reply)) {
            Finish(fetching,
                   QStringLiteral("unpacking stopped: the ") + Packing(reply) +
                       QStringLiteral(" answer unpacks to far more than came"),
                   {});
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            Finish(fetching, QStringLiteral("no answer: ") + reply->errorString(), {});
            return;
        }
        // Takes whatever readyRead did not, with the same one-byte-over bound.
        fetching->body += reply->read(kMostRead + 1 - fetching->body.size());
        if (fetching->body.size() > kMostRead) {
            Finish(fetching, TooLarge(reply), {});
            return;
        }
        const HashrateReading reading = ReadHashrate(fetching->body, fetching->settings.pointer);
        // An empty failure from HashrateFailure means the reading holds a value that reached the
        // minimum.
        Finish(fetching, HashrateFailure(reading, fetching->minimum), reading);
    });
}

void HashrateCheck::Finish(const std::shared_ptr<Fetching>& fetching, const QString& failure,
                           const HashrateReading& reading) {
    // Cleared first, so that done or the next run may start a new fetch.
    running_.reset();
    const bool byButton = fetching->byTestButton;
    const QString lead = Tr(state_, "矿机算力：", "Miner hashrate: ");
    if (failure.isEmpty()) {
        // A pass starts the count again.
        failures_ = 0;
        Report(true, byButton, lead + HashrateText(reading.value.value_or(0)),
               event::Severity::Info, byButton, reading.value);
    } else if (held_) {
        Report(false, byButton,
               lead + failure + QStringLiteral(" (not counted while the miner restarts)"),
               event::Severity::Warning, true, reading.value);
    } else {
        // Capped at 1000, so the count and the message stay bounded.
        if (failures_ < 1000)
            ++failures_;
        // A setting of 0 or less asks on the first failure. With the default of 3, the third,
        // fourth and every later failure in a row each ask.
        const int needed = std::max(1, fetching->settings.failures);
        const QString seen =
            failure + (failures_ == 1 ? QStringLiteral(" (1 time)")
                                      : QStringLiteral(" (%1 times)").arg(failures_));
        Report(false, byButton, lead + seen, event::Severity::Warning, true, reading.value);
        // Past the count every failure asks again, as the host check's; the restart gate
        // keeps repeats from piling up.
        if (failures_ >= needed)
            AskRestart({byButton ? event::ResetAsk::TestButton : event::ResetAsk::Check,
                        QStringLiteral("miner-hashrate"), seen});
    }
    if (fetching->done)
        fetching->done();
}
