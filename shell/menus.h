#pragma once
// The menus built from tables 4 (levels) and 5 (items): the popups by number, the bar, and one
// command record per included item with its code blocks, permission flags and the claims of the
// windows that take the command over with their own menu list.
#include <memory>
#include <string>
#include <vector>

#include "core/compiler.h"
#include "core/dbevents.h"
#include "host/frames.h"

// Ids from here up are table-built commands; below, submenu items name popups.
constexpr int kFirstMenuCommand = 33000;
constexpr int kLastMenuCommand = 34000;
// The help context of a table-built command: this plus the number of the popup that lists it.
constexpr int kMenuHelpBase = 99536;
// The help offset the frames add to command ids.
constexpr int kCommandHelpOffset = 0x10000;

class CMenuCommand {
public:
    virtual ~CMenuCommand() = default;

    // One window's claim: the enable state the window gives the command while it is current.
    struct CClaim {
        int window = 0;
        bool enabled = false;
        bool operator==(const CClaim&) const = default;
    };
    // The window's claim becomes the current one (a window that claims again moves to the end).
    void Claim(int window, bool enabled);
    // Drops the window's claim, wherever it stands, so that the one before it holds again.
    void Release(int window);
    int ClaimCount() const { return int(m_claims.size()); }
    // The current claim's state; S_ALLOW while nobody claims.
    bool ClaimedEnabled() const { return m_claims.empty() ? m_allow : m_claims.back().enabled; }
    // The window whose claim is current, 0 when none.
    int ClaimingWindow() const { return m_claims.empty() ? 0 : m_claims.back().window; }
    const std::vector<CClaim>& Claims() const { return m_claims; }
    void SetClaims(std::vector<CClaim> claims) { m_claims = std::move(claims); }

    CEvalBlock m_display;       // S_BDISP
    CEvalBlock m_post;          // S_BPOST
    CEvalBlock m_next;          // S_BNEXT
    CEvalBlock m_allowBlock;    // S_BALLOW
    CEvalBlock m_deleteBlock;   // S_BDEL: kept, never run
    std::string m_prompt;       // S_PROMPT
    int m_id = 0;               // S_ID: a command id, or the popup number of a submenu item
    bool m_allow = false;       // S_ALLOW
    bool m_tabAllow = false;    // TAB_ALLOW
    bool m_txtAllow = false;    // TXT_ALLOW
    bool m_getAllow = false;    // GET_ALLOW
    bool m_safAllow = false;    // SAF_ALLOW
    bool m_blkAllow = false;    // BLK_ALLOW
    bool m_lastEnabled = false; // written by the frame

private:
    std::vector<CClaim> m_claims;
};

// One built popup: its items in position order.
class CMenuPopup {
public:
    int m_number = 0;
    std::vector<CHostMenuItem> m_items;
};

using CMenuPopups = std::vector<std::unique_ptr<CMenuPopup>>; // popup n at index n - 1
using CMenuCommands = std::vector<std::unique_ptr<CMenuCommand>>;
using CMenuBarEntries = std::vector<CHostMenuBar::CBarEntry>;

// Table 4's sink.
class CMenuLevelEvents : public CDbEvents {
public:
    void BindFields() override;
    // Builds every included level's popup and puts those with M_LEVEL on the bar.
    bool BuildMenu(CMenuPopups& popups, CMenuBarEntries& bar, CMenuCommands& commands);

    int m_fInc = -1, m_fId = -1, m_fLevel = -1, m_fName = -1, m_fRInc = -1;
};

// Table 5's sink.
class CMenuItemEvents : public CDbEvents {
public:
    void BindFields() override;
    // Builds popup n and, recursively, its submenus; `building` holds the popups being built above.
    bool BuildPopup(CMenuPopups& popups, int n, CMenuCommands& commands, std::vector<int>& building);

    int m_fId = -1, m_fNpp = -1, m_fInc = -1, m_fSid = -1, m_fName = -1, m_fPart = -1, m_fAllow = -1, m_fTabAllow = -1,
        m_fTxtAllow = -1, m_fGetAllow = -1, m_fSafAllow = -1, m_fDisp = -1, m_fPost = -1, m_fNext = -1, m_fPrompt = -1,
        m_fBlkAllow = -1, m_fBallow = -1, m_fBdel = -1, m_fRInc = -1;
    // The first cyclic submenu of the current build, for its one message.
    std::string m_cycle;
};

// The host's picture of what was built.
CHostMenuBar MakeHostMenuBar(const CMenuPopups& popups, const CMenuBarEntries& bar, const CMenuCommands& commands);

// The frame command that a table-built id stands for in the window (0: none).
int FrameCommandFor(int id, int windowNumber);

// The label that a display block's result gives: cut at the first tab or "{" (a tab counts as
// "\t{"), the marker back, then the text (when not empty) and "}". A label with neither keeps its text.
std::string RelabelMenuItem(const std::string& label, const std::string& text);

// The window kind's permissions of the item rule: what the window allows of an enabled item.
struct CMenuWindowKind {
    int number = 0;
    int type = 0;
    bool readOnly = false;
    bool editing = false;
};
bool MenuItemAllowed(const CMenuCommand& command, const CMenuWindowKind& window, bool enabled);
