#include "host/qt/qt_keys.h"

#include <QKeyEvent>
#include <iterator>

namespace {

struct CKeyPair {
    int number;
    Qt::Key qt;
};

// Digits and capital letters are their ASCII codes on both sides; F1..F24 run on from 0x70.
constexpr CKeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x09, Qt::Key_Backtab}, {0x0D, Qt::Key_Return},
    {0x0D, Qt::Key_Enter},     {0x10, Qt::Key_Shift},    {0x11, Qt::Key_Control}, {0x12, Qt::Key_Alt},
    {0x13, Qt::Key_Pause},     {0x1B, Qt::Key_Escape},   {0x20, Qt::Key_Space},   {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},      {0x24, Qt::Key_Home},    {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},    {0x28, Qt::Key_Down},    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x6A, Qt::Key_Asterisk}, {0x6F, Qt::Key_Slash},
};

constexpr int kKeyF1 = 0x70;
constexpr int kKeyAdd = 0x6B;      // keypad +
constexpr int kKeySubtract = 0x6D; // keypad -

} // namespace

int KeyNumberFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return kKeyF1 + (qtKey - Qt::Key_F1);
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey == Qt::Key_Plus)
            return kKeyAdd;
        if (qtKey == Qt::Key_Minus)
            return kKeySubtract;
    }
    for (const CKeyPair& k : kKeys) {
        if (k.qt == qtKey)
            return k.number;
    }
    return 0;
}

int KeyNumberOf(const QKeyEvent& event) { return KeyNumberFromQt(event.key(), event.modifiers()); }

Qt::Key QtKeyFromNumber(int key)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return static_cast<Qt::Key>(key);
    if (key >= kKeyF1 && key < kKeyF1 + 24)
        return static_cast<Qt::Key>(Qt::Key_F1 + (key - kKeyF1));
    if (key == kKeyAdd)
        return Qt::Key_Plus;
    if (key == kKeySubtract)
        return Qt::Key_Minus;
    for (const CKeyPair& k : kKeys) {
        if (k.number == key)
            return k.qt;
    }
    return Qt::Key_unknown;
}
