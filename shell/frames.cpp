// The document, the child frames and the main frame's logic.
#include "shell/frames.h"

#include <algorithm>

#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "core/value.h"
#include "host/help.h"
#include "host/ui.h"
#include "res/strings.h"
#include "shell/mainapp.h"
#include "shell/menus.h"
#include "shell/period.h"
#include "shell/printsetup.h"
#include "xbase/codepage.h"

namespace {

// Set by the CDoc constructor and cleared by its destructor; GetDocPtr and GetDoc hand it out.
CDoc* g_doc = nullptr;

// The toolbar's buttons; 0 separates groups.
constexpr int kToolIds[] = {32772, 32771, 32786, 32785, 0, 32795, 32796, 32790, 0, 32789, 32813};

// The ids a child frame passes up instead of giving them to its window. Each id accepted here must
// be handled by CMainFrame::RunOwnCommand: OnMainCommand sends what that method refuses to the
// active frame, whose OnFrameCommand would send it straight back up, without end.
bool IsMainFrameCommand(int id)
{
    return id == kCmdIdleMessage || (id >= kCmdBackColor && id <= kCmdRebuildWindows) || id == kCmdExit
           || id == kCmdToolBar || id == kCmdStatusBar || id == kCmdHelp || id == kCmdContextHelp || id == kCmdHelpIndex
           || id == kCmdDefaultHelp || id == kCmdPrintSetup;
}

bool IsTableBuilt(int id) { return id >= kFirstMenuCommand && id <= kLastMenuCommand; }

// The prompt part of a string-table text (before "\n").
std::string PromptOf(int id)
{
    const std::string& text = LoadString(id);
    // Without a "\n" find gives npos and substr returns the whole text, so a plain string is all
    // prompt. "Open a file\nOpen" gives "Open a file" here and "Open" in TipOf.
    return text.substr(0, text.find('\n'));
}

std::string TipOf(int id)
{
    const std::string& text = LoadString(id);
    const size_t at = text.find('\n');
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

// Runs a display or allow block with the window as its one argument, errors not shown.
bool RunItemBlock(CEvalBlock& block, CDataWin* window, CValue& result)
{
    const CValue argument = CValue::FromWindow(window);
    // The previous setting is kept and put back, not simply set to true, so that a call made while
    // errors are already hidden leaves them hidden. On false the callers ignore the result and
    // keep what they had.
    const bool shown = SetShowErrors(false);
    const bool ok = EvalCodeBlock(block, &result, 1, &argument);
    SetShowErrors(shown);
    return ok;
}

} // namespace

// ---- placement ----

namespace {

// A negative left or top moves the rectangle right or down to 0, its size kept.
void ShiftToOrigin(CHostRect& r)
{
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
}

} // namespace

CHostRect ClampToClient(const CHostRect& rect, const CHostRect& client)
{
    // The corners may come in any order; sorting them first makes right and bottom the larger
    // values, which the shifts below rely on.
    CHostRect r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                std::max(rect.top, rect.bottom)};
    ShiftToOrigin(r);
    if (r.right > client.right) {
        // The move left stops at 0, and what still sticks out is cut. With a client 800 wide,
        // 700..1000 moves by 200 to 500..800; 100..1000 can move only by 100, to 0..900, and is
        // then cut to 0..800.
        const int shift = std::min(r.left, r.right - client.right);
        r.left -= shift;
        r.right = std::min(r.right - shift, client.right);
    }
    if (r.bottom > client.bottom) {
        const int shift = std::min(r.top, r.bottom - client.bottom);
        r.top -= shift;
        r.bottom = std::min(r.bottom - shift, client.bottom);
    }
    return r;
}

