#pragma once
// The window commands: 44 codes whose menu and key ids are code + 32770, the other ids that
// windows post or receive, our key numbers (equal to the desktop's virtual keys, so that stored key
// codes keep their meaning) and the key map from keys to command ids.

// Window command codes.
enum EWinCommand : int {
    kWcEnter = 1, // numpad +
    kWcOut = 2,   // numpad -
    kWcRight = 3,
    kWcLeft = 4,
    kWcUp = 5,
    kWcDown = 6,
    kWcHome = 7,    // start of the row
    kWcEnd = 8,     // end of the row
    kWcTop = 9,     // Ctrl+Home
    kWcBottom = 10, // Ctrl+End
    kWcPageDown = 11,
    kWcPageUp = 12,
    kWcFirstRow = 13,        // Ctrl+PageUp
    kWcLastRow = 14,         // Ctrl+PageDown
    kWcClose = 15,           // Esc
    kWcFirstLevel = 16,      // back to the first level
    kWcEdit = 17,            // Enter
    kWcSwitchPanel = 18,     // Scroll Lock
    kWcChoose = 19,          // Ctrl+Enter
    kWcClearValue = 20,      // Delete
    kWcSelectRow = 21,       // F6 on an unselected row
    kWcUnselectRow = 22,     // F6 on a selected row
    kWcSelectAll = 23,       // Ctrl+F6
    kWcUnselectAll = 24,     // Shift+F6
    kWcAddRow = 25,          // F2
    kWcDuplicateRow = 26,    // F8
    kWcInsertRow = 27,       // Ctrl+F2
    kWcDeleteRows = 28,      // Ctrl+Delete
    kWcEditColumns = 29,     // Ctrl+numpad +
    kWcPrint = 30,           // F12
    kWcPrintAll = 31,        // Ctrl+F12
    kWcInsertDuplicate = 32, // Ctrl+F8
    kWcMoveMode = 33,        // F7
    kWcChangeUser = 34,      // Ctrl+Backspace
    kWcTab = 35,
    kWcReload = 36,    // Ctrl+F11
    kWcInsertKey = 37, // Ctrl+Insert
    kWcExtra1 = 38,    // Alt+PageUp
    kWcExtra2 = 39,    // Alt+PageDown
    kWcExtra3 = 40,    // Ctrl+O
    kWcExtra4 = 41,    // Ctrl+N
    kWcMenuBar = 42,   // Insert
    kWcWindowMenu = 43,
    kWcSave = 44, // Ctrl+S
    kWinCommandCount = 44
};

constexpr int kCommandIdBase = 32770;
constexpr int CommandId(int code) { return code + kCommandIdBase; }
constexpr bool IsWindowCommandId(int id) { return id > kCommandIdBase && id <= kCommandIdBase + kWinCommandCount; }

// Other ids.
constexpr int kIdIdle = 32891;           // the idle pass's command to the active frame
constexpr int kIdReshown = 32894;        // frame: the handler's OnReshown
constexpr int kIdFind = 32896;           // F10
constexpr int kIdReplace = 32897;        // Ctrl+F10
constexpr int kIdRebuildWindows = 32992; // main frame: rebuild every window
constexpr int kIdShowCurrent = 32994;    // view: show the current cell
constexpr int kIdAcceptEdit = 32996;     // view: the editor's commit
constexpr int kIdRelayout = 32997;       // view: lay out again
constexpr int kIdRunFilter = 32998;      // frame: run the parked command through the filter
constexpr int kIdCalculator = 32999;     // F11
constexpr int kIdMenuFirst = 33000;      // menu commands 33000..34000
constexpr int kIdMenuLast = 34000;
constexpr int kIdIdleStatus = 57345; // main frame: the idle status text
constexpr int kIdCopy = 57634;       // Ctrl+C
constexpr int kIdPaste = 57637;      // Ctrl+V
constexpr int kIdAppExit = 57665;

// Our key numbers.
enum EKey : int {
    kVkBack = 8,
    kVkTab = 9,
    kVkReturn = 13,
    kVkEscape = 27,
    kVkPrior = 33, // PageUp
    kVkNext = 34,  // PageDown
    kVkEnd = 35,
    kVkHome = 36,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkInsert = 45,
    kVkDelete = 46,
    kVkN = 78,
    kVkS = 83,
    kVkAdd = 107,      // numpad +
    kVkSubtract = 109, // numpad -
    kVkF2 = 113,
    kVkF6 = 117,
    kVkF7 = 118,
    kVkF8 = 119,
    kVkF10 = 121,
    kVkF11 = 122,
    kVkF12 = 123,
};

// What the key map needs of the window besides the key.
struct CKeyMapState {
    bool rowSelected = false; // the current row is selected (F6)
    bool tabOption = false;   // the application's Tab option
    bool formWindow = false;  // type 5: F12 gives nothing
};

// The command id of a key, or 0 when the view handles the key itself. Ctrl wins over Shift;
// Shift matters only for F6.
int MapWindowKey(int key, bool ctrl, bool shift, const CKeyMapState& state);
