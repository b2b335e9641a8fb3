#include "core/EventText.h"

#include "core/Language.h"
#include "core/TimeStamp.h"

namespace event {

namespace {

// The words around a note's args: args[i] goes after part i, in the order of the parts below.
QString Fill(std::uint8_t language, const Note& note) {
    const auto tr = [language](const char* zh, const char* en) { return Tr(language, zh, en); };
    const auto arg = [&note](int i) { return i < note.args.size() ? note.args[i] : QString(); };
    switch (note.id) {
    case LineId::SystemStartup:
        return tr("系统开机!", "System startup!");
    case LineId::SettingsReadAgain:
        return tr("重新读取设置文件", "Reading the settings file again");
    case LineId::ManualRestart:
        return tr("手动立刻重启!", "Manual Restart!");
    case LineId::SystemRestart:
        return tr("系统重启...", "System Restart...");
    case LineId::TimedRestart:
        return tr("系统定时自动重启!", "Timed restart system!");
    case LineId::DryRunOn:
        return tr("试运行 (DRY RUN): 不会发出复位, 日志只记下本会重启的原因",
                  "DRY RUN: no reset goes out; the log says what would have restarted the PC");
    case LineId::DryRunOff:
        return tr("试运行结束: 复位照常发出", "DRY RUN ended: resets go out");
    case LineId::NoDisplayForChecks:
        return tr("没有可用的显示, 无法监控程序窗口, 跳过程序检查: ",
                  "No display: windows cannot be watched, the application check is skipped: ") +
               arg(0);
    case LineId::ServiceWatchdogUnread:
        return tr("无法读取服务管理器的看门狗时限: ",
                  "Cannot read the service manager's watchdog timeout: ") +
               arg(0);
    case LineId::ServiceManagerUnreachable:
        return tr("无法通知服务管理器: ", "Cannot notify the service manager: ") + arg(0);
    case LineId::StopSignalUnhandled:
        return tr("无法接管停止信号: ", "Cannot handle the stop signal: ") + arg(0);
    case LineId::ReloadSignalUnhandled:
        return tr("无法接管重读信号: ", "Cannot handle the reload signal: ") + arg(0);
    case LineId::WebViewNotLoaded:
        return tr("无法载入网页视图, 网页改由网络直接读取: ",
                  "Cannot load the web view, the pages are fetched without it: ") +
               arg(0);
    case LineId::DisplayGone:
        return tr("显示已断开 (与 X 服务器的连接中断)，程序退出",
                  "The display went away (the X server connection broke), the program ends");
    case LineId::AdaptersUnlisted:
        return tr("无法读取网络适配器列表: ", "Cannot list the network adapters: ") + arg(0) +
               tr("，设备序列号为 ", "; device serial ") + arg(1);
    case LineId::NoAdapter:
        return tr("没有网络适配器，设备序列号为 ", "No network adapter; device serial ") + arg(0);
    case LineId::AutostartNotWritten:
        return tr("无法写入开机自动运行项 ", "Cannot write the autostart entry ") + arg(0) +
               QStringLiteral(": ") + arg(1);
    case LineId::ConfigKept:
        return tr("无法读取设置文件 %1（%2）：继续使用当前设置，文件未改动",
                  "Cannot read %1 as written (%2): the running settings are kept and the file is "
                  "left as it is")
            .arg(arg(0), arg(1));
    case LineId::ConfigTimeoutNote:
        return arg(0);
    case LineId::ConfigNotRewritten:
        return tr("设置文件 %1 缺少 timeout 项：使用默认设置，该文件只读取、不改写",
                  "%1 has no timeout key: the defaults apply, and the file is only read, never "
                  "written")
            .arg(arg(0));
    case LineId::ConfigRewritten:
        return tr("设置文件缺少 timeout 项，已按窗口中的设置重写；原文件保存为 ",
                  "The settings file has no timeout key and is written anew from the window; the "
                  "old file is kept as ") +
               arg(0);
    case LineId::UpdateNotWritten:
        return tr("无法写入更新文件 ", "Cannot write the update file ") + arg(0) +
               QStringLiteral(": ") + arg(1);
    case LineId::UpdateFailed:
        return tr("更新下载失败 ", "Update download failed ") + arg(0) + QStringLiteral(": ") +
               arg(1);
    case LineId::SerialPortDenied:
        return tr("无法打开串口 ", "Cannot open the serial port ") + arg(0) + QStringLiteral(": ") +
               arg(1) +
               tr("。串口需要 dialout 组的权限。", ". Serial ports need the dialout group.");
    case LineId::HidUnwatched:
        return tr("无法监视 HID 设备的插拔：", "Cannot watch HID devices come and go: ") + arg(0) +
               tr("。每次查找都重新读取所有 HID 设备。",
                  ". Every search reads all HID devices again.");
    case LineId::HidDenied:
        return tr("找到看门狗 ", "Found the watchdog at ") + arg(0) +
               tr("，但无法打开：", ", but cannot open it: ") + arg(1) +
               tr("。请安装 udev 规则 (见 README)。", ". Install the udev rule (see README).");
    case LineId::HidDescriptorUnread:
        return tr("无法读取看门狗的报告描述符 ", "Cannot read the watchdog's report descriptor ") +
               arg(0);
    case LineId::ExtraSettingsProblem:
        return arg(0);
    case LineId::RebootOverdue:
        return tr("请求重启 %1 秒后电脑仍在运行：复位",
                  "still running %1 s after asking systemd-logind to reboot: resetting")
            .arg(arg(0));
    case LineId::RebootRefused:
        return arg(0) + tr("：立即复位", "; resetting now");
    case LineId::RebootAnswerLate:
        return arg(0);
    case LineId::SyncLate:
        return tr("文件系统未能及时写入磁盘，照常复位",
                  "the file systems were not written out in time; resetting anyway");
    case LineId::NotYetOnDisk:
        return tr("尚未写入磁盘, 不再等待: ", "Not yet on the disk, no longer waited for: ") +
               arg(0);
    case LineId::WritesDropped:
        return tr("磁盘或输出跟不上: %1 次写入被丢弃",
                  "The disk or the output did not keep up: %1 writes were dropped")
            .arg(arg(0));
    case LineId::StderrDropped:
        return tr("标准错误输出跟不上: %1 行被丢弃",
                  "Standard error did not keep up: %1 lines were dropped")
            .arg(arg(0));
    case LineId::ProgramStood:
        return tr("程序有 %1 秒没有运行 (被暂停, 或所在机器被冻结), 其间看门狗没有被喂",
                  "The program did not run for %1 s (it was stopped, or its machine was frozen); "
                  "the board was not fed meanwhile")
            .arg(arg(0));
    case LineId::WindowListUnread:
        return tr("无法读取窗口列表: ", "Cannot read the window list: ") + arg(0);
    case LineId::AppHangUnjudged:
        return tr("无法判断程序是否停止响应,窗口存在即视为正常: ",
                  "Cannot tell whether the application hangs, its window passes while it "
                  "exists: ") +
               arg(0);
    case LineId::AppProcessHidden:
        return tr("无法读取程序进程 %1 的状态 (/proc 不让本用户查看), 进程存在即视为正常: ",
                  "Cannot read the state of the application's process %1 (/proc hides it from "
                  "this user), it passes while it exists: ")
                   .arg(arg(0)) +
               arg(1);
    case LineId::ProcessesHidden:
        return tr("%2 不让本用户查看其他用户的进程, 无法判断进程是否在运行, 视为正常: ",
                  "%2 hides other users' processes from this user, so whether this process runs "
                  "cannot be told; it passes: ")
                   .arg(arg(1)) +
               arg(0);
    case LineId::PidFileNotAFile:
        return tr("PidFile %1: %2; 这是设置错误而不是矿机故障, 在它成为普通文件之前不按它检查进程",
                  "PidFile %1: %2; a mistake in the settings, not a failure of the miner: the "
                  "process is not checked by it until it names a regular file")
            .arg(arg(0), arg(1));
    case LineId::DisplaySilent:
        return tr("X 显示服务器没有响应, 无法判断程序是否停止响应: ",
                  "The X display does not answer, whether the application hangs cannot be "
                  "judged: ") +
               arg(0);
    case LineId::CardsUncounted:
        return tr("无法查询显卡,保留上次的显卡数量: ",
                  "Cannot query the video cards, the last count is kept: ") +
               arg(0);
    case LineId::CardsUnlisted:
        return tr("无法查询显卡: ", "Cannot query the video cards: ") + arg(0);
    case LineId::CardLost:
        // The address and the name from pci.ids, as lspci says them, in either language.
        return arg(1).isEmpty() ? arg(0) : arg(0) + u' ' + arg(1);
    case LineId::KeepaliveOn:
        return tr("保活模式: 只连接并喂狗, 不运行任何检查, 不发出重启",
                  "Keepalive: the board is linked and fed only; no check runs and no restart is "
                  "sent");
    case LineId::StopLeavesBoardCounting:
        return tr("看门狗将在 %1 秒后重启电脑，除非有程序再次喂狗",
                  "the board restarts this PC in %1 s unless a client feeds it again")
            .arg(arg(0));
    case LineId::SerialPortHeld:
        if (arg(1).isEmpty())
            return tr("串口 %1 被另一个程序占用 (无法查看是哪一个), 跳过该串口继续查找",
                      "The serial port %1 is held by another program (which one cannot be "
                      "seen); it is left alone and the search goes on")
                .arg(arg(0));
        return tr("串口 %1 被另一个程序占用: %2, 跳过该串口继续查找",
                  "The serial port %1 is held by another program: %2; it is left alone "
                  "and the search goes on")
            .arg(arg(0), arg(1));
    case LineId::MetricsNotServed:
        return tr("无法在 %1 提供指标 (MetricsListen): %2, 指标端口关闭",
                  "Cannot serve the metrics on %1 (MetricsListen): %2; no metrics port is open")
            .arg(arg(0), arg(1));
    case LineId::ResetNotSent:
        return tr("未连接看门狗，复位未发出", "No board is linked: the reset was not sent");
    }
    return {};
}

Severity NoteSeverity(LineId id) {
    switch (id) {
    case LineId::SystemStartup:
    case LineId::SettingsReadAgain:
    case LineId::ConfigTimeoutNote:
    case LineId::NoAdapter:
        return Severity::Info;
    case LineId::DryRunOn:
    case LineId::DryRunOff:
    case LineId::ConfigRewritten:
    case LineId::ConfigNotRewritten:
    case LineId::KeepaliveOn:
        return Severity::Notice;
    case LineId::ManualRestart:
    case LineId::SystemRestart:
    case LineId::TimedRestart:
    case LineId::DisplayGone:
    case LineId::RebootOverdue:
    case LineId::RebootRefused:
    case LineId::SyncLate:
    case LineId::UpdateFailed:
    case LineId::NotYetOnDisk:
    case LineId::WritesDropped:
    case LineId::StderrDropped:
    case LineId::ProgramStood:
    case LineId::DisplaySilent:
    case LineId::StopLeavesBoardCounting:
    case LineId::SerialPortHeld:
    case LineId::CardLost:
        return Severity::Warning;
    case LineId::NoDisplayForChecks:
    case LineId::ServiceWatchdogUnread:
    case LineId::ServiceManagerUnreachable:
    case LineId::StopSignalUnhandled:
    case LineId::ReloadSignalUnhandled:
    case LineId::WebViewNotLoaded:
    case LineId::AdaptersUnlisted:
    case LineId::AutostartNotWritten:
    case LineId::ConfigKept:
    case LineId::UpdateNotWritten:
    case LineId::SerialPortDenied:
    case LineId::HidUnwatched:
    case LineId::HidDenied:
    case LineId::HidDescriptorUnread:
    case LineId::ExtraSettingsProblem:
    case LineId::RebootAnswerLate:
    case LineId::WindowListUnread:
    case LineId::AppHangUnjudged:
    case LineId::AppProcessHidden:
    case LineId::ProcessesHidden:
    case LineId::PidFileNotAFile:
    case LineId::CardsUncounted:
    case LineId::CardsUnlisted:
    case LineId::MetricsNotServed:
    case LineId::ResetNotSent:
        return Severity::Error;
    }
    return Severity::Info;
}

QString PreviousRunText(const PreviousRunVerdict& run, std::uint8_t language) {
    const QString at = TimeStampText(run.at);
    using End = PreviousRunVerdict::End;
    switch (run.end) {
    case End::FirstRun:
        return Tr(language, "上次运行：无记录（首次运行）",
                  "Previous run: none on record (first run)");
    case End::RestartedByClient:
        return Tr(language, "上次运行：本程序于 %1 重启了电脑：%2",
                  "Previous run: the client restarted the PC at %1: %2")
            .arg(at, run.words);
    case End::ResetNotFollowed:
        return Tr(language, "上次运行：本程序于 %1 要求重启（%2），但电脑没有重启",
                  "Previous run: the client asked for a restart at %1 (%2), but the PC did not "
                  "restart")
            .arg(at, run.words);
    case End::EndedCleanly:
        return Tr(language, "上次运行：于 %1 正常结束", "Previous run: ended cleanly at %1")
            .arg(at);
    case End::SilentEarlierBoot:
        return Tr(language,
                  "上次运行：既未由本程序重启也未正常结束，之后电脑重新启动过："
                  "看门狗超时、断电或内核崩溃；最后确认运行于 %1",
                  "Previous run: ended without a restart by the client or a clean end, on an "
                  "earlier boot: the board's time-out, a power cut or a kernel crash; last known "
                  "alive at %1")
            .arg(at);
    case End::SilentThisBoot:
        return Tr(language, "上次运行：未正常结束（被终止或崩溃），电脑未重启；最后确认运行于 %1",
                  "Previous run: stopped without a clean end on this boot (killed or crashed); "
                  "last known alive at %1")
            .arg(at);
    }
    return {};
}

Severity PreviousRunSeverity(PreviousRunVerdict::End end) {
    using End = PreviousRunVerdict::End;
    switch (end) {
    case End::FirstRun:
    case End::EndedCleanly:
        return Severity::Info;
    case End::RestartedByClient:
        return Severity::Notice;
    case End::ResetNotFollowed:
    case End::SilentEarlierBoot:
    case End::SilentThisBoot:
        return Severity::Warning;
    }
    return Severity::Info;
}

QString FileProblemText(const FileProblem& problem, std::uint8_t language) {
    switch (problem.owner) {
    case FileProblem::Owner::ResetHistory:
        return QStringLiteral("Reset history: ") + problem.what;
    case FileProblem::Owner::RunLog:
        return Tr(language, "无法写入运行日志 ", "Cannot write the run log ") + problem.path +
               QStringLiteral(": ") + problem.what;
    case FileProblem::Owner::Metrics:
        return Tr(language, "无法写入指标文件 ", "Cannot write the metrics file ") + problem.path +
               QStringLiteral(": ") + problem.what;
    }
    return problem.what;
}

QString MinerRestartText(const MinerRestart& e, std::uint8_t language) {
    switch (e.stage) {
    case MinerRestart::Stage::Asked:
        return Tr(language, "重启挖矿程序（%1）：%2", "restarting the miner (%1): %2")
            .arg(e.how, e.seen);
    case MinerRestart::Stage::Done:
        return Tr(language, "挖矿程序已重启（%1）", "miner restarted (%1)").arg(e.how) +
               (e.detail.isEmpty() ? QString() : QStringLiteral(": ") + e.detail);
    case MinerRestart::Stage::Failed:
        return Tr(language, "挖矿程序重启失败（%1）：%2", "miner restart failed (%1): %2")
            .arg(e.how, e.detail);
    case MinerRestart::Stage::Dry:
        return Tr(language, "将会重启挖矿程序（试运行）（%1）：%2",
                  "would restart the miner (dry run) (%1): %2")
            .arg(e.how, e.seen);
    }
    return QString();
}

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

QString LinkCaption(const BoardInfo& board, std::uint8_t language) {
    if (board.transport == BoardInfo::Transport::Serial)
        return Tr(language, "看门狗已连接，端口", "WatchDog Linked! Port No.") +
               QString::number(board.portNumber) + QStringLiteral(" , Ver: ") + board.version;
    return Tr(language, "看门狗已连接！", "WatchDog Linked! ");
}

QString LogLine(const Event& event, std::uint8_t language) {
    const auto tr = [language](const char* zh, const char* en) { return Tr(language, zh, en); };
    return std::visit(
        Overloaded{
            [&](const LinkFound& e) {
                return e.firstThisRun ? LinkCaption(e.board, language) : QString();
            },
            [](const LinkLost&) { return QString(); },
            [](const FeedSent&) { return QString(); },
            [](const FeedFailed&) { return QString(); },
            [](const CheckOutcome& e) { return e.said ? e.reason : QString(); },
            [](const RestartAsked&) { return QString(); },
            [&](const RestartHeldBack& e) {
                return tr("重启已暂缓：", "restart held back: ") + e.why + QStringLiteral(": ") +
                       e.reason.words;
            },
            [&](const RestartDry& e) {
                return tr("将会重启（试运行）：", "would restart (dry run): ") + e.reason.words;
            },
            [&](const MinerRestart& e) { return MinerRestartText(e, language); },
            [](const SettingsChanged&) { return QString(); },
            [&](const FileProblem& e) { return FileProblemText(e, language); },
            [&](const RebootAsked& e) {
                return tr("请求 systemd-logind 重启电脑，%1 秒后仍在运行则复位：%2",
                          "asking systemd-logind to reboot; the reset follows in %1 s if the PC "
                          "still runs: %2")
                    .arg(e.seconds)
                    .arg(e.reason.words);
            },
            [&](const PreviousRunVerdict& e) { return PreviousRunText(e, language); },
            [&](const Note& e) { return Fill(language, e); },
        },
        event);
}

Severity SeverityOf(const Event& event) {
    return std::visit(Overloaded{
                          [](const CheckOutcome& e) { return e.severity; },
                          [](const FileProblem& e) { return e.severity; },
                          [](const FeedFailed&) { return Severity::Warning; },
                          [](const LinkLost&) { return Severity::Warning; },
                          [](const RestartAsked&) { return Severity::Warning; },
                          [](const RestartHeldBack&) { return Severity::Warning; },
                          [](const RestartDry&) { return Severity::Notice; },
                          [](const MinerRestart& e) {
                              return e.stage == MinerRestart::Stage::Failed ? Severity::Error
                                                                            : Severity::Warning;
                          },
                          [](const RebootAsked&) { return Severity::Warning; },
                          [](const PreviousRunVerdict& e) { return PreviousRunSeverity(e.end); },
                          [](const Note& e) { return NoteSeverity(e.id); },
                          [](const auto&) { return Severity::Info; },
                      },
                      event);
}

} // namespace event
