#pragma once

#include "core/EventSink.h"
#include "core/EventText.h"

#include <QStringList>

#include <cstdint>

// A part's events as the run log words them, in the language `language` holds when each comes;
// events that make no line leave no entry.
inline event::Log LinesInto(QStringList& lines, const std::uint8_t& language,
                            const QString& prefix = QString()) {
    return [&lines, &language, prefix](const event::Event& event) {
        const QString line = event::LogLine(event, language);
        if (!line.isEmpty())
            lines << prefix + line;
    };
}
