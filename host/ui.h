#pragma once
// User interaction as the logic sees it. host/qt implements it with Qt dialogs, host/testing with a
// scripted fake. Every text crossing this interface is CP1251; paths are native (Linux) paths.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// 0x00BBGGRR, the form in which window rows and the profile store colours.
using CHostColor = uint32_t;

constexpr CHostColor HostRgb(int r, int g, int b)
{
    return static_cast<CHostColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// A font as its stored text describes it, the fields in that text's order.
struct CHostFont {
    int32_t height = 0; // > 0: tenths of a point; < 0: pixels
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0; // 100 thin .. 400 normal .. 700 bold .. 900 black; 0 normal
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string face;

    bool operator==(const CHostFont&) const = default;
};

struct CHostSize {
    int width = 0;
    int height = 0;
};

enum class EHostIcon { Information, Warning, Question, Error };

// The desktop's colours that windows take when their stored colour is 0.
enum class EHostSystemColor { Window, ButtonFace, GrayText };

// Key codes of PollKey: the virtual-key codes that key maps store.
constexpr int kKeyEsc = 0x1B;
constexpr int kKeyShift = 0x10;
constexpr int kKeyControl = 0x11;
constexpr int kKeyAlt = 0x12;

// One entry of a file dialog's filter. Patterns such as "*.dbf" match without regard to case, so
// that "ITEMS.DBF" and "items.dbf" are both offered.
struct CHostFileFilter {
    std::string description;
    std::vector<std::string> patterns;
};

// "Файлы DBF (*.dbf) |*.dbf|": description and patterns separated by '|', patterns by ';'.
std::vector<CHostFileFilter> ParseFileFilter(std::string_view filter);

struct CHostFileRequest {
    bool save = false; // save dialog (asks before overwriting) instead of an open dialog
    std::string title; // empty: the desktop's own
    std::vector<CHostFileFilter> filters;
    std::string defaultExtension; // "DBF": added to a typed name without extension
    std::string folder;           // initial folder, or empty
    std::string name;             // proposed file name or path, or empty
    bool createPrompt = false;    // open: a name that does not exist is taken after the user confirms
    bool overwritePrompt = true;  // save: the dialog asks before an existing file is chosen
};

struct CHostInputRequest {
    std::string caption; // empty: "Ввод Значения"
    std::string prompt;
    char kind = 'C'; // 'C' text, 'N' number, 'D' date as DD.MM.YY
    int width = 10;
    int decimals = 0;
    std::string text;                                   // the starting value as text
    std::vector<std::string> choices;                   // when given, the value is one of them
    std::function<bool(const std::string& text)> valid; // OK is taken only when it holds
    bool password = false;                              // the typed characters are not shown
};

// A small modal progress window; the caller's loop steps it and asks it whether to go on.
class CHostProgress {
public:
    virtual ~CHostProgress() = default;
    virtual void SetText(const std::string& text) = 0;
    // A new title for the window while it runs (the update names the firm at work).
    virtual void SetCaption(const std::string& caption) { (void)caption; }
    virtual void SetRange(int steps) = 0;
    virtual void Step() = 0;
    // Lets the desktop run for up to ms milliseconds (0: only what is waiting); false once the user
    // has cancelled (Esc or the close box).
    virtual bool Wait(int ms) = 0;
    virtual bool Cancelled() const = 0;
};

class CHostForm;

// Overwrites a text that held a secret before it is let go.
void WipeSecret(std::string& text);

class CHostUi {
public:
    virtual ~CHostUi() = default;

    // Runs the form's dialog modally; true when it closed with OK. The base shows nothing.
    virtual bool RunForm(CHostForm& form);

    // The text, or the string of id when the text is empty; id is kept for the record even when a
    // formatted text is given. OK button.
    virtual void ShowMessage(int id, const std::string& text, EHostIcon icon) = 0;
    // A question with the buttons Да and Нет, the default Да when yesDefault; true for Да.
    virtual bool Ask(int id, const std::string& text, bool yesDefault) = 0;
    // Up to five buttons (later choices are ignored, an empty one is not offered); the result is
    // the 1-based number of the pressed one, 0 when cancelled. defaultButton is 1-based too; out of
    // range means the first.
    virtual int Choose(const std::string& question, const std::vector<std::string>& choices, int defaultButton) = 0;
    // True when confirmed; text then holds the value entered.
    virtual bool InputValue(const CHostInputRequest& request, std::string& text) = 0;
    // A password asked with hidden characters: the typed text goes only to `use` (which checks or
    // hashes it) and every buffer of it is wiped once `use` returns. True when confirmed. The base
    // asks through InputValue.
    virtual bool InputSecret(const CHostInputRequest& request, const std::function<void(std::string_view)>& use);
    // The chosen path, or empty when cancelled.
    virtual std::string AskFileName(const CHostFileRequest& request) = 0;
    virtual bool PickColor(CHostColor& color) = 0;
    // The font's height goes in and comes out in tenths of a point; effects offers underline,
    // strike-out and colour.
    virtual bool PickFont(CHostFont& font, bool effects) = 0;
    virtual std::unique_ptr<CHostProgress> OpenProgress(const std::string& caption, const std::string& text,
                                                        int steps) = 0;
    // The size of one line of text on the screen.
    virtual CHostSize MeasureText(const std::string& text, const CHostFont& font) = 0;
    // Busy phases nest; the wait cursor shows while any is open.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // For long loops: true when the key is the first waiting key press (it is taken); with a
    // modifier, whether that modifier is held as well. Any other waiting key is handled as usual.
    virtual bool PollKey(int key, int modifier = 0) = 0;
    virtual CHostColor SystemColor(EHostSystemColor kind) = 0;
    // The clipboard's text (CP1251); false when it holds none.
    virtual bool ClipboardText(std::string& text) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;

    void Message(const std::string& text, EHostIcon icon = EHostIcon::Warning) { ShowMessage(0, text, icon); }
    void Message(int id, EHostIcon icon = EHostIcon::Warning) { ShowMessage(id, {}, icon); }
    bool AskYesNo(const std::string& text, bool yesDefault = true) { return Ask(0, text, yesDefault); }
    bool AskYesNo(int id, bool yesDefault = true) { return Ask(id, {}, yesDefault); }
    bool PollEsc() { return PollKey(kKeyEsc); }
    // The width of a sample line of capitals, small letters, digits and Cyrillic divided by its
    // length, so that column widths in characters come out right for mixed text.
    int AverageCharWidth(const CHostFont& font);
};

// The fixed sample line that AverageCharWidth measures (CP1251).
const std::string& HostSampleText();

// A busy phase for a scope.
class CHostBusy {
public:
    explicit CHostBusy(CHostUi& ui) : m_ui(ui) { m_ui.BeginBusy(); }
    ~CHostBusy() { m_ui.EndBusy(); }
    CHostBusy(const CHostBusy&) = delete;
    CHostBusy& operator=(const CHostBusy&) = delete;

private:
    CHostUi& m_ui;
};
