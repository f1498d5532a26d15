#include "shell/users.h"

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/dialogs.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/ui.h"
#include "shell/mainapp.h"
#include "shell/winservices.h"
#include "xbase/codepage.h"

namespace {

constexpr int kWrongPassword = 775; // "Неправильный пароль!"
constexpr int kNoAccess = 777;
constexpr int kMustBeFull = 778;  // "Должен быть полный доступ!"
constexpr int kFirstStart = 1000; // installation state of the first start
constexpr int kUsersWindow = 14;

CWindowClassLookup g_windowClass;
unsigned long long g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string UserCode() { return GetEval() ? std::string(GetVariable(SysVars().User_Code).TextView()) : std::string(); }

// The code window 14's W_BRESET put into Last_S, trimmed; empty when nobody was picked.
std::string PickedCode(const CValue& lastS)
{
    if (!lastS.IsString())
        return {};
    std::string code(lastS.TextView());
    code.erase(0, code.find_first_not_of(' '));
    code.erase(code.find_last_not_of(' ') + 1);
    return code;
}

bool MultiUser() { return GetApp() && GetApp()->m_multiUser; }

// A typed password as it is kept: trailing blanks of the fixed-width input dropped, at most ten
// characters, as the input field holds no more.
std::string_view NormalisePassword(std::string_view text)
{
    if (text.size() > size_t(CUserEvents::kPasswordLength))
        text = text.substr(0, size_t(CUserEvents::kPasswordLength));
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool IsHash(const std::string& stored) { return stored.rfind("$argon2", 0) == 0; }

// The window classes' bits of user e: enabled, view, change.
int ViewBit(int e, int d) { return e + 2 * d + 99; }
int FullBit(int e, int d) { return e + 2 * d + 100; }

int LevelFromRights(const CValue& rights, int e, int d)
{
    if (!rights.TestBit(e) || !rights.TestBit(ViewBit(e, d)))
        return kAccessNone;
    return rights.TestBit(FullBit(e, d)) ? kAccessFull : kAccessView;
}

} // namespace

void SetWindowClassLookup(CWindowClassLookup lookup) { g_windowClass = std::move(lookup); }

void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit)
{
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

namespace {

std::string HashText(std::string_view password)
{
    if (password.empty())
        return kNoPasswordMark;
    if (!SodiumReady())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), g_opsLimit, g_memLimit) != 0)
        return {};
    return out;
}

bool VerifyText(const std::string& stored, std::string_view typed)
{
    if (stored == kNoPasswordMark)
        return typed.empty();
    if (!IsHash(stored) || !SodiumReady())
        return false;
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

} // namespace

std::string HashPassword(const std::string& password) { return HashText(password); }

bool VerifyPassword(const std::string& stored, const std::string& typed) { return VerifyText(stored, typed); }

CValue UserPasswordForScript() { return CValue(); }

bool UserLoggedIn() { return !UserCode().empty(); }

CUserEvents* GetUserEvents()
{
    CDbTable* t = GetTableByNumber(CUserEvents::kTable);
    return t ? dynamic_cast<CUserEvents*>(t->Events()) : nullptr;
}

// ---- the sink ----

void CUserEvents::BindFields()
{
    CDbTable* t = m_table;
    if (!t)
        return;
    m_code = t->GetFieldIndex("R_CODE");
    m_name = t->GetFieldIndex("UNAME");
    m_pass = t->GetFieldIndex("UPASS");
    m_nver = t->GetFieldIndex("N_VER");
    m_lver = t->GetFieldIndex("L_VER");
    m_rights = t->GetFieldIndex("U_FRW");
    m_inuse = t->GetFieldIndex("INUSE");
    for (int index : {m_pass, m_rights})
        if (index >= 0)
            t->Fields()[size_t(index)].raw = true;
}

bool CUserEvents::GetRawFields(std::vector<std::string>& names)
{
    names = {"UPASS", "U_FRW"};
    return true;
}