// Unlike ClampToClient it takes the corners as already sorted and allows for the scroll bar that a
// cut in width brings. The width has to be settled before the height, because that cut makes the
// rectangle taller.
CHostRect FitIntoClient(const CHostRect& rect, const CHostRect& client, int hscrollHeight)
{
    CHostRect r = rect;
    ShiftToOrigin(r);
    if (r.right > client.right) {
        if (r.Width() > client.Width()) {
            // Cut to the client's width: the view shows a horizontal scroll bar, which takes height.
            r.left = 0;
            r.right = client.right;
            r.bottom += hscrollHeight;
        } else {
            // The width fits here, so the whole overhang can be moved away without left going
            // below 0: 600..900 in a client 800 wide becomes 500..800.
            const int shift = r.right - client.right;
            r.left -= shift;
            r.right -= shift;
        }
    }
    if (r.bottom > client.bottom) {
        // A rectangle too tall moves up only as far as its top allows and loses the rest. With a
        // client 600 high, 50..650 becomes 0..600 at full height, while 20..900 moves by 20 and is
        // cut to 0..600.
        const int shift = std::min(r.top, r.bottom - client.bottom);
        r.top -= shift;
        r.bottom = client.bottom;
    }
    return r;
}

CHostRect NewFrameRect(CFrameClient& client, const CHostMetrics& metrics, const CHostRect& mdi)
{
    // The client area is passed with its origin at 0, only its size taken from the MDI rectangle,
    // because child frames are placed relative to it.
    return ClampToClient(client.WantedRect(metrics), {0, 0, mdi.Width(), mdi.Height()});
}

// ---- child frame ----

CFrame::CFrame(CDoc& doc, CFrameClient& client) : m_doc(doc), m_client(client) {}

CFrame::~CFrame() = default;

void CFrame::SetTitle(const std::string& title)
{
    if (m_host)
        m_host->SetTitle(title);
}

void CFrame::SetCaptionBar(bool shown)
{
    if (m_host)
        m_host->SetCaptionBar(shown);
}

// A frame has a host only from CDoc::CreateFrame until OnFrameDestroyed; outside that time the
// rectangle is a default one and the setters do nothing.
CHostRect CFrame::Rect() const { return m_host ? m_host->Rect() : CHostRect{}; }

void CFrame::SetRect(const CHostRect& rect)
{
    if (m_host)
        m_host->SetRect(rect);
}

void CFrame::Activate()
{
    if (m_host && !m_closing)
        m_host->Activate();
}

void CFrame::SetEnabled(bool enabled)
{
    if (m_host)
        m_host->SetEnabled(enabled);
}

// Closes without asking; the question whether the window may close belongs to OnCloseRequested.
// The find dialog goes first, while the window it belongs to is still there.
void CFrame::RequestClose()
{
    if (m_closing)
        return;
    if (m_find.dialog && m_find.open) {
        m_find.dialog->CloseDialog();
        m_find.open = false;
    }
    // Set before the client closes, so that a second request arriving from within Close returns at
    // once. The host is tested again afterwards because the closing may already have taken it
    // away.
    m_closing = true;
    m_client.Close();
    if (m_host)
        m_host->Destroy();
}

// Sizes the frame around its content and leaves its left top corner in place unless the result
// would leave the MDI area. Nothing happens before the first activation, nor for a maximized or
// minimized frame, whose size is not its own.
void CFrame::FitToWindow()
{
    if (m_first || !m_host || m_host->IsMaximized() || m_host->IsMinimized())
        return;
    // An auto-sized window takes the size of its view; another one keeps its present client area,
    // so that only the borders around it are worked out anew.
    const CHostRect content = m_client.AutoSize() ? m_client.ViewRect() : m_host->ClientRect();
    if (content.IsEmpty())
        return;
    const CHostRect outer = m_host->FrameForClient(content);
    int width = outer.Width();
    // The frame computed from the view has no room for the vertical scroll bar; without the extra
    // width the bar would cover part of the content.
    if (m_client.AutoSize() && m_client.VScroll())
        width += m_doc.Host().Metrics().vscrollWidth;
    const CHostRect current = m_host->Rect();
    const CHostRect wanted{current.left, current.top, current.left + width, current.top + outer.Height()};
    // With nothing to resize the frame is only repainted, as the content may have changed within
    // the same size.
    if (wanted == current) {
        m_host->Invalidate();
        return;
    }
    const CHostRect mdi = m_doc.Host().MdiClientRect();
    m_host->SetRect(FitIntoClient(wanted, {0, 0, mdi.Width(), mdi.Height()}, m_doc.Host().Metrics().hscrollHeight));
    m_host->Invalidate();
}

