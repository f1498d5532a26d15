#pragma once
// How the window built-ins reach their windows: a method's receiver, a window by number, and the
// active table window of the form and report functions.
#include "core/value.h"

class CDataWin;
class CEval;
class CTblWin;

// Ids the window built-ins raise.
inline constexpr int kErrNoWindow = 528; // "Окно не найдено!"
inline constexpr int kErrNoTable = 529;  // "Таблица не найдена!"

// A window object's window: tag 10 or 11 holding a window that is not retired; none otherwise.
CDataWin* WindowOf(const CValue& value);
// A table window: tag 11, or tag 10 whose window is of type 2 or 3.
CTblWin* TableWindowOf(const CValue& value);
// The receiver of the method that runs.
CDataWin* ReceiverWindow(CEval& eval);
CTblWin* ReceiverTableWindow(CEval& eval);
// Window n of the application, none when it has no such window (or it is retired).
CDataWin* WindowByNumber(int number);
// The window being printed while a print run is under way; none otherwise.
CDataWin* PrintedWindow();
// The window being printed while a print run is under way, else the window of the focused child
// frame.
// ActiveTableView: that window when it is of type 2 or 3.
CDataWin* ActiveWindowForOutput();
CTblWin* ActiveTableView();
