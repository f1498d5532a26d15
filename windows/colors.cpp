/*
 * Turns small numbers into standard colours and hatch styles; a number out of range gives 0
 * instead of failing.
 */
#include "windows/colors.h"

namespace {

constexpr CHostColor kStandard[kStandardColorCount] = {
    HostRgb(0, 0, 0),       HostRgb(0, 0, 192),   HostRgb(0, 192, 0),   HostRgb(0, 192, 192),
    HostRgb(192, 0, 0),     HostRgb(192, 0, 192), HostRgb(192, 128, 0), HostRgb(192, 192, 192),
    HostRgb(128, 128, 128), HostRgb(0, 0, 255),   HostRgb(0, 255, 0),   HostRgb(0, 255, 255),
    HostRgb(255, 0, 0),     HostRgb(255, 0, 255), HostRgb(255, 255, 0), HostRgb(255, 255, 255),
};

} // namespace

CHostColor StandardColor(int n) { return n >= 0 && n < kStandardColorCount ? kStandard[n] : 0; }

// Patterns 0 and 1 both give 0, so a caller must test for "none" before asking.
int HatchStyleOfPattern(int pattern) { return pattern >= 1 && pattern <= 6 ? pattern - 1 : 0; }
