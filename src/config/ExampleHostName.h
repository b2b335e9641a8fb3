#pragma once

// Host name shown as the example in the monitored-host comment of config.inf and in the tool tip
// of the host box. It must hold no settings key.
inline constexpr const char* kExampleHostName = "www.example.com";
