#pragma once

#include <QString>

#include <vector>

namespace platform {

// Names that appear in or leave one directory, through inotify: the kernel queues the changes
// and a look costs one read, however many entries the directory holds.
class DirectoryWatch {
public:
    struct Change {
        QString name;
        bool present = false; // created or moved in; else removed or moved out
    };
    struct Changes {
        // False while the directory is not watched (missing, or no inotify): nothing is known.
        bool watching = false;
        // The watch has just begun, or the kernel dropped changes: list the directory again.
        bool restarted = false;
        std::vector<Change> changes; // in the order they happened
        QString problem;             // why the directory cannot be watched; empty if missing
    };

    explicit DirectoryWatch(QString directory);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // What changed since the last call; sets the watch up when there is none yet. Never waits.
    Changes Take();

private:
    void forgetWatch();

    QString directory_;
    int fd_ = -1;
    int watch_ = -1;
};

} // namespace platform
