// The application's menus and its side of the frames: the bar from tables 4 and 5, the rebuild
// that keeps the windows' claims, the popup index, and the nested loop.
#include <functional>
#include <unordered_set>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "shell/frames.h"
#include "shell/winservices.h"
#include "shell/mainapp.h"
#include "shell/menus.h"

// ---- menus ----

bool CMainApp::BuildMainMenu()
{
    // FillMenuBar appends to the bar, so entries left from an earlier build would appear twice.
    m_menuBar.clear();
    return FillMenuBar();
}

bool CMainApp::FillMenuBar()
{
    CDbUseSet use(4, 1);
    use.Add(5, 2, true);
    if (!use.Open())
        return false;
    CDbTable* levels = GetTableByNumber(4);
    auto* sink = levels ? dynamic_cast<CMenuLevelEvents*>(levels->Events()) : nullptr;
    if (!sink || !sink->BuildMenu(m_popups, m_menuBar, m_menuCommands))
        return false;
    // The index holds raw pointers into m_popups, so it is made only after BuildMenu has filled
    // them.
    IndexMenuCommands();
    return true;
}

void CMainApp::IndexMenuCommands()
{
    // One record per popup slot, so record i describes popup i + 1; a slot that was not built
    // keeps its default record.
    m_winMenus.assign(m_popups.size(), CWinMenu());
    for (size_t i = 0; i < m_popups.size(); ++i) {
        CMenuPopup* popup = m_popups[i].get();
        if (!popup)
            continue;
        CWinMenu& record = m_winMenus[i];
        record.m_menu = popup;
        record.m_number = int(i) + 1;
        int at = 0;
        // Ids are stored by item position. A submenu item enters as -1, which keeps its place and
        // cannot match a command id.
        for (const CHostMenuItem& item : popup->m_items)
            record.m_ids.SetAtGrow(at++, item.submenu ? -1 : item.id);
    }
}

bool CMainApp::DestroyPopup(int index)
{
    if (index < 0 || index >= int(m_popups.size()) || !m_popups[size_t(index)])
        return true;
    // Taken out first, so that a popup reached twice is destroyed once.
    std::unique_ptr<CMenuPopup> popup = std::move(m_popups[size_t(index)]);
    // Submenus are destroyed by recursion, while a plain item takes one command record with its id
    // along. The record of the submenu item itself is left in the list.
    for (const CHostMenuItem& item : popup->m_items) {
        if (item.submenu) {
            DestroyPopup(item.submenu - 1);
            continue;
        }
        for (auto it = m_menuCommands.begin(); it != m_menuCommands.end(); ++it)
            if ((*it)->m_id == item.id) {
                // The erase invalidates the iterator, so the search has to end here.
                m_menuCommands.erase(it);
                break;
            }
    }
    return true;
}

void CMainApp::RebuildMenus()
{
    // Claims are copied out by command id, because the records that own them are destroyed below.
    // A command absent from the new menu loses its claims.
    std::vector<std::pair<int, std::vector<CMenuCommand::CClaim>>> claims;
    for (const auto& command : m_menuCommands)
        if (command->ClaimCount() > 0)
            claims.emplace_back(command->m_id, command->Claims());
    for (size_t i = 0; i < m_popups.size(); ++i)
        DestroyPopup(int(i));
    // Everything in the records is built anew, the records of submenu items too.
    m_menuCommands.clear();
    m_menuBar.clear();
    // Cleared before the refill: the records point at popups already destroyed, and FillMenuBar
    // can fail before it indexes anew.
    m_winMenus.clear();
    FillMenuBar();
    for (auto& [id, list] : claims)
        if (CMenuCommand* command = FindMenuCommand(id))
            command->SetClaims(list);
    if (m_mainFrame)
        m_mainFrame->Host().SetMenuBar(HostMenuBar());
}

CMenuCommand* CMainApp::FindMenuCommand(int id) const
{
    // The first record with the id wins. The pointer is borrowed from m_menuCommands and dangles
    // after the next rebuild.
    for (const auto& command : m_menuCommands)
        if (command->m_id == id)
            return command.get();
    return nullptr;
}

CWinMenu* CMainApp::FindWindowMenu(int number)
{
    for (CWinMenu& record : m_winMenus)
        if (record.m_number == number)
            return &record;
    return nullptr;
}

bool CMainApp::MapMenuHelpId(int& id) const
{
    // Accepts 98536 to 99536, which less the offset 65536 are the command ids 33000 to 34000. Help
    // id 98541 is command 33005; if popup 3 lists it, id becomes 99539. When the result is false,
    // id is unchanged.
    if (id <= kMenuHelpBase - 1001 || id > kMenuHelpBase)
        return false;
    const int command = id - kCommandHelpOffset;
    for (const CWinMenu& record : m_winMenus) {
        if (record.m_number == 0)
            continue;
        for (int i = 0; i < record.m_ids.GetSize(); ++i)
            if (record.m_ids.GetAt(i) == command) {
                id = kMenuHelpBase + record.m_number;
                return true;
            }
    }
    return false;
}

CHostMenuBar CMainApp::HostMenuBar() const { return MakeHostMenuBar(m_popups, m_menuBar, m_menuCommands); }

int CMainApp::TrackPopup(int number, CFrame* frame)
{
    CHostFrames* frames = Frames();
    // 0 is also the answer when there is no desktop or no record with this popup number.
    if (!frames || !FindWindowMenu(number))
        return 0;
    return frames->TrackPopup(number, frame ? frame->Host() : nullptr);
}

int CMainApp::TakeMenuDeleteId()
{
    CHostFrames* frames = Frames();
    return frames ? frames->TakeMenuDeleteId() : 0;
}

// ---- frames and loops ----

CHostFrames* CMainApp::Frames() const { return m_desktop ? &m_desktop->Frames() : nullptr; }

CHostHelp* CMainApp::Help() const { return m_desktop ? &m_desktop->Help() : nullptr; }

void CMainApp::ModalLoop(CFrame* frame, bool& run)
{
    CHostFrames* frames = Frames();
    if (!frame || !frames || !m_doc)
        return;
    // The condition reads run by reference, so a handler that clears the caller's flag ends the
    // loop. It also ends once the document no longer has the frame.
    frames->RunNested([&] { return run && m_doc->HasFrame(frame) && !ExitRequested(); });
    // An exit request ends every nested loop; its posted exit runs in the main loop.
    if (ExitRequested())
        run = false;
}

void CMainApp::SkipNextActivation()
{
    if (CHostFrames* frames = Frames())
        frames->SkipNextActivation();
}

void CMainApp::RebuildWindows(int number)
{
    if (CWindowServices* windows = WindowServices())
        windows->RebuildWindows(number);
}
