/*
 * Gives fixed colours for the desktop's kinds; an unlisted kind gives black.
 */
#include "windows/syscolors.h"

uint32_t SystemColor(ESysColor kind)
{
    switch (kind) {
    case kSysColorWindow: return 0xFFFFFF;
    case kSysColorButtonFace: return 0xF0F0F0;
    case kSysColorGrayText: return 0x6D6D6D;
    }
    return 0;
}
