#pragma once
// The desktop's colours that a window's stored 0 stands for.
#include <cstdint>

enum ESysColor : int {
    kSysColorWindow,     // a window's background
    kSysColorButtonFace, // grid lines
    kSysColorGrayText,   // deleted rows
};

// As 0x00BBGGRR, the stored form of colours.
uint32_t SystemColor(ESysColor kind);
