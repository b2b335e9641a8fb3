#pragma once

#include <QString>
#include <QStringList>

// Which device stands behind COM0: to COM15:. USB serial boards show up as ttyUSB (FTDI, CH340...)
// or ttyACM (CDC); a list of device paths (BRINDLECOVE_SERIAL_PORTS) replaces the whole table,
// its first entry being COM0.
class SerialPortMap {
public:
    static constexpr int kPorts = 16;

    // An empty list keeps the fixed table under the device root (/dev, or the one a test or
    // --devfs names): COM0-7 are <root>/ttyUSB0-7, COM8-15 <root>/ttyACM0-7.
    SerialPortMap(const QStringList& devicePaths, const QString& devRoot);

    // Parses "a,b,c" as BRINDLECOVE_SERIAL_PORTS gives it; blank entries stand for no device.
    static QStringList ParseList(const QString& commaSeparated);

    // The device of "COM3:" (or "COM3"); empty when the name or the number has no device.
    QString DevicePath(const QString& portName) const;
    QString DevicePath(int portNumber) const;

private:
    QStringList paths_;
};
