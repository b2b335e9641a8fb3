#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform {

// One video controller: its PCI address ("0000:03:00.0") and its name from the name database.
struct VideoCard {
    QString address;
    QString name;
};

// The video controllers of the machine, in address order.
class VideoControllers {
public:
    virtual ~VideoControllers() = default;

    // Each controller with its name; nothing, with `error` set, when the query cannot be made.
    virtual std::optional<std::vector<VideoCard>> List(QString* error) = 0;
    // Their addresses, without the names (which cost a read of the name database). With
    // `offBusIsGone`, a controller still listed whose configuration space reads all ones (it
    // fell off the bus) is left out.
    virtual std::optional<QStringList> Present(bool offBusIsGone, QString* error) = 0;
};

} // namespace platform
