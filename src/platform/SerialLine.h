#pragma once

#include <QString>

#include <cstdint>

namespace platform {

// Line settings as the link hands them down ("9600,n,8,1" once parsed).
struct LineSettings {
    int baudRate = 9600;
    char parity = 'n'; // n, e, o, m, s
    int dataBits = 8;
    int stopBits = 1;
};

struct SerialOpenResult {
    enum class Outcome {
        Opened,
        Missing,         // no such device
        Busy,            // held by another program
        Denied,          // the node exists but this user may not open it
        TerminalRefused, // opened, but it is no terminal or refused the terminal set-up
        LineRefused,     // opened, but refused the line settings
    };
    Outcome outcome = Outcome::Missing;
    int errorCode = 0; // the serial layer's error number, for the user's messages
    QString reason;    // in plain words, from the system
};

// One serial device, opened exclusively, without flow control. One implementation over termios;
// tests use it on pseudo-terminals.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    virtual SerialOpenResult open(const QString& devicePath, const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Hands the bytes to the kernel's line and returns without waiting for them to go out; false
    // when the device refused them (unplugged, or a line that no longer drains).
    virtual bool write(const std::uint8_t* data, int size) = 0;
    // What has arrived so far, at most `max` bytes. Never waits. Unread bytes are held up to a
    // bound of a few kilobytes, whatever the device sends.
    virtual int read(std::uint8_t* data, int max) = 0;
};

} // namespace platform
