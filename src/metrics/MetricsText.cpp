/*
 * Builds the Prometheus text from a snapshot. TextOut gathers the bytes and writes a family's HELP
 * and TYPE only when its first sample comes, and Render walks the snapshot in one fixed order,
 * declaring a family and then giving its samples. Label values pass through EscapeLabelValue and
 * numbers through SampleValue. Series within a family follow the key order of the std::map or
 * std::set they come from, so equal snapshots give equal bytes.
 */
#include "metrics/MetricsText.h"

#include <QLocale>

#include <cmath>
#include <utility>
#include <vector>

namespace metrics_text {

namespace {

using Labels = std::vector<std::pair<const char*, QString>>;

// Family must come before its samples; the name, type and help pointers are kept as given, so they
// must outlive the family's samples, and here they are string literals.
class TextOut {
public:
    // HELP's text is fixed here and holds neither \ nor a line end. A family without a sample
    // is left out, HELP and TYPE too.
    void Family(const char* name, const char* type, const char* help) {
        name_ = name;
        type_ = type;
        help_ = help;
        // Cleared so this family's first Sample writes its header, not the declaration.
        headed_ = false;
    }
    void Sample(double value, const Labels& labels = {}) {
        if (!headed_) {
            headed_ = true;
            out_ += "# HELP ";
            out_ += name_;
            out_ += ' ';
            out_ += help_;
            out_ += "\n# TYPE ";
            out_ += name_;
            out_ += ' ';
            out_ += type_;
            out_ += '\n';
        }
        out_ += name_;
        // Labels come out in the order given; Render passes each list sorted by label name.
        if (!labels.empty()) {
            out_ += '{';
            bool first = true;
            for (const auto& [label, text] : labels) {
                if (!first)
                    out_ += ',';
                first = false;
                out_ += label;
                out_ += "=\"";
                out_ += EscapeLabelValue(text);
                out_ += '"';
            }
            out_ += '}';
        }
        out_ += ' ';
        out_ += SampleValue(value);
        out_ += '\n';
    }
    // Moves the finished text out; called once, at the end.
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
    const char* name_ = "";
    const char* type_ = "";
    const char* help_ = "";
    bool headed_ = false;
};

// One sample per map entry, labelled reason, in the map's key order; an empty map leaves the
// family out.
template <class Map> void ByReason(TextOut& out, const Map& counts) {
    for (const auto& [reason, count] : counts)
        out.Sample(static_cast<double>(count), {{"reason", reason}});
}

} // namespace

// Works on the UTF-8 bytes: every byte of a multibyte sequence is 0x80 or above, so none matches
// the three escaped characters and they pass unchanged. Example: a"b comes out as a\"b.
QByteArray EscapeLabelValue(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    QByteArray escaped;
    // Sized for the usual case with nothing to escape; each escape adds one byte.
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray SampleValue(double value) {
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("+Inf") : QByteArrayLiteral("-Inf");
    // Whole values under 1e15 in size print as integers through qint64, so 1700000000.0 gives
    // 1700000000; the bound keeps the cast well inside qint64's range, and larger or fractional
    // values take the shortest form below.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QByteArray::number(static_cast<qint64>(value));
    // The shortest text that reads back as the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

QByteArray Render(const MetricsSnapshot& v) {
    TextOut out;
    out.Family("brindlecove_build_info", "gauge", "The build of the client, and its face.");
    // The value is always 1; what it tells is in its labels.
    out.Sample(1, {{"face", v.face}, {"version", v.version}});
    out.Family("brindlecove_start_time_seconds", "gauge", "When this run started, in Unix time.");
    out.Sample(v.startTime);

    out.Family("brindlecove_board_up", "gauge", "1 while a board is linked, else 0.");
    // board_up always has a sample and reads 0 while unlinked, while board_info has one only while
    // a board is linked and is otherwise left out.
    out.Sample(v.board ? 1 : 0);
    out.Family("brindlecove_board_info", "gauge", "The linked board: how, where, which version.");
    if (v.board)
        out.Sample(1, {{"board_version", v.board->version},
                       {"port", v.board->port},
                       {"transport", v.board->transport}});
    out.Family("brindlecove_feeds_total", "counter", "Feeds sent to the board this run.");
    out.Sample(static_cast<double>(v.feeds));
    out.Family("brindlecove_last_feed_time_seconds", "gauge",
               "When the last feed was sent, in Unix time; 0 before the first.");
    out.Sample(v.lastFeedTime);

    out.Family("brindlecove_supervision_state", "gauge",
               "The supervision state code: 0 normal, 1 app or process stopped, 2 host lost, 3 "
               "card lost.");
    out.Sample(v.state);
    out.Family("brindlecove_supervised_seconds", "gauge", "Seconds supervised this run.");
    out.Sample(static_cast<double>(v.supervisedSeconds));

    out.Family("brindlecove_check_up", "gauge",
               "1 when the check's last run passed or it has not run yet, 0 when it failed.");
    // Only checks that are on are listed. One with no entry in checkPassed has not run yet and
    // reads 1, and only a recorded false gives 0. Example: checksOn {a, b} and checkPassed {a:
    // false} give a 0 and b 1.
    for (const QString& check : v.checksOn) {
        const auto passed = v.checkPassed.find(check);
        out.Sample(passed == v.checkPassed.end() || passed->second ? 1 : 0, {{"check", check}});
    }
    out.Family("brindlecove_check_failures_total", "counter", "Failed runs of the check this run.");
    {
        // The checks on, and any that failed before it was turned off.
        std::map<QString, std::uint64_t> failures = v.checkFailures;
        // try_emplace leaves existing counts alone. Example: checkFailures {x: 2} and checksOn {y}
        // give x 2 and y 0.
        for (const QString& check : v.checksOn)
            failures.try_emplace(check, 0);
        for (const auto& [check, count] : failures)
            out.Sample(static_cast<double>(count), {{"check", check}});
    }

    out.Family("brindlecove_restarts_asked_total", "counter",
               "Restarts asked, by the reset reason's code.");
    ByReason(out, v.restartsAsked);
    out.Family("brindlecove_restarts_held_back_total", "counter",
               "Restarts held back by the budget or the keepalive, by reason.");
    ByReason(out, v.restartsHeldBack);
    out.Family("brindlecove_restarts_dry_total", "counter",
               "Restarts a dry run only logged, by reason.");
    ByReason(out, v.restartsDry);
    out.Family("brindlecove_restart_budget_spent", "gauge",
               "1 while MaxRestartsPerDay holds restarts back, else 0.");
    out.Sample(v.budgetSpent ? 1 : 0);
    out.Family("brindlecove_dry_run", "gauge",
               "1 while no reset goes out (a dry run, asked or forced by a settings file that "
               "cannot be read), else 0.");
    out.Sample(v.dryRun ? 1 : 0);
    out.Family("brindlecove_miner_restarts_total", "counter",
               "Miner restarts, by the check that asked and how they went.");
    // The map's pair keys order the series by check first, then by result.
    for (const auto& [key, count] : v.minerRestarts)
        out.Sample(static_cast<double>(count), {{"check", key.first}, {"result", key.second}});

    out.Family("brindlecove_last_restart_time_seconds", "gauge",
               "When the last reset went out, from the reset history across boots; 0 when none.");
    // With no restart the time reads 0, while the info family below is left out.
    out.Sample(v.lastRestart ? v.lastRestart->time : 0);
    out.Family("brindlecove_last_restart_info", "gauge", "The last reset's reason and asker.");
    if (v.lastRestart)
        out.Sample(1, {{"asked", v.lastRestart->asked}, {"reason", v.lastRestart->reason}});
    out.Family("brindlecove_previous_run_info", "gauge",
               "How the previous run ended, from the reset history.");
    if (v.previousRun)
        out.Sample(1, {{"end", v.previousRun->end}, {"reason", v.previousRun->reason}});

    // Both families are declared only here, so while the video check is off they are absent, HELP
    // and TYPE too.
    if (v.videoCards) {
        out.Family("brindlecove_video_cards", "gauge", "Display controllers counted now.");
        out.Sample(v.videoCards->count);
        out.Family("brindlecove_video_cards_lost", "gauge",
                   "Video cards lost against the count at the start.");
        out.Sample(v.videoCards->lost);
    }
    // Declared only when a value was read, so it is absent, not 0, before the first reading.
    if (v.hashrate) {
        out.Family("brindlecove_miner_hashrate", "gauge",
                   "The miner's hashrate as last read, in the miner's own unit.");
        out.Sample(*v.hashrate);
    }
    return out.take();
}

} // namespace metrics_text
