#pragma once

// Whatever sends the reset command to the board: the supervision asks it directly.
class ResetSender {
public:
    virtual ~ResetSender() = default;
    virtual void SendResetCommand() = 0;
};
