#include "host/testing/scripted_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The borders of the scripted frames: fixed, so that sizes in tests are plain numbers.
constexpr int kBorder = 4;
constexpr int kCaption = 20;

// A bound on one drain, so that a command that posts itself fails the test instead of hanging it.
constexpr int kDrainLimit = 100000;

constexpr int kIdleRefresh = 32891;

} // namespace

// ---- one frame ----

CScriptedFrame::CScriptedFrame(CScriptedFrames& owner, const CHostFrameRequest& request, CHostFrameEvents& events)
    : m_owner(owner), m_request(request), m_events(&events), m_title(request.title), m_rect(request.rect),
      m_captionBar(request.captionBar)
{
}

void CScriptedFrame::SetRect(const CHostRect& rect)
{
    m_rect = rect;
    ++m_setRects;
}

CHostRect CScriptedFrame::ClientRect() const
{
    const int caption = m_captionBar ? kCaption : 0;
    return {0, 0, std::max(0, m_rect.Width() - 2 * kBorder), std::max(0, m_rect.Height() - 2 * kBorder - caption)};
}

CHostRect CScriptedFrame::FrameForClient(const CHostRect& client) const
{
    const int caption = m_captionBar ? kCaption : 0;
    return {client.left - kBorder, client.top - kBorder - caption, client.right + kBorder, client.bottom + kBorder};
}

void CScriptedFrame::Activate()
{
    if (!m_destroyed)
        m_owner.Activated(*this);
}

void CScriptedFrame::Destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_owner.Destroyed(*this);
}

void CScriptedFrame::UserMove(const CHostRect& rect)
{
    m_rect = rect;
    m_events->OnFrameMoved(rect);
}

// ---- the frames ----

CScriptedFrames::CScriptedFrames()
{
    m_metrics.captionHeight = kCaption;
    m_metrics.sizeFrameWidth = kBorder;
    m_metrics.sizeFrameHeight = kBorder;
    m_metrics.dialogFrameWidth = kBorder;
    m_metrics.dialogFrameHeight = kBorder;
    m_metrics.vscrollWidth = 16;
    m_metrics.hscrollHeight = 16;
    m_metrics.dpiX = 96;
    m_metrics.dpiY = 96;
    m_bars[kBarTools] = true;
    m_bars[kBarStatus] = true;
    m_bars[kBarPanes] = true;
}

CScriptedFrames::~CScriptedFrames()
{
    if (!m_modals.empty())
        ADD_FAILURE() << m_modals.size() << " modal script(s) left unused";
    if (!m_popupAnswers.empty())
        ADD_FAILURE() << m_popupAnswers.size() << " popup answer(s) left unused";
    if (!m_helpModeAnswers.empty())
        ADD_FAILURE() << m_helpModeAnswers.size() << " help mode answer(s) left unused";
}

bool CScriptedFrames::RunOne()
{
    if (m_queue.empty())
        return false;
    const CPostedCommand command = m_queue.front();
    m_queue.pop_front();
    // The idle refresh that an idle pass posts is no activity, or idle would never rest.
    if (command.id != kIdleRefresh)
        m_activity = true;
    if (!command.target) {
        if (m_mainEvents)
            m_mainEvents->OnMainCommand(command.id);
        else
            m_unrouted.push_back(command.id);
        m_skipNext = false;
        return true;
    }
    auto* frame = static_cast<CScriptedFrame*>(command.target);
    if (!frame->m_destroyed) {
        if (command.view) {
            if (frame->m_view)
                frame->m_view->OnViewCommand(command.id);
        } else {
            frame->m_events->OnFrameCommand(command.id);
        }
    }
    // The skip covers the focus return of the box that asked for it, within its command only.
    m_skipNext = false;
    return true;
}

int CScriptedFrames::Drain()
{
    int count = 0;
    while (RunOne())
        if (++count >= kDrainLimit) {
            ADD_FAILURE() << "the command queue does not empty";
            m_queue.clear();
            break;
        }
    return count;
}

int CScriptedFrames::RunIdle(int limit)
{
    if (!m_activity || !m_mainEvents)
        return 0;
    m_activity = false;
    int passes = 0;
    bool first = true;
    while (passes < limit) {
        ++passes;
        const bool more = m_mainEvents->OnIdle(first);
        first = false;
        if (!more)
            break;
    }
    // A pass posts as activity does (a command but the idle refresh counts); what it posted runs next.
    m_activity = false;
    return passes;
}

