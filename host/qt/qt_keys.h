#pragma once
// The one table between Qt's keys and our key numbers (the virtual-key codes that key maps store),
// for the views, the frames, the input fields and PollKey.
#include <Qt>

class QKeyEvent;

// Our key number of a Qt key; the keypad's + and - have their own numbers. 0 for a key we have no
// number for.
int KeyNumberFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int KeyNumberOf(const QKeyEvent& event);
// Qt's key of our key number (the keypad's own + and - give the plain keys); Qt::Key_unknown when none.
Qt::Key QtKeyFromNumber(int key);