void CFrame::PostCommand(int id)
{
    if (m_host)
        m_doc.Host().PostCommand(m_host, id);
}

void CFrame::PostViewCommand(int id)
{
    if (m_host)
        m_doc.Host().PostViewCommand(m_host, id);
}

CHostView* CFrame::View() { return m_host ? m_host->View() : nullptr; }

// Works out the text, check mark and enabled state of one menu item for this window. A display or
// allow block that fails changes nothing: the item keeps its text, and the enabled state found so
// far stands.
void CFrame::UpdateMenuItem(CMenuCommand& command, CHostMenuItemState& state)
{
    CDataWin* window = m_client.Window();
    if (CodeBlockIsSet(command.m_display)) {
        CValue result;
        if (RunItemBlock(command.m_display, window, result)) {
            // A logical result makes the item a checkable one; a result of another type becomes
            // its new label.
            if (result.IsLogical()) {
                state.checkable = true;
                state.checked = result.ToLogical();
            } else {
                state.text = RelabelMenuItem(state.text, result.FormatAsText(false, true, '.'));
            }
        }
    }
    // Three steps, each working on the one before: the claims on the command, or true when there
    // are none; the allow block, whose result replaces that value rather than being combined with
    // it; and MenuItemAllowed, which gets the window's kind and has the last word.
    bool enabled = command.ClaimCount() > 0 ? command.ClaimedEnabled() : true;
    if (CodeBlockIsSet(command.m_allowBlock)) {
        CValue result;
        if (RunItemBlock(command.m_allowBlock, window, result))
            enabled = result.ToLogical();
    }
    const CMenuWindowKind kind{m_client.Number(), m_client.Type(), m_client.IsReadOnly(), m_client.IsEditing()};
    enabled = MenuItemAllowed(command, kind, enabled);
    command.m_lastEnabled = enabled;
    // A frame with its own window menu hands the same state on to it, so that the item looks alike
    // in both places.
    if (m_windowMenu != 0)
        m_client.UpdateWindowMenuItem(command.m_id, enabled);
    state.enabled = enabled;
}

void CFrame::OnFrameCommand(int id)
{
    if (!m_host || m_closing)
        return;
    // Main frame commands go up first, the calculator goes to the handler registered with the
    // application, and only the rest reaches the window.
    if (IsMainFrameCommand(id)) {
        if (CMainApp* app = GetApp(); app && app->MainFrame())
            app->MainFrame()->OnMainCommand(id);
        return;
    }
    if (id == kCmdCalculator) {
        if (CMainApp* app = GetApp(); app && app->CalculatorHandler())
            app->CalculatorHandler()(*this);
        return;
    }
    m_client.OnFrameCommand(id);
}

void CFrame::OnFrameActivated()
{
    const bool first = m_first;
    // Cleared even when the method returns early below. From here on FitToWindow may resize the
    // frame.
    m_first = false;
    if (m_closing || !m_host)
        return;
    m_client.OnActivated(first);
}

void CFrame::OnCloseRequested()
{
    // Window 1 closes only when the engine asks.
    if (m_client.Number() == 1)
        return;
    // The window is asked only while no close is under way; once one is, RequestClose itself
    // returns without doing anything.
    if (!m_closing && !m_client.CanClose())
        return;
    RequestClose();
}

void CFrame::OnFrameMoved(const CHostRect& rect)
{
    if (!m_closing)
        m_client.OnFrameRect(rect);
}

// A frame with a window menu shows the help of that menu, and only one without it the help of its
// window.
int CFrame::FrameHelpContext()
{
    if (m_windowMenu != 0)
        return kMenuHelpBase + m_windowMenu;
    return m_client.HelpContext();
}

