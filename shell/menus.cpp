// The menus from tables 4 and 5, and the item rule's pure parts.
#include "shell/menus.h"

#include <algorithm>
#include <cstdio>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "xbase/codepage.h"

// ---- claims ----

void CMenuCommand::Claim(int window, bool enabled)
{
    // Releasing first keeps one claim per window. With claims of windows 3 and 5, a new claim by 3
    // gives the order 5, 3; releasing 3 then makes 5 current again.
    Release(window);
    m_claims.push_back({window, enabled});
}

void CMenuCommand::Release(int window)
{
    std::erase_if(m_claims, [window](const CClaim& c) { return c.window == window; });
}

// ---- table 4 ----

void CMenuLevelEvents::BindFields()
{
    CDbTable* t = m_table;
    if (!t)
        return;
    // The positions are looked up by name once and used for every record; the readers below take a
    // negative one as an absent field.
    m_fInc = t->GetFieldIndex("M_INC");
    m_fId = t->GetFieldIndex("M_ID");
    m_fLevel = t->GetFieldIndex("M_LEVEL");
    m_fName = t->GetFieldIndex("M_NAME");
    m_fRInc = t->GetFieldIndex("R_INC");
}

namespace {

bool Holds(CDbTable& t, int inc, int rinc)
{
    // Both conditions must hold, and an absent field counts as true. R_INC is not evaluated when
    // M_INC already fails.
    return (inc < 0 || EvalCondition(t.GetText(inc))) && (rinc < 0 || EvalCondition(t.GetText(rinc)));
}

// Reads a plain decimal number: "07" gives 7, while an empty text, any other character or a value
// above 9999 gives 0. Checking the limit at each digit also keeps n from overflowing on long text.
int NumberOf(const CDbTable& t, int field)
{
    if (field < 0)
        return 0;
    const std::string text = t.GetTrimmedText(field);
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
        if (n > 9999)
            return 0;
    }
    return n;
}

} // namespace

bool CMenuLevelEvents::BuildMenu(CMenuPopups& popups, CMenuBarEntries& bar, CMenuCommands& commands)
{
    CDbTable* levels = m_table;
    CDbTable* items = GetTableByNumber(5);
    if (!levels || !levels->IsTableOpen() || !items || !items->IsTableOpen())
        return false;
    auto* itemSink = dynamic_cast<CMenuItemEvents*>(items->Events());
    if (!itemSink)
        return false;

    // The slot count is the number of the last included level, found by walking back from the
    // bottom. This relies on the table's order running by M_ID: if the last included level is
    // "07", there are 7 slots and a level numbered 8 is skipped below.
    int count = 0;
    levels->GoBottom(false);
    if (!levels->IsEof()) {
        while (!Holds(*levels, m_fInc, m_fRInc)) {
            levels->Skip(-1, false);
            if (levels->IsBof())
                break;
        }
        count = NumberOf(*levels, m_fId);
    }
    // Resizing keeps popups that are already in their slots, and BuildPopup accepts those without
    // building them again.
    popups.resize(size_t(count));

    itemSink->m_cycle.clear();
    for (levels->GoTop(false); !levels->IsEof(); levels->Skip(1, false)) {
        if (!Holds(*levels, m_fInc, m_fRInc))
            continue;
        const int n = NumberOf(*levels, m_fId);
        if (n < 1 || n > count)
            continue;
        // Each level starts its own chain of ancestors. A level already built as a submenu of an
        // earlier one returns true at once, so it can still go on the bar.
        std::vector<int> building;
        if (itemSink->BuildPopup(popups, n, commands, building) && m_fLevel >= 0 && levels->GetNumber(m_fLevel) != 0)
            bar.push_back({n, levels->GetTrimmedText(m_fName)});
    }
    // Shown after the walk, so that one build gives at most one message however many cycles it
    // meets.
    if (!itemSink->m_cycle.empty())
        MessageBoxText(itemSink->m_cycle);
    return true;
}

// ---- table 5 ----