void CScriptedFrames::QueueModal(CModalScript script) { m_modals.push_back(std::move(script)); }

void CScriptedFrames::RunNested(const std::function<bool()>& running)
{
    if (!running())
        return;
    ++m_modalRuns;
    m_activity = true;
    if (m_modals.empty()) {
        ADD_FAILURE() << "a modal run with no script left";
        return;
    }
    CModalScript script = std::move(m_modals.front());
    m_modals.pop_front();
    ++m_depth;
    script(*this);
    int count = 0;
    while (running() && RunOne())
        if (++count >= kDrainLimit) {
            ADD_FAILURE() << "the command queue of a modal run does not empty";
            m_queue.clear();
            break;
        }
    --m_depth;
    m_activity = true;
    if (running())
        ADD_FAILURE() << "a modal run that its script left running";
}

void CScriptedFrames::PressDelInMenu(int id)
{
    // The menu notes the id and chooses the item, as Enter would.
    if (id > 32999)
        m_deleteId = id;
    PostCommand(nullptr, id);
}

void CScriptedFrames::UserCloseMain()
{
    if (m_mainEvents && !m_mainClosed)
        m_mainEvents->OnMainCloseRequested();
}

std::vector<CHostMenuItemState> CScriptedFrames::OpenPopup(int number)
{
    std::vector<CHostMenuItemState> states;
    if (number < 1 || number > int(m_menuBar.popups.size()))
        return states;
    for (const CHostMenuItem& item : m_menuBar.popups[size_t(number - 1)].items) {
        CHostMenuItemState state;
        state.text = item.text;
        // Submenu items stay enabled: their own items carry the states.
        if (item.id != 0 && m_mainEvents)
            m_mainEvents->UpdateMenuItem(item.id, state);
        states.push_back(state);
    }
    return states;
}

std::string CScriptedFrames::Pane(int pane) const
{
    const auto it = m_panes.find(pane);
    return it == m_panes.end() ? std::string() : it->second;
}

bool CScriptedFrames::ToolEnabled(int id) const
{
    const auto it = m_tools.find(id);
    return it != m_tools.end() && it->second;
}

CScriptedFrame* CScriptedFrames::Frame(int number) const
{
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
        if (!(*it)->m_destroyed && (*it)->m_request.number == number)
            return it->get();
    return nullptr;
}

bool CScriptedFrames::CreateMainFrame(const CHostMainRequest& request, CHostMainEvents& events)
{
    m_mainRequest = request;
    m_mainEvents = &events;
    return true;
}

void CScriptedFrames::ShowMainFrame(const CHostPlacement& placement)
{
    m_mainShown = true;
    m_shownPlacement = placement;
    m_placement = placement;
}

void CScriptedFrames::CloseMainFrame(int code)
{
    m_mainClosed = true;
    m_exitCode = code;
}

void CScriptedFrames::SetMenuBar(const CHostMenuBar& bar)
{
    m_menuBar = bar;
    ++m_menuBarSets;
}

int CScriptedFrames::TrackPopup(int, CHostFrame*)
{
    m_activity = true;
    if (m_popupAnswers.empty()) {
        ADD_FAILURE() << "a tracked popup with no answer queued";
        return 0;
    }
    const int id = m_popupAnswers.front();
    m_popupAnswers.pop_front();
    return id;
}

int CScriptedFrames::TakeMenuDeleteId()
{
    const int id = m_deleteId;
    m_deleteId = 0;
    return id;
}

bool CScriptedFrames::BarShown(int bar) const
{
    const auto it = m_bars.find(bar);
    return it != m_bars.end() && it->second;
}

std::string CScriptedFrames::SaveBars() const
{
    std::string state = "bars:";
    state += BarShown(kBarTools) ? '1' : '0';
    state += BarShown(kBarStatus) ? '1' : '0';
    state += BarShown(kBarPanes) ? '1' : '0';
    return state;
}

