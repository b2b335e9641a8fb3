#pragma once

#include "core/Events.h"

#include <QString>

#include <cstdint>

// The one place an event becomes words: its run log line in the language (1 = Chinese) and how
// much it matters. Every consumer that shows or sorts lines asks here instead of reading text.
namespace event {

// Empty when the event makes no line (a feed, a lost link, a later link of the same run).
QString LogLine(const Event& event, std::uint8_t language);
Severity SeverityOf(const Event& event);

// The status line's caption for a found board; also its run log line.
QString LinkCaption(const BoardInfo& board, std::uint8_t language);

} // namespace event
