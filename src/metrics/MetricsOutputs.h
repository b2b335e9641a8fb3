#pragma once

#include "core/EventSink.h"
#include "core/Events.h"
#include "metrics/MetricsCollector.h"
#include "metrics/MetricsFileWriter.h"
#include "metrics/MetricsListener.h"

#include <QString>

#include <functional>
#include <memory>

// The collector and the two ways out of it, MetricsFile and MetricsListen, as the settings turn
// them on. The collector hears every event from the start, so that a way turned on by a reload
// counts the run from its beginning; the state is polled and the file written only while a way
// is on. Problems go to the run log as events, each said once.
class MetricsOutputs {
public:
    // `files` writes MetricsFile.
    MetricsOutputs(MetricsCollector::Identity identity, event::EventSink& events, event::Log log,
                   std::shared_ptr<const platform::FileSync> files,
                   MetricsCollector::SystemClock now = {});
    ~MetricsOutputs();

    // The settings as they are now: a way whose setting changed is closed and opened again.
    void Apply(const QString& file, const QString& listen);
    bool on() const { return writer_ || listener_; }
    // Once a second while on: the state, then the file when due.
    void Second(const MetricsCollector::Polled& polled);
    // The end of the run: the last state to the file, waited for a little.
    void End();

    MetricsCollector& collector() { return collector_; }
    MetricsListener* listener() { return listener_.get(); }
    MetricsFileWriter* writer() { return writer_.get(); }
    QByteArray Render() const;

private:
    MetricsCollector collector_;
    event::Log log_;
    std::shared_ptr<const platform::FileSync> files_;
    event::EventSink::Subscription heard_;
    QString file_;
    QString listen_;
    std::unique_ptr<MetricsFileWriter> writer_;
    std::unique_ptr<MetricsListener> listener_;
};
