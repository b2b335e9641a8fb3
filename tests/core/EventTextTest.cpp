/*
 * Pins every run-log line. For each event it checks the Chinese text from LogLine with language 1,
 * the English text with language 0, and the severity SeverityOf gives. Two suites share the
 * EventLine test: Notes builds event::Note values from a line id and an argument list through
 * Said, and Typed builds the structured events from their own fields. An empty expected text means
 * the event writes no run-log line in either language, though it still carries a severity. A last
 * test ties a link's status caption to that link's log line.
 */
#include "core/EventText.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using event::LineId;
using event::Note;
using event::Severity;

// Every line the program writes to its run log, with the args a run would give it: the words
// in either language must stay byte for byte what users, their scripts and the docs know.
struct LineRow {
    // Case name, printed by PrintTo and used as the gtest parameter suffix.
    const char* name;
    // The event as a run would raise it, either a Note or one of the typed events.
    event::Event event;
    // Expected text for language 1, compared after UTF-8 decoding; empty when no line is written.
    const char* chinese;
    // Expected text for language 0, under the same rule.
    const char* english;
    // Severity expected from SeverityOf, which does not depend on the language or on whether a
    // line is written.
    Severity severity;
};

// Names a failing case instead of dumping the struct.
void PrintTo(const LineRow& row, std::ostream* os) {
    *os << row.name;
}

// Fixture shared by the Notes and Typed instantiations; the two prefixes keep their case names
// apart.
class EventLine : public ::testing::TestWithParam<LineRow> {};

TEST_P(EventLine, WordsInBothLanguagesAndSeverity) {
    const LineRow& row = GetParam();
    // Both lines come from the same event value, so each argument must appear in both languages
    // exactly as given.
    EXPECT_EQ(event::LogLine(row.event, 1), QString::fromUtf8(row.chinese));
    EXPECT_EQ(event::LogLine(row.event, 0), QString::fromUtf8(row.english));
    // Checked for every row, including those with no line. Severity follows the line, not its
    // wording. A missing network adapter is Info while an adapter list that cannot be read is
    // Error. A config file kept as it was is Error, while one rewritten or left unwritten is
    // Notice.
    EXPECT_EQ(event::SeverityOf(row.event), row.severity);
}

// A reset reason made of the ask kind, a short code and the human text. Lines that carry a reason
// show only the text; the code app-stopped never appears in them. RestartDry, RestartHeldBack,
// RebootAsked and RestartAsked all take it.
const event::ResetReason kReason{event::ResetAsk::Check, QStringLiteral("app-stopped"),
                                 QStringLiteral("application stopped: miner")};

// Builds a Note for a line id; the arguments default to none.
event::Event Said(LineId id, QStringList args = {}) {
    return Note{id, std::move(args)};
}

// A serial board on port 3 with version 3.0105. Its link line shows the port number and the
// version but not the device path. The same board value feeds LinkFound, LinkLost and LinkCaption.
event::BoardInfo Serial() {
    return {event::BoardInfo::Transport::Serial, QStringLiteral("/dev/ttyS3"),
            QStringLiteral("3.0105"), 3};
}

