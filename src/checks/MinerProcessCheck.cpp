/*
 * Checks that a watched miner process runs, found by name under a proc-style directory, by a pid
 * file, or by both, and reports and asks for a restart when it does not. run gets the target and
 * drops a pid file that is not a regular file. It then asks Problem, which returns a name problem
 * at once and otherwise checks the pid file too, so both must pass. failed_ remembers this check's
 * last outcome, so a pass clears StateAppStopped only after this check entered it.
 */
#include "checks/MinerProcessCheck.h"

#include "checks/CheckOutcome.h"
#include "core/Language.h"
#include "platform/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

// A process number is a few digits; anything longer is not a pid file.
constexpr qint64 kPidFileLimit = 64;
// What is read of a pid file: room for blanks around the number.
constexpr qint64 kPidFileBytes = 4096;

QByteArray ReadProcFile(const QString& procRoot, const QString& pid, const char* name) {
    QFile file(procRoot + QLatin1Char('/') + pid + QLatin1Char('/') + QLatin1String(name));
    // Reads at most 4096 bytes. A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

bool NamedSo(const QString& procRoot, const QString& pid, const QString& name) {
    return MinerProcessCheck::CarriesName(ReadProcFile(procRoot, pid, "comm"),
                                          ReadProcFile(procRoot, pid, "cmdline"), name);
}

// Running and Hidden both pass. Stopped and Gone each give a problem.
QString RunProblem(const MonitorState& state, platform::ProcessRun run) {
    switch (run) {
    case platform::ProcessRun::Running:
    case platform::ProcessRun::Hidden:
        return {};
    case platform::ProcessRun::Stopped:
        return Tr(state, "已暂停", "stopped");
    case platform::ProcessRun::Gone:
        break;
    }
    return Tr(state, "已结束或僵死", "ended or a zombie");
}

} // namespace

MinerProcessCheck::MinerProcessCheck(MonitorState& state, RunLog& log, Watched watched,
                                     const platform::FileSync& files, QString procRoot)
    : Check([&log](const event::Event& event) { log.Write(event); }), state_(state),
      watched_(std::move(watched)), files_(files), procRoot_(std::move(procRoot)) {}

// "12345\n" gives 12345. Empty text, "0", "-5", "12a", more than 64 characters, or a value above
// the int32 maximum give nothing.
std::optional<std::int32_t> MinerProcessCheck::ParsePidFile(const QByteArray& text) {
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > kPidFileLimit)
        return std::nullopt;
    // The digit test refuses signs and inner blanks that toLongLong would accept.
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool number = false;
    const qint64 pid = digits.toLongLong(&number);
    if (!number || pid <= 0 || pid > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

bool MinerProcessCheck::CarriesName(const QByteArray& comm, const QByteArray& cmdline,
                                    const QString& name) {
    if (name.isEmpty())
        return false;
    // comm matches after its trailing newline is removed.
    const QByteArray shortName = comm.endsWith('\n') ? comm.chopped(1) : comm;
    if (QString::fromUtf8(shortName) == name)
        return true;
    const QByteArray first = cmdline.left(cmdline.indexOf('\0'));
    // Otherwise the first argument's last path part is compared: "/opt/m/xminer\0--pool\0" gives
    // "xminer". Without any '\0', the whole cmdline is taken.
    return QString::fromUtf8(first.mid(first.lastIndexOf('/') + 1)) == name;
}

void MinerProcessCheck::RunNow(std::function<void()> done) {
    // Runs synchronously, so done follows once the outcome is applied.
    run(true);
    if (done)
        done();
}

QString MinerProcessCheck::Problem(const Target& target) const {
    if (!target.name.isEmpty())
        if (QString problem = byName(target.name); !problem.isEmpty())
            return problem;
    return target.pidFile.isEmpty() ? QString() : byPidFile(target.pidFile);
}

QString MinerProcessCheck::byName(const QString& name) const {
    // Several of the name may run (a miner and its helper): one that runs is enough.
    QString seen;
    const QStringList entries = QDir(procRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        // Only numeric entries are process directories.
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid <= 0 || !NamedSo(procRoot_, entry, name))
            continue;
        const QString problem = RunProblem(state_, platform::ReadProcessRun(procRoot_, pid));
        if (problem.isEmpty())
            return {};
        // A matching process that does not run is remembered, and the last one seen is reported
        // only if none of that name runs.
        seen = entry + QLatin1Char(' ') + problem;
    }
    if (!seen.isEmpty())
        return seen;
    // hidepid=invisible hides even init: what is not there may run as another user.
    if (!entries.isEmpty() && !entries.contains(QStringLiteral("1"))) {
        // Said once until processes become visible again and Forget resets it.
        if (hidden_.First())
            Say(event::Note{event::LineId::ProcessesHidden, {name, procRoot_}});
        return {};
    }
    hidden_.Forget();
    return entries.isEmpty() ? Tr(state_, "无法读取 ", "cannot read ") + procRoot_
                             : Tr(state_, "没有此进程", "no such process");
}

