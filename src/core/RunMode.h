#pragma once

// What a run is for. A keepalive run links and feeds the board and nothing else: no check runs
// and no restart goes out, so a PC under maintenance is neither watched nor reset. Handed to the
// parts that watch or restart; each of them reads it, no check needs to know.
enum class RunMode { Watch, Keepalive };