// Arguments are set into their lines in order, and a few lines change shape with them.
// ConfigTimeoutNote, ExtraSettingsProblem and RebootAnswerLate are only their argument in both
// languages. CardLost with an empty name is only the bus address, with no trailing space.
// SerialPortHeld with an empty holder says the holder cannot be seen. AdaptersUnlisted takes the
// error, then the device serial. AutostartNotWritten takes the path, then the system's reason, the
// order the autostart failure checks rely on.
INSTANTIATE_TEST_SUITE_P(
    Notes, EventLine,
    ::testing::Values(
        LineRow{"SystemStartup", Said(LineId::SystemStartup), "系统开机!", "System startup!",
                Severity::Info},
        LineRow{"SettingsReadAgain", Said(LineId::SettingsReadAgain), "重新读取设置文件",
                "Reading the settings file again", Severity::Info},
        LineRow{"ManualRestart", Said(LineId::ManualRestart), "手动立刻重启!", "Manual Restart!",
                Severity::Warning},
        LineRow{"SystemRestart", Said(LineId::SystemRestart), "系统重启...", "System Restart...",
                Severity::Warning},
        LineRow{"TimedRestart", Said(LineId::TimedRestart), "系统定时自动重启!",
                "Timed restart system!", Severity::Warning},
        LineRow{"DryRunOn", Said(LineId::DryRunOn),
                "试运行 (DRY RUN): 不会发出复位, 日志只记下本会重启的原因",
                "DRY RUN: no reset goes out; the log says what would have restarted the PC",
                Severity::Notice},
        LineRow{"DryRunOff", Said(LineId::DryRunOff), "试运行结束: 复位照常发出",
                "DRY RUN ended: resets go out", Severity::Notice},
        LineRow{"NoDisplayForChecks", Said(LineId::NoDisplayForChecks, {"no DISPLAY"}),
                "没有可用的显示, 无法监控程序窗口, 跳过程序检查: no DISPLAY",
                "No display: windows cannot be watched, the application check is skipped: no "
                "DISPLAY",
                Severity::Error},
        LineRow{"ServiceWatchdogUnread", Said(LineId::ServiceWatchdogUnread, {"bad WATCHDOG_USEC"}),
                "无法读取服务管理器的看门狗时限: bad WATCHDOG_USEC",
                "Cannot read the service manager's watchdog timeout: bad WATCHDOG_USEC",
                Severity::Error},
        LineRow{"ServiceManagerUnreachable",
                Said(LineId::ServiceManagerUnreachable, {"Connection refused"}),
                "无法通知服务管理器: Connection refused",
                "Cannot notify the service manager: Connection refused", Severity::Error},
        LineRow{"StopSignalUnhandled", Said(LineId::StopSignalUnhandled, {"EMFILE"}),
                "无法接管停止信号: EMFILE", "Cannot handle the stop signal: EMFILE",
                Severity::Error},
        LineRow{"ReloadSignalUnhandled", Said(LineId::ReloadSignalUnhandled, {"EMFILE"}),
                "无法接管重读信号: EMFILE", "Cannot handle the reload signal: EMFILE",
                Severity::Error},
        LineRow{"WebViewNotLoaded", Said(LineId::WebViewNotLoaded, {"no module"}),
                "无法载入网页视图, 网页改由网络直接读取: no module",
                "Cannot load the web view, the pages are fetched without it: no module",
                Severity::Error},
        LineRow{"DisplayGone", Said(LineId::DisplayGone),
                "显示已断开 (与 X 服务器的连接中断)，程序退出",
                "The display went away (the X server connection broke), the program ends",
                Severity::Warning},
        LineRow{"AdaptersUnlisted",
                Said(LineId::AdaptersUnlisted, {"Operation not permitted", "5"}),
                "无法读取网络适配器列表: Operation not permitted，设备序列号为 5",
                "Cannot list the network adapters: Operation not permitted; device serial 5",
                Severity::Error},
        LineRow{"NoAdapter", Said(LineId::NoAdapter, {"5"}), "没有网络适配器，设备序列号为 5",
                "No network adapter; device serial 5", Severity::Info},
        LineRow{"AutostartNotWritten",
                Said(LineId::AutostartNotWritten,
                     {"/h/.config/autostart/brindlecove.desktop", "Permission denied"}),
                "无法写入开机自动运行项 /h/.config/autostart/brindlecove.desktop: Permission "
                "denied",
                "Cannot write the autostart entry /h/.config/autostart/brindlecove.desktop: "
                "Permission denied",
                Severity::Error},
        LineRow{"ConfigKept", Said(LineId::ConfigKept, {"config.inf", "timeout=abc"}),
                "无法读取设置文件 config.inf（timeout=abc）：继续使用当前设置，文件未改动",
                "Cannot read config.inf as written (timeout=abc): the running settings are kept "
                "and the file is left as it is",
                Severity::Error},
        LineRow{"ConfigTimeoutNote", Said(LineId::ConfigTimeoutNote, {"timeout=5000: 1270 s"}),
                "timeout=5000: 1270 s", "timeout=5000: 1270 s", Severity::Info},
        LineRow{"ConfigRewritten", Said(LineId::ConfigRewritten, {"config.inf.bak"}),
                "设置文件缺少 timeout 项，已按窗口中的设置重写；原文件保存为 config.inf.bak",
                "The settings file has no timeout key and is written anew from the window; the "
                "old file is kept as config.inf.bak",
                Severity::Notice},
        LineRow{"ConfigNotRewritten",
                Said(LineId::ConfigNotRewritten, {"/etc/brindlecove/config.inf"}),
                "设置文件 /etc/brindlecove/config.inf 缺少 timeout "
                "项：使用默认设置，该文件只读取、不改写",
                "/etc/brindlecove/config.inf has no timeout key: the defaults apply, and the file "
                "is only read, never written",
                Severity::Notice},
        LineRow{"UpdateNotWritten",
                Said(LineId::UpdateNotWritten, {"/p/Brindlecove_V4.1.exe", "Permission denied"}),
                "无法写入更新文件 /p/Brindlecove_V4.1.exe: Permission denied",
                "Cannot write the update file /p/Brindlecove_V4.1.exe: Permission denied",
                Severity::Error},
        LineRow{"UpdateFailed", Said(LineId::UpdateFailed, {"http://127.0.0.1:8/x", "HTTP 404"}),
                "更新下载失败 http://127.0.0.1:8/x: HTTP 404",
                "Update download failed http://127.0.0.1:8/x: HTTP 404", Severity::Warning},
        LineRow{"SerialPortDenied",
                Said(LineId::SerialPortDenied, {"/dev/ttyS0", "Permission denied"}),
                "无法打开串口 /dev/ttyS0: Permission denied。串口需要 dialout 组的权限。",
                "Cannot open the serial port /dev/ttyS0: Permission denied. Serial ports need "
                "the dialout group.",
                Severity::Error},
        LineRow{"HidUnwatched", Said(LineId::HidUnwatched, {"no netlink"}),
                "无法监视 HID 设备的插拔：no netlink。每次查找都重新读取所有 HID 设备。",
                "Cannot watch HID devices come and go: no netlink. Every search reads all HID "
                "devices again.",
                Severity::Error},
        LineRow{"HidDenied", Said(LineId::HidDenied, {"/dev/hidraw2", "Permission denied"}),
                "找到看门狗 /dev/hidraw2，但无法打开：Permission denied。请安装 udev 规则 (见 "
                "README)。",
                "Found the watchdog at /dev/hidraw2, but cannot open it: Permission denied. "
                "Install the udev rule (see README).",
                Severity::Error},
        LineRow{"HidDescriptorUnread", Said(LineId::HidDescriptorUnread, {"/dev/hidraw2"}),
                "无法读取看门狗的报告描述符 /dev/hidraw2",
                "Cannot read the watchdog's report descriptor /dev/hidraw2", Severity::Error},
        LineRow{"ExtraSettingsProblem",
                Said(LineId::ExtraSettingsProblem, {"Cannot read MaxRestartsPerDay=x"}),
                "Cannot read MaxRestartsPerDay=x", "Cannot read MaxRestartsPerDay=x",
                Severity::Error},
        LineRow{"RebootOverdue", Said(LineId::RebootOverdue, {"120"}),
                "请求重启 120 秒后电脑仍在运行：复位",
                "still running 120 s after asking systemd-logind to reboot: resetting",
                Severity::Warning},
        LineRow{"RebootRefused", Said(LineId::RebootRefused, {"Access denied"}),
                "Access denied：立即复位", "Access denied; resetting now", Severity::Warning},
        LineRow{"RebootAnswerLate", Said(LineId::RebootAnswerLate, {"Access denied"}),
                "Access denied", "Access denied", Severity::Error},
        LineRow{"SyncLate", Said(LineId::SyncLate), "文件系统未能及时写入磁盘，照常复位",
                "the file systems were not written out in time; resetting anyway",
                Severity::Warning},
        LineRow{"NotYetOnDisk", Said(LineId::NotYetOnDisk, {"the run log, the reset history"}),
                "尚未写入磁盘, 不再等待: the run log, the reset history",
                "Not yet on the disk, no longer waited for: the run log, the reset history",
                Severity::Warning},
        LineRow{"WritesDropped", Said(LineId::WritesDropped, {"7"}),
                "磁盘或输出跟不上: 7 次写入被丢弃",
                "The disk or the output did not keep up: 7 writes were dropped", Severity::Warning},
        LineRow{"StderrDropped", Said(LineId::StderrDropped, {"12"}),
                "标准错误输出跟不上: 12 行被丢弃",
                "Standard error did not keep up: 12 lines were dropped", Severity::Warning},
        LineRow{"WindowListUnread", Said(LineId::WindowListUnread, {"no display"}),
                "无法读取窗口列表: no display", "Cannot read the window list: no display",
                Severity::Error},
        LineRow{"AppHangUnjudged", Said(LineId::AppHangUnjudged, {"miner"}),
                "无法判断程序是否停止响应,窗口存在即视为正常: miner",
                "Cannot tell whether the application hangs, its window passes while it exists: "
                "miner",
                Severity::Error},
        LineRow{"AppProcessHidden", Said(LineId::AppProcessHidden, {"4242", "miner"}),
                "无法读取程序进程 4242 的状态 (/proc 不让本用户查看), 进程存在即视为正常: miner",
                "Cannot read the state of the application's process 4242 (/proc hides it from "
                "this user), it passes while it exists: miner",
                Severity::Error},
        LineRow{"ProcessesHidden", Said(LineId::ProcessesHidden, {"xmrig", "/proc"}),
                "/proc 不让本用户查看其他用户的进程, 无法判断进程是否在运行, 视为正常: xmrig",
                "/proc hides other users' processes from this user, so whether this process runs "
                "cannot be told; it passes: xmrig",
                Severity::Error},
        LineRow{"DisplaySilent", Said(LineId::DisplaySilent, {"miner"}),
                "X 显示服务器没有响应, 无法判断程序是否停止响应: miner",
                "The X display does not answer, whether the application hangs cannot be judged: "
                "miner",
                Severity::Warning},
        LineRow{"CardsUncounted", Said(LineId::CardsUncounted, {"no bus"}),
                "无法查询显卡,保留上次的显卡数量: no bus",
                "Cannot query the video cards, the last count is kept: no bus", Severity::Error},
        LineRow{"CardsUnlisted", Said(LineId::CardsUnlisted, {"no bus"}), "无法查询显卡: no bus",
                "Cannot query the video cards: no bus", Severity::Error},
        LineRow{
            "CardLost",
            Said(LineId::CardLost, {"0000:03:00.0", "NVIDIA Corporation GA102 [GeForce RTX 3080]"}),
            "0000:03:00.0 NVIDIA Corporation GA102 [GeForce RTX 3080]",
            "0000:03:00.0 NVIDIA Corporation GA102 [GeForce RTX 3080]", Severity::Warning},
        LineRow{"CardLostUnnamed", Said(LineId::CardLost, {"0000:03:00.0", ""}), "0000:03:00.0",
                "0000:03:00.0", Severity::Warning},
        LineRow{"KeepaliveOn", Said(LineId::KeepaliveOn),
                "保活模式: 只连接并喂狗, 不运行任何检查, 不发出重启",
                "Keepalive: the board is linked and fed only; no check runs and no restart is "
                "sent",
                Severity::Notice},
        // A plain stop leaves the board counting down from the last timeout it was given.
        LineRow{"StopLeavesBoardCounting", Said(LineId::StopLeavesBoardCounting, {"180"}),
                "看门狗将在 180 秒后重启电脑，除非有程序再次喂狗",
                "the board restarts this PC in 180 s unless a client feeds it again",
                Severity::Warning},
        LineRow{"SerialPortHeld",
                Said(LineId::SerialPortHeld, {"/dev/ttyUSB0", "PID 812 (/usr/sbin/ModemManager)"}),
                "串口 /dev/ttyUSB0 被另一个程序占用: PID 812 (/usr/sbin/ModemManager), "
                "跳过该串口继续查找",
                "The serial port /dev/ttyUSB0 is held by another program: PID 812 "
                "(/usr/sbin/ModemManager); it is left alone and the search goes on",
                Severity::Warning},
        LineRow{"SerialPortHeldUnseen", Said(LineId::SerialPortHeld, {"/dev/ttyUSB0", ""}),
                "串口 /dev/ttyUSB0 被另一个程序占用 (无法查看是哪一个), 跳过该串口继续查找",
                "The serial port /dev/ttyUSB0 is held by another program (which one cannot be "
                "seen); it is left alone and the search goes on",
                Severity::Warning},
        LineRow{"ResetNotSent", Said(LineId::ResetNotSent), "未连接看门狗，复位未发出",
                "No board is linked: the reset was not sent", Severity::Error}),
    [](const auto& info) { return std::string(info.param.name); });