void CFrame::OnFrameDestroyed()
{
    // The host is already gone, so the pointer is dropped before the client is told: calls the
    // client makes back into this frame then find no host and do nothing. Bury comes last, as it
    // takes the frame out of the live list.
    m_host = nullptr;
    m_closing = true;
    m_client.OnFrameDestroyed();
    m_doc.Bury(*this);
}

// ---- document ----

CDoc::CDoc(CHostFrames& frames) : m_frames(frames) { g_doc = this; }

CDoc::~CDoc()
{
    // A document created later has replaced the pointer, and destroying the older one must not
    // clear it.
    if (g_doc == this)
        g_doc = nullptr;
}

CDoc* GetDocPtr() { return g_doc; }

// Needs a living document; a caller that may run without one uses GetDocPtr and tests the result.
CDoc& GetDoc() { return *g_doc; }

// Returns null when the host makes no frame, and also when the new window closes during its own
// activation.
CFrame* CDoc::CreateFrame(CFrameClient& client)
{
    // Frames buried earlier are freed here, so a pointer to a closed frame must not be used after
    // another window is created.
    m_dead.clear();
    auto frame = std::make_unique<CFrame>(*this, client);
    CFrame* made = frame.get();
    // The frame is listed before its host exists, so that Bury can find it if the host is
    // destroyed during the calls below. The raw pointer is kept because the unique_ptr is moved
    // away.
    m_live.push_back(std::move(frame));

    const int number = client.Number();
    CHostFrameRequest request;
    request.number = number;
    request.viewKind = ViewKindForType(client.Type());
    request.title = client.Caption();
    request.captionBar = client.TitleBar();
    request.minimizeBox = !client.HasCaller() && number != 19;
    request.closeBox = number != 1;
    request.rect = NewFrameRect(client, m_frames.Metrics(), m_frames.MdiClientRect());
    CHostFrame* host = m_frames.CreateFrame(request, *made, client);
    if (!host) {
        std::erase_if(m_live, [made](const std::unique_ptr<CFrame>& f) { return f.get() == made; });
        return nullptr;
    }
    // The link has to be set before Activate: OnFrameActivated does not reach the client of a
    // frame without a host.
    made->m_host = host;
    host->Activate();
    // Activation can run window code that closes the frame. It then lies in the dead list with no
    // host, and the caller gets null instead of a closed window.
    return HasFrame(made) ? made : nullptr;
}

// A frame that is already closing counts as none, so commands and pane texts do not go to it.
CFrame* CDoc::ActiveFrame()
{
    CFrame* frame = FindFrame(m_frames.ActiveFrame());
    return frame && !frame->IsClosing() ? frame : nullptr;
}

// Does nothing once an exit has been requested. out receives the number of the last frame changed
// and is left as it was when there is none: with windows 1, 5 and 7 open and number 5, frames 1
// and 7 are switched and out becomes 7.
void CDoc::EnableOtherFrames(int number, bool enable, int* out)
{
    if (ExitRequested())
        return;
    for (CFrame* frame : Frames())
        if (frame->Client().Number() != number) {
            frame->SetEnabled(enable);
            if (out)
                *out = frame->Client().Number();
        }
}

// The list is a copy, so a caller can close frames while walking it without disturbing the loop; a
// frame closed on the way stays allocated until the next CreateFrame.
std::vector<CFrame*> CDoc::Frames()
{
    std::vector<CFrame*> frames;
    for (auto& frame : m_live)
        if (frame->m_host)
            frames.push_back(frame.get());
    return frames;
}

// Compares addresses only and never reads through the pointer it is given, so it may be asked
// about a frame that has been freed.
bool CDoc::HasFrame(const CFrame* frame) const
{
    return std::any_of(m_live.begin(), m_live.end(),
                       [frame](const std::unique_ptr<CFrame>& f) { return f.get() == frame && f->m_host; });
}

