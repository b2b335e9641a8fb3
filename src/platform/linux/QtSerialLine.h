#pragma once

#include "platform/SerialLine.h"

#include <QSerialPort>

namespace platform {

class QtSerialLine final : public SerialLine {
public:
    SerialOpenResult open(const QString& devicePath, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    bool write(const std::uint8_t* data, int size) override;
    int read(std::uint8_t* data, int max) override;

private:
    bool applySettings(const LineSettings& settings);

    QSerialPort port_;
};

} // namespace platform