// LinkFound's flag marks the run's first link, and a later link writes nothing. A HID board has no
// port or version, so its English line ends after a space. MinerRestart's stage chooses the
// wording around the unit or command. Done with output appends it after a colon, while Done
// without output ends at the parenthesis. Only Failed is an Error. The check's name never shows.
// FileProblem follows its owner: the reset history line drops the path, the run log line names it.
// Its severity comes from the field. PreviousRunVerdict prints its time as year-month-day
// hour:minute:second.
INSTANTIATE_TEST_SUITE_P(
    Typed, EventLine,
    ::testing::Values(
        LineRow{"SerialLinked", event::LinkFound{Serial(), true},
                "看门狗已连接，端口3 , Ver: 3.0105", "WatchDog Linked! Port No.3 , Ver: 3.0105",
                Severity::Info},
        LineRow{"HidLinked", event::LinkFound{{event::BoardInfo::Transport::Hid, {}, {}}, true},
                "看门狗已连接！", "WatchDog Linked! ", Severity::Info},
        // The run log says the first link of a run only.
        LineRow{"LinkedAgain", event::LinkFound{Serial(), false}, "", "", Severity::Info},
        LineRow{"WouldRestart", event::RestartDry{kReason},
                "将会重启（试运行）：application stopped: miner",
                "would restart (dry run): application stopped: miner", Severity::Notice},
        // The miner restarted before the PC: asked, then done (a command's first line) or
        // failed, or only said in a dry run.
        LineRow{"MinerRestartAsked",
                event::MinerRestart{event::MinerRestart::Stage::Asked,
                                    QStringLiteral("hashrate"),
                                    QStringLiteral("hashrate 0 < 1 (3 times)"),
                                    QStringLiteral("xmrig.service"),
                                    {}},
                "重启挖矿程序（xmrig.service）：hashrate 0 < 1 (3 times)",
                "restarting the miner (xmrig.service): hashrate 0 < 1 (3 times)",
                Severity::Warning},
        LineRow{"MinerRestartDoneByCommand",
                event::MinerRestart{event::MinerRestart::Stage::Done, QStringLiteral("process"),
                                    QStringLiteral("process stopped: xmrig (no such process)"),
                                    QStringLiteral("/opt/rig/restart \"xmrig\""),
                                    QStringLiteral("xmrig started")},
                "挖矿程序已重启（/opt/rig/restart \"xmrig\"）: xmrig started",
                "miner restarted (/opt/rig/restart \"xmrig\"): xmrig started", Severity::Warning},
        LineRow{"MinerRestartDoneByUnit",
                event::MinerRestart{event::MinerRestart::Stage::Done,
                                    QStringLiteral("process"),
                                    QStringLiteral("process stopped: xmrig (no such process)"),
                                    QStringLiteral("xmrig.service"),
                                    {}},
                "挖矿程序已重启（xmrig.service）", "miner restarted (xmrig.service)",
                Severity::Warning},
        LineRow{
            "MinerRestartFailed",
            event::MinerRestart{event::MinerRestart::Stage::Failed, QStringLiteral("process"),
                                QStringLiteral("process stopped: xmrig (no such process)"),
                                QStringLiteral("xmrig.service"),
                                QStringLiteral("systemd did not take the restart: Access "
                                               "denied")},
            "挖矿程序重启失败（xmrig.service）：systemd did not take the restart: Access denied",
            "miner restart failed (xmrig.service): systemd did not take the restart: Access "
            "denied",
            Severity::Error},
        LineRow{"MinerRestartDry",
                event::MinerRestart{event::MinerRestart::Stage::Dry,
                                    QStringLiteral("hashrate"),
                                    QStringLiteral("hashrate 0 < 1 (3 times)"),
                                    QStringLiteral("xmrig.service"),
                                    {}},
                "将会重启挖矿程序（试运行）（xmrig.service）：hashrate 0 < 1 (3 times)",
                "would restart the miner (dry run) (xmrig.service): hashrate 0 < 1 (3 times)",
                Severity::Warning},
        LineRow{
            "HeldBack",
            event::RestartHeldBack{kReason, QStringLiteral("2 restarts within 24 hours "
                                                           "(MaxRestartsPerDay=2), free again at "
                                                           "2026-12-02 08:00:00")},
            "重启已暂缓：2 restarts within 24 hours (MaxRestartsPerDay=2), free again at "
            "2026-12-02 08:00:00: application stopped: miner",
            "restart held back: 2 restarts within 24 hours (MaxRestartsPerDay=2), free again "
            "at 2026-12-02 08:00:00: application stopped: miner",
            Severity::Warning},
        LineRow{"RebootAsked", event::RebootAsked{kReason, 60},
                "请求 systemd-logind 重启电脑，60 秒后仍在运行则复位：application stopped: miner",
                "asking systemd-logind to reboot; the reset follows in 60 s if the PC still runs: "
                "application stopped: miner",
                Severity::Warning},
        LineRow{"ResetHistoryProblem",
                event::FileProblem{QStringLiteral("/x/ResetHistory.jsonl"),
                                   QStringLiteral("no uptime: gone"), Severity::Warning,
                                   event::FileProblem::Owner::ResetHistory},
                "Reset history: no uptime: gone", "Reset history: no uptime: gone",
                Severity::Warning},
        LineRow{"RunLogProblem",
                event::FileProblem{QStringLiteral("/x/RunLog.txt"),
                                   QStringLiteral("Permission denied"), Severity::Error,
                                   event::FileProblem::Owner::RunLog},
                "无法写入运行日志 /x/RunLog.txt: Permission denied",
                "Cannot write the run log /x/RunLog.txt: Permission denied", Severity::Error},
        LineRow{"PreviousRunRestarted",
                event::PreviousRunVerdict{event::PreviousRunVerdict::End::RestartedByClient,
                                          QDateTime(QDate(2026, 12, 1), QTime(8, 5, 9)),
                                          QStringLiteral("cannot reach x")},
                "上次运行：本程序于 2026-12-01 08:05:09 重启了电脑：cannot reach x",
                "Previous run: the client restarted the PC at 2026-12-01 08:05:09: cannot reach x",
                Severity::Notice},
        LineRow{"PreviousRunKilled",
                event::PreviousRunVerdict{event::PreviousRunVerdict::End::SilentThisBoot,
                                          QDateTime(QDate(2026, 12, 1), QTime(8, 5, 9)),
                                          {}},
                "上次运行：未正常结束（被终止或崩溃），电脑未重启；最后确认运行于 2026-12-01 "
                "08:05:09",
                "Previous run: stopped without a clean end on this boot (killed or crashed); last "
                "known alive at 2026-12-01 08:05:09",
                Severity::Warning},
        // A check's line is the reason it gives, in the language it ran in.
        LineRow{"CheckFailed",
                event::CheckOutcome{QStringLiteral("video"), false, false,
                                    QStringLiteral("VideoCard Error, Restart later!"),
                                    Severity::Warning},
                "VideoCard Error, Restart later!", "VideoCard Error, Restart later!",
                Severity::Warning},
        LineRow{"CheckPassedUnsaid",
                event::CheckOutcome{QStringLiteral("host"), true, false,
                                    QStringLiteral("example.com:Link normal!"), Severity::Info,
                                    false},
                "", "", Severity::Info},
        // What happens every second or only for listeners writes no line.
        LineRow{"FeedSent", event::FeedSent{}, "", "", Severity::Info},
        LineRow{"FeedFailed", event::FeedFailed{}, "", "", Severity::Warning},
        LineRow{"LinkLost", event::LinkLost{Serial()}, "", "", Severity::Warning},
        LineRow{"RestartAsked", event::RestartAsked{kReason}, "", "", Severity::Warning},
        LineRow{"SettingsChanged", event::SettingsChanged{{QStringLiteral("DryRun")}}, "", "",
                Severity::Info}),
    [](const auto& info) { return std::string(info.param.name); });

// The status line shows the same caption whether or not the run log says it again.
TEST(EventLine, TheCaptionOfALinkIsItsFirstLine) {
    // The caption for language 0 must equal the English line of a first link, so the status line
    // and the run log agree even though a later LinkFound writes no line.
    EXPECT_EQ(event::LinkCaption(Serial(), 0), event::LogLine(event::LinkFound{Serial(), true}, 0));
    // The Chinese caption is pinned literally, port number and version included.
    EXPECT_EQ(event::LinkCaption(Serial(), 1), QStringLiteral("看门狗已连接，端口3 , Ver: 3.0105"));
}

} // namespace
