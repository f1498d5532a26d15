#pragma once
// The views that child frames show. A maker registered for a view kind builds the view of a frame
// (host/qt: a widget; host/testing: a headless one); the window behind it is its client.
#include <functional>
#include <memory>
#include <string>

class CHostFrame;

// View kinds: the window's type chooses one.
constexpr int kViewText = 1;
constexpr int kViewTable = 2;
constexpr int kViewForm = 5;

constexpr int ViewKindForType(int type) { return type == 1 ? kViewText : type == 5 ? kViewForm : kViewTable; }

// The window as its view sees it; the frames' client (shell's CFrameClient) derives from it.
class CHostViewClient {
public:
    virtual ~CHostViewClient() = default;
    virtual int Number() const = 0;
    virtual int Type() const = 0;
};

class CHostView {
public:
    virtual ~CHostView() = default;
    // A command that was posted to the view (the frame's PostViewCommand).
    virtual void OnViewCommand(int id) = 0;
    virtual void Focus() = 0;
};

// Makes the view of a frame; none fails the frame.
using CHostViewMaker = std::function<std::unique_ptr<CHostView>(CHostFrame& frame, CHostViewClient& client)>;

// The text window's editor. Texts are CP1251, lines separated by "\r\n".
class CHostTextView : public CHostView {
public:
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void ReplaceSelection(const std::string& text) = 0;
    // Selects the next occurrence from the caret; false when there is none.
    virtual bool Find(const std::string& what, bool matchCase, bool down) = 0;
    // The caret's line and column, both 0-based.
    virtual void Caret(int& line, int& column) const = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
};
