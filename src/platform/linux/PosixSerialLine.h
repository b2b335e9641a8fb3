#pragma once

#include "platform/SerialLine.h"

namespace platform {

// The serial line straight over its descriptor: open, flock, termios, read and write, nothing held
// in between. No lock file: the flock and the terminal's exclusive mode keep a second opener out.
class PosixSerialLine final : public SerialLine {
public:
    PosixSerialLine() = default;
    ~PosixSerialLine() override;
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    SerialOpenResult open(const QString& devicePath, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool write(const std::uint8_t* data, int size) override;
    int read(std::uint8_t* data, int max) override;

private:
    int fd_ = -1;
    bool exclusive_ = false; // TIOCEXCL set by us, cleared again before the close
};

} // namespace platform
