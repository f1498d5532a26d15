#pragma once
// The colour building blocks' logic, shared by the window colour dialog and the forms' cell colour
// dialog: the sixteen standard colours in the combos' order and the hatch patterns 0..6 (0 none;
// 1..6 horizontal, vertical, forward diagonal, backward diagonal, cross, diagonal cross).
#include "host/ui.h"

constexpr int kStandardColorCount = 16;
constexpr int kPatternCount = 7;

// Standard colour n (0..15); black for any other number.
CHostColor StandardColor(int n);
// The hatch style of a pattern: pattern - 1 for 1..6, 0 for any other number.
int HatchStyleOfPattern(int pattern);
