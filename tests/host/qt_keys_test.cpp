#include "host/qt/qt_keys.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

TEST(QtKeysTest, KeyNumbersBothWays)
{
    struct Case {
        int qt;
        Qt::KeyboardModifiers modifiers;
        int number;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 13},       {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Escape, Qt::NoModifier, 27},       {Qt::Key_Backspace, Qt::NoModifier, 8},
        {Qt::Key_Tab, Qt::NoModifier, 9},           {Qt::Key_PageUp, Qt::NoModifier, 33},
        {Qt::Key_PageDown, Qt::NoModifier, 34},     {Qt::Key_End, Qt::NoModifier, 35},
        {Qt::Key_Home, Qt::NoModifier, 36},         {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_Up, Qt::NoModifier, 38},           {Qt::Key_Right, Qt::NoModifier, 39},
        {Qt::Key_Down, Qt::NoModifier, 40},         {Qt::Key_Insert, Qt::NoModifier, 45},
        {Qt::Key_Delete, Qt::NoModifier, 46},       {Qt::Key_N, Qt::ControlModifier, 78},
        {Qt::Key_S, Qt::ControlModifier, 83},       {Qt::Key_5, Qt::NoModifier, '5'},
        {Qt::Key_Plus, Qt::KeypadModifier, 107},    {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_Plus, Qt::NoModifier, 0},          {Qt::Key_F2, Qt::NoModifier, 113},
        {Qt::Key_F6, Qt::ShiftModifier, 117},       {Qt::Key_F10, Qt::NoModifier, 121},
        {Qt::Key_F11, Qt::NoModifier, 122},         {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Control, Qt::ControlModifier, 17}, {Qt::Key_Shift, Qt::ShiftModifier, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyNumberFromQt(c.qt, c.modifiers), c.number) << c.qt;
        const QKeyEvent event(QEvent::KeyPress, c.qt, c.modifiers);
        EXPECT_EQ(KeyNumberOf(event), c.number) << c.qt;
    }
    for (int number : {8, 9, 13, 27, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 78, 83, 48, 113, 122, 123})
        EXPECT_EQ(KeyNumberFromQt(QtKeyFromNumber(number)), number) << number;
    EXPECT_EQ(QtKeyFromNumber(107), Qt::Key_Plus);
    EXPECT_EQ(QtKeyFromNumber(0x99), Qt::Key_unknown);
}
