#include "core/RunTimeDisplay.h"

#include "core/Language.h"
#include "core/TimeStamp.h"

namespace RunTimeDisplay {

namespace {

// Hours are not folded into days; every number is plain decimal. Negative counts keep the sign
// of a truncating division, which only a remaining time on the restart tick itself can show.
QString HoursMinutesSeconds(std::uint8_t language, std::int64_t seconds) {
    return QString::number(seconds / 3600) + Tr(language, "小时", " H ") +
           QString::number((seconds / 60) % 60) + Tr(language, "分", " M ") +
           QString::number(seconds % 60) + Tr(language, "秒", " S");
}

} // namespace

QString LastBootText(std::uint8_t language, const QDateTime& startTime) {
    return Tr(language, "最后开机时间：", "Date of Last Boot: ") + TimeStampText(startTime);
}

QString RunningTimeText(std::uint8_t language, std::int32_t runSeconds,
                        std::int32_t timedRestartDays) {
    QString text = Tr(language, "累计运行时间：", "Total Running Time: ") +
                   HoursMinutesSeconds(language, runSeconds);
    if (timedRestartDays > 0) {
        // In 64 bits: days read from config.inf may be far above what the scroll bar gives, and
        // their product with 86400 would overflow 32 bits.
        const std::int64_t remaining = std::int64_t{timedRestartDays} * 86400 - runSeconds;
        text += QStringLiteral("\r\n") + Tr(language, "定时重启时间：", "Scheduled Restart : ") +
                QString::number(timedRestartDays) +
                Tr(language, "天, 剩余:", " days,  Remaining Time: ") +
                HoursMinutesSeconds(language, remaining);
    }
    return text;
}

} // namespace RunTimeDisplay
