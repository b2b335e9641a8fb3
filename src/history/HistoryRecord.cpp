#include "history/HistoryRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

constexpr std::array kAskNames{"check", "schedule", "reset-now", "test-button"};
constexpr std::array kKindNames{"reset", "start", "end", "heartbeat", "miner-restart"};

template <typename Enum, std::size_t N>
std::optional<Enum> Named(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    return std::nullopt;
}

} // namespace

QString AskName(ResetAsk asked) {
    return QString::fromLatin1(kAskNames[static_cast<std::size_t>(asked)]);
}

QString KindName(HistoryKind kind) {
    return QString::fromLatin1(kKindNames[static_cast<std::size_t>(kind)]);
}

QByteArray RecordLine(const HistoryRecord& record) {
    QJsonObject object{
        {QStringLiteral("kind"), KindName(record.kind)},
        {QStringLiteral("time"), record.time.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("bootId"), record.bootId},
        {QStringLiteral("uptime"), record.uptimeSeconds},
    };
    if (record.kind == HistoryKind::Reset) {
        object.insert(QStringLiteral("asked"), AskName(record.reason.asked));
        object.insert(QStringLiteral("reason"), record.reason.code);
        object.insert(QStringLiteral("words"), record.reason.words);
        object.insert(QStringLiteral("link"), record.board.link);
        object.insert(QStringLiteral("boardVersion"), record.board.version);
        object.insert(QStringLiteral("dryRun"), record.dryRun);
        object.insert(QStringLiteral("heldBack"), record.heldBack);
        object.insert(QStringLiteral("graceful"), record.graceful);
        // Only where there are some, so older readers and files see no change.
        if (!record.reason.cards.isEmpty())
            object.insert(QStringLiteral("cards"), QJsonArray::fromStringList(record.reason.cards));
    }
    // A kind of its own: a reader that does not know it passes over the line, so it is never
    // taken for a reset nor counted against the budget.
    if (record.kind == HistoryKind::MinerRestart) {
        object.insert(QStringLiteral("check"), record.check);
        object.insert(QStringLiteral("words"), record.reason.words);
        object.insert(QStringLiteral("how"), record.how);
        object.insert(QStringLiteral("dryRun"), record.dryRun);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<HistoryRecord> ParseRecordLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<HistoryKind> kind =
        Named<HistoryKind>(kKindNames, object.value(QStringLiteral("kind")).toString());
    const QDateTime time =
        QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!kind || !time.isValid())
        return std::nullopt;
    HistoryRecord record;
    record.kind = *kind;
    record.time = time.toUTC();
    record.bootId = object.value(QStringLiteral("bootId")).toString();
    record.uptimeSeconds = object.value(QStringLiteral("uptime")).toInteger(-1);
    if (record.kind == HistoryKind::Reset) {
        const std::optional<ResetAsk> asked =
            Named<ResetAsk>(kAskNames, object.value(QStringLiteral("asked")).toString());
        if (!asked)
            return std::nullopt;
        record.reason = {*asked, object.value(QStringLiteral("reason")).toString(),
                         object.value(QStringLiteral("words")).toString()};
        record.board = {object.value(QStringLiteral("link")).toString(),
                        object.value(QStringLiteral("boardVersion")).toString()};
        record.dryRun = object.value(QStringLiteral("dryRun")).toBool();
        record.heldBack = object.value(QStringLiteral("heldBack")).toBool();
        record.graceful = object.value(QStringLiteral("graceful")).toBool();
        for (const QJsonValue card : object.value(QStringLiteral("cards")).toArray())
            if (card.isString())
                record.reason.cards.append(card.toString());
    }
    if (record.kind == HistoryKind::MinerRestart) {
        record.check = object.value(QStringLiteral("check")).toString();
        record.reason.words = object.value(QStringLiteral("words")).toString();
        record.how = object.value(QStringLiteral("how")).toString();
        record.dryRun = object.value(QStringLiteral("dryRun")).toBool();
    }
    return record;
}
