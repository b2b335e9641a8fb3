#pragma once

#include "app/ClientApp.h"
#include "support/PtyBoard.h"

#include <gtest/gtest.h>

// Starts the program and lets it find the board on the pseudo-terminal: the board answers the
// probe as a real one would, and what the link sent on the way is drained.
inline void StartLinked(ClientApp& app, PtyBoard& board) {
    ASSERT_TRUE(board.plug());
    app.StartUp();
    for (int tick = 0; tick < 40 && !app.feeding(); ++tick) {
        app.Timer1Tick();
        if (!app.feeding() && app.serialPort().PortHandle() == board.linkPath()) {
            ASSERT_TRUE(board.answerProbe(0x01, 0x05));
        }
    }
    ASSERT_TRUE(app.timer2().isActive());
    board.drain();
}