QString MinerProcessCheck::byPidFile(const QString& path) const {
    // Never opened blocking: a FIFO whose writer never comes would hold the core, and the feed
    // with it.
    QByteArray text;
    QString error;
    bool exists = true;
    // Read is bounded to kPidFileBytes.
    if (!files_.Read(path, kPidFileBytes, platform::FilePart::Whole, &text, &error, &exists))
        return Tr(state_, "无法读取 ", "cannot read ") + path + QStringLiteral(": ") + error;
    if (!exists)
        return Tr(state_, "无法读取 ", "cannot read ") + path +
               Tr(state_, ": 文件不存在", ": no such file");
    const std::optional<std::int32_t> read = ParsePidFile(text);
    if (!read)
        return path + Tr(state_, " 中没有进程号", " holds no process number");
    const std::int32_t pid = *read;
    const platform::ProcessRun run = platform::ReadProcessRun(procRoot_, pid);
    // Gone with no directory means the pid file is stale. Gone with a directory still present
    // falls through to "ended or a zombie".
    if (run == platform::ProcessRun::Gone &&
        !QFileInfo::exists(procRoot_ + QLatin1Char('/') + QString::number(pid)))
        return Tr(state_, "没有进程 ", "no process ") + QString::number(pid) +
               Tr(state_, "（进程号文件已过时）", " (the pid file is stale)");
    const QString problem = RunProblem(state_, run);
    return problem.isEmpty() ? problem : QString::number(pid) + QLatin1Char(' ') + problem;
}

MinerProcessCheck::Target MinerProcessCheck::usable(Target target, bool byTestButton) {
    if (target.pidFile.isEmpty())
        return target;
    // A non-empty result is the reason the path is not a regular file.
    const QString notRegular = files_.NotRegular(target.pidFile);
    if (notRegular.isEmpty()) {
        notAFile_.Forget(target.pidFile);
        return target;
    }
    // Said again to the Test button, which asks.
    if (notAFile_.First(target.pidFile) || byTestButton)
        Say(event::Note{event::LineId::PidFileNotAFile, {target.pidFile, notRegular}});
    // Only the name is judged from here. With no name either, the target may have nothing to
    // watch.
    target.pidFile.clear();
    return target;
}

void MinerProcessCheck::run(bool byTestButton) {
    const Target target = usable(watched_ ? watched_() : Target{}, byTestButton);
    if (!target.watched())
        return;
    // The process in place of the window title: its name, or its pid file.
    const QString shown = target.name.isEmpty() ? target.pidFile : target.name;
    const QString problem = Problem(target);
    if (problem.isEmpty()) {
        const QString message = state_.Language == 1 ? QStringLiteral("正在监控程序：") + shown +
                                                           QStringLiteral(",该程序正在运行!")
                                                     : shown + QStringLiteral(".exe is running!");
        // failed_ makes sure a pass leaves StateAppStopped only if this check set it.
        if (failed_ && state_.State == StateAppStopped)
            state_.State = StateNormal;
        failed_ = false;
        // Only the Test button's pass is said.
        Report(true, byTestButton, message, event::Severity::Info, byTestButton);
        return;
    }
    const QString message =
        state_.Language == 1
            ? QStringLiteral("正在监控程序：") + shown +
                  QStringLiteral(",该程序已停止运行!稍后将重启系统!")
            : shown + QStringLiteral(".exe is stopped!Restart the system automatically later!");
    EnterFailedState(state_, StateAppStopped);
    failed_ = true;
    Report(false, byTestButton, message, event::Severity::Warning);
    // The Test button only tells; the scheduled round asks for the restart, unless the miner was
    // just restarted and is given its time.
    if (!byTestButton && !held_)
        AskRestart({event::ResetAsk::Check, QStringLiteral("process-stopped"),
                    Tr(state_, "进程停止运行: ", "process stopped: ") + shown +
                        QStringLiteral(" (") + problem + QLatin1Char(')')});
}