void CMenuItemEvents::BindFields()
{
    CDbTable* t = m_table;
    if (!t)
        return;
    m_fId = t->GetFieldIndex("M_ID");
    m_fNpp = t->GetFieldIndex("M_NPP");
    m_fInc = t->GetFieldIndex("M_INC");
    m_fSid = t->GetFieldIndex("S_ID");
    m_fName = t->GetFieldIndex("S_NAME");
    m_fPart = t->GetFieldIndex("M_PART");
    m_fAllow = t->GetFieldIndex("S_ALLOW");
    m_fTabAllow = t->GetFieldIndex("TAB_ALLOW");
    m_fTxtAllow = t->GetFieldIndex("TXT_ALLOW");
    m_fGetAllow = t->GetFieldIndex("GET_ALLOW");
    m_fSafAllow = t->GetFieldIndex("SAF_ALLOW");
    m_fDisp = t->GetFieldIndex("S_BDISP");
    m_fPost = t->GetFieldIndex("S_BPOST");
    m_fNext = t->GetFieldIndex("S_BNEXT");
    m_fPrompt = t->GetFieldIndex("S_PROMPT");
    m_fBlkAllow = t->GetFieldIndex("BLK_ALLOW");
    m_fBallow = t->GetFieldIndex("S_BALLOW");
    m_fBdel = t->GetFieldIndex("S_BDEL");
    m_fRInc = t->GetFieldIndex("R_INC");
}

namespace {

bool Flag(const CDbTable& t, int field) { return field >= 0 && t.GetLogical(field); }

void CompileField(const CDbTable& t, int field, CEvalBlock& block)
{
    if (field < 0)
        return;
    const std::string text = t.GetTrimmedText(field);
    // A block that does not compile stays empty; the build goes on.
    if (!text.empty())
        (void)CompileExpr(text, block);
}

// Table 5 is sought and compared by this text, so popup 3 is looked for as "03".
std::string TwoDigits(int n)
{
    char key[8];
    std::snprintf(key, sizeof key, "%02d", n);
    return key;
}

} // namespace

// Walks the records of table 5 under key n and adds an item and a command record for each included
// one. A bad submenu stops the walk and returns false, which stops the parent popup too; the items
// read before it stay in the popup.
bool CMenuItemEvents::BuildPopup(CMenuPopups& popups, int n, CMenuCommands& commands, std::vector<int>& building)
{
    CDbTable* t = m_table;
    const int count = int(popups.size());
    if (!t || n < 1 || n > count)
        return false;
    // A popup shared by several parents is built once, so its commands are recorded once.
    if (popups[size_t(n - 1)])
        return true;
    const std::string key = TwoDigits(n);
    if (!t->Seek(key, false))
        return false;
    // The slot is sized beforehand and never moved during the recursion, so the reference stays
    // valid while submenus are built.
    popups[size_t(n - 1)] = std::make_unique<CMenuPopup>();
    CMenuPopup& popup = *popups[size_t(n - 1)];
    popup.m_number = n;

    building.push_back(n);
    bool ok = true;
    // The records of one popup must stand together in the current order, since the walk ends at
    // the first different M_ID.
    for (; !t->IsEof() && t->GetTrimmedText(m_fId) == key; t->Skip(1, false)) {
        if (!Holds(*t, m_fInc, m_fRInc))
            continue;
        const int s = m_fSid >= 0 ? t->GetInt(m_fSid) : 0;
        CHostMenuItem item;
        item.text = t->GetTrimmedText(m_fName);
        if (s >= kFirstMenuCommand) {
            item.id = s;
        } else {
            if (s < 1 || s > count) {
                ok = false;
                break;
            }
            // A popup that holds itself, directly or through the popups being built above it,
            // would be a cycle; it stops the popup as an out-of-range number does.
            if (std::find(building.begin(), building.end(), s) != building.end()) {
                if (m_cycle.empty()) {
                    static const std::string pattern = Utf8ToCp1251("Меню %s, пункт %s: меню %s входит само в себя.");
                    m_cycle = DbFormat(pattern, {key, t->GetTrimmedText(m_fNpp), TwoDigits(s)});
                }
                ok = false;
                break;
            }
            // The submenu is read through the same table and moves its position. The walk must
            // return to this record, because the fields below are still to be read from it.
            const uint32_t record = t->GetRecNo();
            const bool built = BuildPopup(popups, s, commands, building);
            t->GoTo(record, false);
            if (!built) {
                ok = false;
                break;
            }
            item.submenu = s;
        }
        item.separatorAfter = Flag(*t, m_fPart);

        // Submenu items get a command record as well, with the popup number as its id. It comes
        // after the records of the submenu's own items, which the recursion has already added.
        auto command = std::make_unique<CMenuCommand>();
        command->m_allow = Flag(*t, m_fAllow);
        command->m_tabAllow = Flag(*t, m_fTabAllow);
        command->m_txtAllow = Flag(*t, m_fTxtAllow);
        command->m_getAllow = Flag(*t, m_fGetAllow);
        command->m_safAllow = Flag(*t, m_fSafAllow);
        command->m_blkAllow = Flag(*t, m_fBlkAllow);
        CompileField(*t, m_fDisp, command->m_display);
        CompileField(*t, m_fPost, command->m_post);
        CompileField(*t, m_fNext, command->m_next);
        CompileField(*t, m_fBallow, command->m_allowBlock);
        CompileField(*t, m_fBdel, command->m_deleteBlock);
        command->m_prompt = m_fPrompt >= 0 ? t->GetTrimmedText(m_fPrompt) : std::string();
        command->m_id = s;
        item.prompt = command->m_prompt;
        popup.m_items.push_back(std::move(item));
        commands.push_back(std::move(command));
    }
    // Each break above leads here, so the chain is balanced on failure too.
    building.pop_back();
    return ok;
}

