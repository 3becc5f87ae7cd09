// The program's own name, version and contact, as the banner, the module and
// the messages that ask the user to report a fault give them.
#pragma once

inline constexpr const char* kVersion = "1.20";
inline constexpr const char* kMaintainerEmail = "sonafex@example.org";
