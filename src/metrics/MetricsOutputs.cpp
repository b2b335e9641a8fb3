/*
 * Wires the collector to the event sink at construction and opens or closes the file writer and
 * the HTTP listener as Apply gets new settings. Second polls the state and hands the file writer
 * the change count with Render as a callback; End hands over one last rendering. Render serves
 * both ways and is also called on the listener's own thread, so it reads only the collector's
 * snapshot.
 */
#include "metrics/MetricsOutputs.h"

#include "config/ListenAddress.h"
#include "metrics/MetricsText.h"

#include <chrono>

MetricsOutputs::MetricsOutputs(MetricsCollector::Identity identity, event::EventSink& events,
                               event::Log log, std::shared_ptr<const platform::FileSync> files,
                               MetricsCollector::SystemClock now)
    : collector_(std::move(identity), std::move(now)), log_(std::move(log)),
      files_(std::move(files)) {
    // Every event from construction on reaches the collector, whether or not a way is on, so
    // counts cover the whole run.
    heard_ = events.Subscribe([this](const event::Event& event) { collector_.Take(event); });
}

MetricsOutputs::~MetricsOutputs() = default;

QByteArray MetricsOutputs::Render() const {
    return metrics_text::Render(collector_.Snapshot());
}

void MetricsOutputs::Apply(const QString& file, const QString& listen) {
    // Rebuilt when the path changed, or when the same non-empty path has no writer; an empty path
    // leaves the file way off.
    if (file != file_ || (!file.isEmpty() && !writer_)) {
        writer_.reset();
        file_ = file;
        if (!file.isEmpty())
            writer_ = std::make_unique<MetricsFileWriter>(
                file, files_, [this](const QString& path, const QString& what) {
                    if (log_)
                        log_(event::FileProblem{path, what, event::Severity::Error,
                                                event::FileProblem::Owner::Metrics});
                });
    }
    // The same address again after it could not be bound (a reload): tried again.
    if (listen != listen_ || (!listen.isEmpty() && !listener_)) {
        // The old listener is closed before the new one binds, so a new address on the same port
        // is not refused because the old one still holds it.
        listener_.reset();
        listen_ = listen;
        if (listen.isEmpty())
            return;
        const std::optional<ListenAddress> address = ParseListenAddress(listen);
        // Kept when parsing fails; a failed Listen replaces it with the system's words.
        QString error = QStringLiteral("not an address and a port");
        // Rendered on the listener's thread: the collector's snapshot takes its own lock.
        auto listener = std::make_unique<MetricsListener>([this] { return Render(); });
        // Kept only once bound: on failure listener_ stays null, so the next Apply with the same
        // text takes the branch above and tries again.
        if (address && listener->Listen(*address, &error)) {
            listener_ = std::move(listener);
        } else if (log_) {
            log_(event::Note{event::LineId::MetricsNotServed, {listen, error}});
        }
    }
}

void MetricsOutputs::Second(const MetricsCollector::Polled& polled) {
    // With both ways off nothing is polled, though events still reach the collector through the
    // subscription.
    if (!on())
        return;
    collector_.Poll(polled);
    if (writer_)
        writer_->Tick(collector_.changes(), [this] { return Render(); });
}

void MetricsOutputs::End() {
    if (!writer_)
        return;
    // The first wait gives an earlier write up to a second before the last state is handed over;
    // the second gives that last write up to a second of its own.
    writer_->Wait(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    writer_->WriteNow(Render());
    writer_->Wait(std::chrono::steady_clock::now() + std::chrono::seconds(1));
}