CFrame* CDoc::FindFrame(const CHostFrame* host)
{
    if (!host)
        return nullptr;
    for (auto& frame : m_live)
        if (frame->m_host == host)
            return frame.get();
    return nullptr;
}

void CDoc::Bury(CFrame& frame)
{
    // The frame may be running one of its own operations: it is freed at the next change.
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        if (it->get() == &frame) {
            // Only ownership moves; the frame stays at the same address, and the method of it that
            // is still running can finish.
            m_dead.push_back(std::move(*it));
            m_live.erase(it);
            return;
        }
}

// ---- main frame ----

CMainFrame::CMainFrame(CMainApp& app, CHostFrames& frames, CHostHelp* help) : m_app(app), m_frames(frames), m_help(help)
{
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create(const std::string& title)
{
    CHostMainRequest request;
    request.title = title;
    // Id 0 is a separator and gets empty texts, as there is no string to look up for it.
    for (int id : kToolIds)
        request.tools.push_back({id, id ? PromptOf(id) : std::string(), id ? TipOf(id) : std::string()});
    m_created = m_frames.CreateMainFrame(request, *this);
    // Every 0.1 mm conversion of the windows uses the screen's resolution from here on; the frames
    // are sized before the first paint.
    if (m_created) {
        const CHostMetrics metrics = m_frames.Metrics();
        SetScreenResolution(metrics.dpiX, metrics.dpiY);
    }
    return m_created;
}

CHostPlacement CMainFrame::StartPlacement() const
{
    CHostPlacement placement;
    placement.maximized = m_maximized;
    // A bottom of 0 means that no rectangle was stored; the placement then keeps its default
    // normal position. The rectangle is also left out for a maximized start.
    if (!m_maximized && m_rect.bottom != 0)
        placement.normal = m_rect;
    return placement;
}

void CMainFrame::Show(const std::string& bars)
{
    if (!bars.empty())
        (void)m_frames.RestoreBars(bars); // a damaged state gives the default bars
    m_frames.ShowMainFrame(StartPlacement());
    // Has to be cleared before UpdatePanes, which returns at once during the start.
    m_starting = false;
    UpdatePanes();
}

// A null frame addresses the command to the main frame; CFrame::PostCommand passes its own host
// instead.
void CMainFrame::PostCommand(int id) { m_frames.PostCommand(nullptr, id); }

void CMainFrame::OpenMenuBar() { m_frames.OpenMenuBar(); }

bool CMainFrame::SetBackground(CHostColor color, const std::string& picture)
{
    m_color = color;
    // A colour and a picture exclude each other, and a colour other than 0 wins: the picture's
    // path is then forgotten.
    m_picture = color != 0 ? std::string() : picture;
    return m_frames.SetBackground(m_color, m_picture);
}

// Only stores the values; they take effect when Show builds the start placement.
void CMainFrame::SetPlacement(bool maximized, const CHostRect& rect)
{
    m_maximized = maximized;
    m_rect = rect;
}

void CMainFrame::UpdatePanes()
{
    if (m_starting)
        return;
    std::string firm(GetVariable(SysVars().Firm).TextView());
    // For a text of blanks only, find_last_not_of gives npos, and adding 1 wraps it to 0, so the
    // whole text is erased.
    firm.erase(firm.find_last_not_of(' ') + 1); // the field's padding would widen the pane
    m_frames.SetPaneText(kPaneFirm, firm);
    CPeriod* period = GetPeriod();
    m_frames.SetPaneText(kPanePeriod, period ? period->m_caption : std::string());
    CDoc* doc = m_app.Doc();
    CFrame* active = doc ? doc->ActiveFrame() : nullptr;
    m_frames.SetPaneText(kPaneCaption, active ? active->Client().PaneText(kPaneCaption) : std::string());
    // An input field in use has its own status text, which takes the place of the window's.
    if (m_inputField)
        m_frames.SetPaneText(kPaneType, m_inputField->StatusText());
    else
        m_frames.SetPaneText(kPaneType, active ? active->Client().PaneText(kPaneType) : std::string());
}

void CMainFrame::ShowHelp(int context, bool popup)
{
    if (context != 0 && m_help)
        m_help->ShowTopic(context, popup);
}

// The main frame tries the command itself, then the active window gets it.
void CMainFrame::OnMainCommand(int id)
{
    if (RunOwnCommand(id))
        return;
    CDoc* doc = m_app.Doc();
    if (CFrame* active = doc ? doc->ActiveFrame() : nullptr) {
        active->OnFrameCommand(id);
        return;
    }
    // Before window 1 exists only a table-built item that stands for a frame command runs.
    if (IsTableBuilt(id))
        if (const int command = FrameCommandFor(id, 0); IsMainFrameCommand(command))
            RunOwnCommand(command);
}

// Returns false only for an id it does not know, which is the sign for OnMainCommand to pass it
// on; a command that the user cancels or that has nothing to do still returns true.
bool CMainFrame::RunOwnCommand(int id)
{
    switch (id) {
    case kCmdIdleMessage: {
        CDoc* doc = m_app.Doc();
        CFrame* active = doc ? doc->ActiveFrame() : nullptr;
        m_frames.SetPaneText(kPaneMessage, active ? active->Client().StatusText() : std::string());
        // Marks the message pane as free again, which lets OnIdle post its refresh; OnMenuSelect
        // clears the mark while a menu prompt is shown.
        m_app.m_statusIdle = true;
        return true;
    }
    case kCmdBackColor: ChooseColor(); return true;
    case kCmdBackNone:
        SetBackground(0, {});
        GetVariable(SysVars().NoPic).SetLogical(true);
        return true;
    case kCmdRebuildWindows: m_app.RebuildWindows(0); return true;
    case kCmdExit: Exit(); return true;
    case kCmdPrintSetup: RunPrintSetup(m_app); return true;
    case kCmdToolBar:
    case kCmdStatusBar: {
        const int bar = id == kCmdToolBar ? kBarTools : kBarStatus;
        // Only the chosen bar is switched, but both variables are then read back from the host, so
        // they hold what is really shown.
        m_frames.ShowBar(bar, !m_frames.BarShown(bar));
        GetVariable(SysVars().ISTOOLS).SetLogical(m_frames.BarShown(kBarTools));
        GetVariable(SysVars().ISSTATUS).SetLogical(m_frames.BarShown(kBarStatus));
        return true;
    }
    case kCmdHelp: {
        CDoc* doc = m_app.Doc();
        CFrame* active = doc ? doc->ActiveFrame() : nullptr;
        if (active)
            ShowHelp(active->FrameHelpContext(), false);
        else if (m_help)
            m_help->ShowContents();
        return true;
    }
    case kCmdContextHelp: {
        // -1 opens the contents and a positive value its topic; with any other value nothing is
        // shown.
        const int context = m_frames.RunHelpMode();
        if (context == -1 && m_help)
            m_help->ShowContents();
        else if (context > 0)
            ShowHelp(context, false);
        return true;
    }
    case kCmdHelpIndex:
    case kCmdDefaultHelp:
        if (m_help)
            m_help->ShowContents();
        return true;
    default:
        // Any id of this range without a case of its own above opens the picture choice.
        if (id > kCmdBackColor && id <= kCmdBackPicture) {
            ChoosePicture();
            return true;
        }
        return false;
    }
}

void CMainFrame::Exit()
{
    // A failed or refused save keeps the program running. The quitting mark is set before the main
    // frame closes, so a close request coming back through OnMainCloseRequested ends here.
    if (m_app.IsQuitting() || !m_app.SaveAllModified())
        return;
    m_app.SetQuitting();
    m_frames.CloseMainFrame(0);
}

void CMainFrame::ChooseColor()
{
    CHostUi* ui = HostUi();
    // The dialog starts from the present colour and writes the choice into the same variable; a
    // cancelled one leaves the background alone.
    CHostColor color = m_color;
    if (!ui || !ui->PickColor(color))
        return;
    // Black is 0, which is no colour: the default background shows.
    SetBackground(color, {});
    GetVariable(SysVars().NoPic).SetLogical(false);
}

void CMainFrame::ChoosePicture()
{
    CHostUi* ui = HostUi();
    if (!ui)
        return;
    CHostFileRequest request;
    request.defaultExtension = "BMP";
    static const std::string filter = Utf8ToCp1251("Файлы рисунков BMP (*.bmp) |*.bmp|");
    request.filters = ParseFileFilter(filter);
    request.createPrompt = true;
    const std::string path = ui->AskFileName(request);
    if (path.empty())
        return;
    // The colour has to go, since a colour other than 0 would displace the picture at the next
    // SetBackground.
    m_color = 0;
    m_picture = path;
    // A picture that cannot be read leaves none, its path kept until the user changes it.
    if (m_frames.SetBackground(0, path))
        GetVariable(SysVars().NoPic).SetLogical(false);
}

void CMainFrame::OnMainCloseRequested() { Exit(); }

bool CMainFrame::OnIdle(bool first)
{
    // During printing the idle work is suspended, except when the print command is 32800.
    if (m_app.m_printing && m_app.m_printCommand != 32800)
        return false;
    CDoc* doc = m_app.Doc();
    CFrame* active = doc ? doc->ActiveFrame() : nullptr;
    for (int id : kToolIds)
        if (id)
            m_frames.SetToolEnabled(id, active && active->Client().CommandEnabled(id));
    // The panes are brought up to date on each idle call that gets this far, so changes of firm,
    // period or window need no notice of their own.
    UpdatePanes();
    // The refresh is posted only on a first idle call; posting it on each one would keep the
    // message queue busy.
    if (first && m_app.m_statusIdle && active)
        active->PostCommand(kCmdRefresh);
    return active ? active->Client().IdleStep() : false;
}

void CMainFrame::UpdateMenuItem(int id, CHostMenuItemState& state)
{
    CMenuCommand* command = m_app.FindMenuCommand(id);
    if (!command)
        return;
    // The exit item is blocked while a modal window is open, and every table-built item while
    // User_Code is empty. An id without a menu command leaves the state untouched.
    const bool modal = id == kCmdMenuExit && m_app.m_modalDepth > 0;
    if (modal || GetVariable(SysVars().User_Code).IsEmpty()) {
        state.enabled = false;
        command->m_lastEnabled = false;
        return;
    }
    CDoc* doc = m_app.Doc();
    if (CFrame* active = doc ? doc->ActiveFrame() : nullptr) {
        active->UpdateMenuItem(*command, state);
        return;
    }
    // With no active window only items that OnMainCommand can still run are enabled; the test is
    // the same as in its last step.
    state.enabled = IsMainFrameCommand(FrameCommandFor(id, 0));
    command->m_lastEnabled = state.enabled;
}

void CMainFrame::OnMenuSelect(int id)
{
    m_app.m_menuItem = id;
    // Id 0 means that no item is selected: the stored item is cleared, but the pane keeps its text
    // and the idle mark its value.
    if (id == 0)
        return;
    // Table-built items carry their prompt in the menu command; the others have it in the string
    // table.
    if (IsTableBuilt(id)) {
        if (CMenuCommand* command = m_app.FindMenuCommand(id))
            m_frames.SetPaneText(kPaneMessage, command->m_prompt);
    } else {
        m_frames.SetPaneText(kPaneMessage, PromptOf(id));
    }
    m_app.m_statusIdle = false;
}

void CMainFrame::OnMenuHelp(int id)
{
    // The context starts as the id plus a fixed offset, and the mapping may replace it in place.
    int context = id + kCommandHelpOffset;
    (void)m_app.MapMenuHelpId(context); // an unmapped id keeps its own context
    ShowHelp(context, false);
}

// Coming back to the program sets the mark, so the next first idle call refreshes the active
// window; leaving it stops that.
void CMainFrame::OnMainActivated(bool active) { m_app.m_statusIdle = active; }