bool CScriptedFrames::RestoreBars(const std::string& state)
{
    if (state.size() != 8 || state.compare(0, 5, "bars:") != 0) {
        m_bars[kBarTools] = m_bars[kBarStatus] = m_bars[kBarPanes] = true;
        return false;
    }
    m_bars[kBarTools] = state[5] == '1';
    m_bars[kBarStatus] = state[6] == '1';
    m_bars[kBarPanes] = state[7] == '1';
    return true;
}

bool CScriptedFrames::SetBackground(CHostColor color, const std::string& picture)
{
    m_color = color;
    m_picture.clear();
    if (color != 0 || picture.empty())
        return true;
    if (m_readable && !m_readable(picture))
        return false;
    m_picture = picture;
    return true;
}

CHostFrame* CScriptedFrames::CreateFrame(const CHostFrameRequest& request, CHostFrameEvents& events,
                                         CHostViewClient& client)
{
    if (m_failNextFrame) {
        m_failNextFrame = false;
        return nullptr;
    }
    auto frame = std::make_unique<CScriptedFrame>(*this, request, events);
    const auto maker = m_makers.find(request.viewKind);
    if (maker != m_makers.end()) {
        frame->m_view = maker->second(*frame, client);
        if (!frame->m_view)
            return nullptr;
    }
    m_frames.push_back(std::move(frame));
    m_activity = true;
    return m_frames.back().get();
}

void CScriptedFrames::PostCommand(CHostFrame* target, int id) { m_queue.push_back({target, id, false}); }

void CScriptedFrames::PostViewCommand(CHostFrame* target, int id) { m_queue.push_back({target, id, true}); }

void CScriptedFrames::SkipNextActivation()
{
    ++m_skipRequests;
    m_skipNext = true;
}

int CScriptedFrames::RunHelpMode()
{
    m_activity = true;
    if (m_helpModeAnswers.empty()) {
        ADD_FAILURE() << "a help mode with no answer queued";
        return 0;
    }
    const int context = m_helpModeAnswers.front();
    m_helpModeAnswers.pop_front();
    return context;
}

void CScriptedFrames::Activated(CScriptedFrame& frame)
{
    m_activity = true;
    if (m_active == &frame)
        return;
    m_active = &frame;
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    frame.m_events->OnFrameActivated();
}

void CScriptedFrames::Destroyed(CScriptedFrame& frame)
{
    m_activity = true;
    std::erase_if(m_queue, [&](const CPostedCommand& c) { return c.target == &frame; });
    CHostFrameEvents* events = frame.m_events;
    if (m_active == &frame) {
        m_active = nullptr;
        // The MDI area activates the child below it, the last made of those still open.
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
            if (!(*it)->m_destroyed) {
                Activated(**it);
                break;
            }
    }
    events->OnFrameDestroyed();
}

// ---- the text view ----

void CScriptedTextView::SetText(const std::string& text)
{
    m_text = text;
    m_selStart = m_selEnd = 0;
    m_modified = false;
}

void CScriptedTextView::ReplaceSelection(const std::string& text)
{
    if (m_readOnly)
        return;
    const size_t start = std::min(m_selStart, m_text.size());
    const size_t end = std::clamp(m_selEnd, start, m_text.size());
    m_text.replace(start, end - start, text);
    m_selStart = m_selEnd = start + text.size();
    m_modified = true;
}

bool CScriptedTextView::Find(const std::string& what, bool matchCase, bool down)
{
    if (what.empty())
        return false;
    auto fold = [&](std::string s) {
        if (!matchCase)
            for (char& c : s)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
        return s;
    };
    const std::string text = fold(m_text);
    const std::string key = fold(what);
    size_t at = std::string::npos;
    if (down) {
        at = text.find(key, std::min(m_selEnd, text.size()));
    } else if (m_selStart > 0) {
        at = text.rfind(key, m_selStart - 1);
    }
    if (at == std::string::npos)
        return false;
    m_selStart = at;
    m_selEnd = at + key.size();
    return true;
}

void CScriptedTextView::Caret(int& line, int& column) const
{
    line = 0;
    column = 0;
    const size_t end = std::min(m_selEnd, m_text.size());
    for (size_t i = 0; i < end; ++i) {
        if (m_text[i] == '\n') {
            ++line;
            column = 0;
        } else if (m_text[i] != '\r') {
            ++column;
        }
    }
}
