#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The video controllers of the machine, in a stable order.
class VideoControllers {
public:
    virtual ~VideoControllers() = default;

    // The name of each controller; nothing, with `error` set, when the query cannot be made.
    virtual std::optional<QStringList> List(QString* error) = 0;
    // Their number, without the names (which cost a read of the name database).
    virtual std::optional<int> Count(QString* error) = 0;
};

} // namespace platform