// ---- pure parts ----

CHostMenuBar MakeHostMenuBar(const CMenuPopups& popups, const CMenuBarEntries& bar, const CMenuCommands&)
{
    CHostMenuBar host;
    // Empty slots are carried over, so popup n is at index n - 1 for the host as well.
    host.popups.resize(popups.size());
    for (size_t i = 0; i < popups.size(); ++i)
        if (popups[i]) {
            host.popups[i].built = true;
            host.popups[i].items = popups[i]->m_items;
        }
    host.bar = bar;
    return host;
}

int FrameCommandFor(int id, int windowNumber)
{
    switch (id) {
    case 33010: return 57665;
    case 33017: return 59392;
    case 33023: return 59393;
    case 33024: return 32899;
    case 33025: return 32990;
    case 33026: return 32991;
    case 33038: return 32799;
    case 33041: return 57606;
    // This id and the next stand for a frame command in window 18 only; elsewhere they give 0.
    case 33039: return windowNumber == 18 ? 57607 : 0;
    case 33040: return windowNumber == 18 ? 57609 : 0;
    default: return 0;
    }
}

std::string RelabelMenuItem(const std::string& label, const std::string& text)
{
    // Whichever marker comes first decides, and all after it is replaced. "Open\tF3" with the text
    // "F5" becomes "Open\t{F5}", and relabelling that result finds the same tab again.
    const size_t at = label.find_first_of("\t{");
    if (at == std::string::npos)
        return label;
    std::string out = label.substr(0, at);
    out += label[at] == '\t' ? "\t{" : "{";
    if (!text.empty())
        out += text;
    out += '}';
    return out;
}

// Two groups of tests follow, each of which can only take the permission away. A window 4 of type
// 2 that is being edited needs both m_getAllow and m_tabAllow; if it is read-only, m_safAllow
// replaces m_getAllow. Window 1 is exempt from m_tabAllow.
bool MenuItemAllowed(const CMenuCommand& command, const CMenuWindowKind& window, bool enabled)
{
    if (window.number == 1)
        enabled = enabled && command.m_allow;
    else if (window.readOnly)
        enabled = enabled && command.m_safAllow;
    else if (window.editing)
        enabled = enabled && command.m_getAllow;
    if (window.number != 1 && (window.type == 2 || window.type == 3))
        enabled = enabled && command.m_tabAllow;
    else if (window.type == 1)
        enabled = enabled && command.m_txtAllow;
    else if (window.type == 5)
        enabled = enabled && command.m_blkAllow;
    return enabled;
}