int CUserEvents::UserNumber(const std::string& code)
{
    int n = 0;
    for (char c : code) {
        if (c < '0' || c > '9' || n > 100000)
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool CUserEvents::CurrentUserIsAdministrator() const { return IsAdministrator(UserCode()); }

bool CUserEvents::HasPassword(bool fromRecord) const
{
    const std::string stored = fromRecord && m_table ? m_table->GetTrimmedText(m_pass) : m_cachedPassword;
    return !stored.empty() && stored != kNoPasswordMark;
}

namespace {

// A hidden question whose typed text (normalised) only `use` sees.
bool AskHidden(const std::string& prompt, const std::function<void(std::string_view)>& use)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    CHostInputRequest request;
    request.prompt = prompt;
    request.kind = 'C';
    request.width = CUserEvents::kPasswordLength;
    request.password = true;
    SetSkipNextActivation(true);
    return ui->InputSecret(request, [&use](std::string_view typed) { use(NormalisePassword(typed)); });
}

} // namespace

bool CUserEvents::AskPassword(bool newPassword, const std::function<void(std::string_view)>& use, const char* suffix)
{
    std::string prompt = Utf8ToCp1251(newPassword ? "Новый Пароль" : "Пароль");
    if (suffix)
        prompt += suffix;
    return AskHidden(prompt, use);
}

bool CUserEvents::CheckPassword(const std::string& stored)
{
    bool match = false;
    AskPassword(false, [&](std::string_view typed) { match = VerifyText(stored, typed); });
    return match;
}

bool CUserEvents::AskNewPassword(std::string& stored)
{
    static const std::string repeat = Utf8ToCp1251("Повторите Пароль");
    static const std::string differ = Utf8ToCp1251("Пароли не совпадают. Введите пароль ещё раз.");
    // The first text is hashed at once; the repeat is checked against that hash, so that the two
    // texts are never held at the same time.
    for (;;) {
        stored.clear();
        if (!AskPassword(true, [&](std::string_view typed) { stored = HashText(typed); }) || stored.empty()) {
            stored.clear();
            return false;
        }
        bool same = false;
        if (!AskHidden(repeat, [&](std::string_view typed) { same = VerifyText(stored, typed); })) {
            stored.clear();
            return false;
        }
        if (same)
            return true;
        MessageBoxText(differ);
    }
}

bool CUserEvents::StorePassword(const std::string& stored, bool record)
{
    if (stored.empty())
        return false; // hashing failed: the old password stays
    if (record) {
        m_table->PutText(m_pass, stored);
        if (!m_table->Flush())
            return false;
        if (m_table->GetTrimmedText(m_code) == UserCode())
            m_cachedPassword = stored;
        return true;
    }
    CDbUseSet use(kTable, 1);
    if (!use.Open())
        return false;
    const std::string code = UserCode();
    if (code.empty() || !m_table->Seek(code, false) || m_table->GetTrimmedText(m_code) != code)
        return false;
    m_table->PutText(m_pass, stored);
    if (!m_table->Flush())
        return false;
    m_cachedPassword = stored;
    return true;
}

namespace {

// Only the administrator sets another user's password; anyone his own.
bool MaySetRecordPassword(const CDbTable& table, int codeField, bool administrator)
{
    const std::string code = UserCode();
    return administrator || (!code.empty() && table.GetTrimmedText(codeField) == code);
}

} // namespace

bool CUserEvents::SetPassword(bool record, const std::string* text)
{
    if (!m_table)
        return false;
    if (record) {
        if (!MaySetRecordPassword(*m_table, m_code, CurrentUserIsAdministrator()))
            return false;
        return StorePassword(HashText(NormalisePassword(text ? std::string_view(*text) : std::string_view())), true);
    }
    if (text || !UserLoggedIn())
        return false; // one's own password only through the questions
    if (HasPassword(false) && !CheckPassword(m_cachedPassword)) {
        MessageBoxText({}, kWrongPassword);
        return false;
    }
    std::string stored;
    if (!AskNewPassword(stored))
        return false; // cancelled: the old password stays
    return StorePassword(stored, false);
}

bool CUserEvents::AskRecordPassword()
{
    if (!m_table || !MaySetRecordPassword(*m_table, m_code, CurrentUserIsAdministrator()))
        return false;
    std::string stored;
    return AskNewPassword(stored) && StorePassword(stored, true);
}

bool CUserEvents::ReadRights(CValue& rights)
{
    rights = CValue::FromBitSet(kRightsBits);
    if (m_rights < 0 || m_table->GetTrimmedText(m_rights).empty())
        return false;
    m_table->GetValue(m_rights, rights);
    return true;
}

void CUserEvents::DefaultRights(CValue& result)
{
    result = CValue::FromBitSet(kRightsBits);
    const int e = UserNumber(m_table ? m_table->GetTrimmedText(m_code) : std::string());
    result.SetBit(e);
    for (int d = 1; d <= 99; ++d) {
        result.SetBit(ViewBit(e, d));
        result.SetBit(FullBit(e, d));
    }
    if (m_table && m_rights >= 0)
        m_table->PutValue(m_rights, result);
}

void CUserEvents::NewUserRights(CValue& result)
{
    result = CValue::FromBitSet(kRightsBits);
    result.SetBit(UserNumber(m_table ? m_table->GetTrimmedText(m_code) : std::string()));
    if (m_table && m_rights >= 0)
        m_table->PutValue(m_rights, result);
}

bool CUserEvents::SetLevel(int window, const std::string& level)
{
    if (!m_table || !CurrentUserIsAdministrator())
        return false;
    const std::string code = m_table->GetTrimmedText(m_code);
    if (IsAdministrator(code)) {
        MessageBoxText({}, kMustBeFull);
        return false;
    }
    if (level.empty())
        return true;
    int d = 0;
    if (!g_windowClass || !g_windowClass(window, d))
        return false;
    const int e = UserNumber(code);
    if (e < 1)
        return false;
    CValue rights;
    ReadRights(rights);
    if (!rights.TestBit(e))
        DefaultRights(rights);
    const bool view = level[0] != '1', full = level[0] == '3';
    rights.PutBit(ViewBit(e, d), &view);
    rights.PutBit(FullBit(e, d), &full);
    m_table->PutValue(m_rights, rights);
    return true;
}

int CUserEvents::AccessLevel(int window, bool message, bool cached)
{
    int level = kAccessNone;
    int d = 0;
    const std::string code = cached ? UserCode() : (m_table ? m_table->GetTrimmedText(m_code) : std::string());
    if (cached && code.empty()) {
        // Before the login only the main windows and what the login itself needs may open.
        const bool firstStart = GetApp() && GetApp()->m_setupState == kFirstStart;
        if (window == 0 || window == 1 || window == 14 || window == 19 || (window == 9 && firstStart))
            level = kAccessFull;
    } else if (g_windowClass && g_windowClass(window, d)) {
        if (IsAdministrator(code) || window == 0 || window == 1) {
            level = kAccessFull;
        } else if (const int e = UserNumber(code); e >= 1) {
            CValue rights;
            if (cached)
                rights = m_cachedRights;
            else if (!ReadRights(rights)) {
                // An empty U_FRW of an existing record keeps its old meaning: everything.
                level = kAccessFull;
            }
            if (level != kAccessFull)
                level = LevelFromRights(rights, e, d);
        }
    }
    // Switching user is for everybody: the login's own choice of a user is always shown.
    if (cached && m_choosing && window == kUsersWindow && level == kAccessNone)
        level = kAccessView;
    if (message && level == kAccessNone)
        MessageBoxText({}, kNoAccess);
    return level;
}

bool CUserEvents::Release()
{
    const std::string code = UserCode();
    if (!MultiUser() || code.empty())
        return true;
    CDbUseSet use(kTable, 1);
    if (!use.Open() || !m_table)
        return false;
    if (m_table->Seek(code, false) && m_table->GetTrimmedText(m_code) == code) {
        CValue off = CValue::FromLogical(false);
        m_table->PutValue(m_inuse, off);
        if (!m_table->Flush())
            return false;
    }
    GetVariable(SysVars().User_Code).SetText("");
    return true;
}

bool CUserEvents::Login(int callingWindow)
{
    if (!m_table || !GetEval())
        return false;
    CDbUseSet use(kTable, 1);
    if (!use.Open())
        return false;
    CValue& userCode = GetVariable(SysVars().User_Code);
    const std::string previous = UserCode();
    // The administrator switching user sees the users under the window he came from, which the
    // window's scripts read as its cargo; everybody else picks himself.
    const bool switching = callingWindow != 0 && IsAdministrator(previous);
    CWindowServices* windows = WindowServices();
    if (!windows || !windows->SetCargo(kUsersWindow, CValue::FromInt(switching ? callingWindow : 0)))
        return false;
    CValue& lastS = GetVariable(SysVars().Last_S);
    struct CChoosing {
        bool& flag;
        ~CChoosing() { flag = false; }
    } choosing{m_choosing = true};
    if (switching) {
        lastS = CValue();
        CMainApp* app = GetApp();
        windows->OpenWindow(kUsersWindow, app ? app->GetWindow(callingWindow) : nullptr, /*modal=*/true);
        if (PickedCode(lastS).empty())
            return true;
    } else if (!windows->SelectInWindow(kUsersWindow, nullptr, /*autoPick=*/false) || PickedCode(lastS).empty()) {
        // Anyone cancelling with a user still logged in keeps that user; at the start it ends.
        return !previous.empty() && UserCode() == previous;
    }
    const std::string chosen = PickedCode(lastS);
    m_choosing = false;
    if (!Release())
        return false;
    if (!m_table->Seek(chosen, false) || m_table->GetTrimmedText(m_code) != chosen)
        return false;
    const std::string stored = m_table->GetTrimmedText(m_pass);
    if (stored.empty())
        return false; // no stored form at all lets nobody in
    if (stored == kNoPasswordMark) {
        if (IsAdministrator(chosen)) {
            // A fresh installation: the administrator sets his password before anything else.
            std::string hash;
            if (!AskNewPassword(hash) || hash == kNoPasswordMark)
                return false;
            m_table->PutText(m_pass, hash);
            if (!m_table->Flush())
                return false;
            m_cachedPassword = hash;
        } else {
            m_cachedPassword = stored;
        }
    } else {
        if (!CheckPassword(stored))
            return false;
        m_cachedPassword = stored;
    }
    if (!ReadRights(m_cachedRights))
        DefaultRights(m_cachedRights);
    userCode.SetText(chosen);
    GetVariable(SysVars().User_Name).SetText(m_table->GetTrimmedText(m_name));
    if (MultiUser()) {
        CValue on = CValue::FromLogical(true);
        m_table->PutValue(m_inuse, on);
    }
    use.Close();
    if (GetApp())
        GetApp()->OnLogin();
    return true;
}
