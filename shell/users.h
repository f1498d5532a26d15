#pragma once
// The users (table 8) and their rights: the login, passwords, and the access level of the logged-in
// user for a window. Each user has a bit set of rights with a pair of bits per window class.
//
// Passwords are kept only as salted slow hashes (libsodium's crypto_pwhash_str) and are verified,
// never read back; "$none$" is the explicit mark of a user without a password, and a blank UPASS
// lets nobody in. The administrator is exactly the user "00".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbevents.h"
#include "core/value.h"

enum EAccessLevel { kAccessNone = 1, kAccessView = 2, kAccessFull = 3 };

// The class of a window (its W_SAF number, or its own number when that is 0); false when there is
// no such window. The window objects install it; none installed: no window exists.
using CWindowClassLookup = std::function<bool(int window, int& windowClass)>;
void SetWindowClassLookup(CWindowClassLookup lookup);

// The stored mark of "no password".
inline constexpr const char* kNoPasswordMark = "$none$";
// The cost of new hashes: libsodium's interactive limits unless set (tests lower them).
void SetPasswordHashCost(unsigned long long opsLimit, size_t memLimit);
// The stored form of a password: a hash, or the no-password mark for an empty one. Empty when
// hashing failed.
std::string HashPassword(const std::string& password);
// Whether a typed text opens a stored form: the mark takes only the empty text, a blank or unknown
// form takes nothing.
bool VerifyPassword(const std::string& stored, const std::string& typed);

// What the script function that once returned the current user's password gives now: NIL, which
// no typed text equals. The password is not kept anywhere it could be read from.
CValue UserPasswordForScript();

class CUserEvents : public CDbEvents {
public:
    static constexpr int kTable = 8;
    static constexpr int kRightsBits = 400;
    static constexpr int kPasswordLength = 10;

    explicit CUserEvents(CDbTable* table = nullptr) : CDbEvents(table) {}

    void BindFields() override;
    bool GetRawFields(std::vector<std::string>& names) override;

    // The logged-in user changes his own password (record false; only without a text), or the
    // administrator sets the password of the table's current record (record true; no text: none;
    // a script's SET gives one). False when nothing was written: a wrong old password (775), a
    // cancelled question, a user who may not set it, a failed write.
    virtual bool SetPassword(bool record, const std::string* text);
    // The administrator (or the user on his own row) sets the current record's password, asked
    // twice as a new one. False when cancelled or refused.
    virtual bool AskRecordPassword();
    // Whether a password is set: in UPASS of the current record, or for the logged-in user.
    virtual bool HasPassword(bool fromRecord) const;
    // Asks "Пароль" ("Новый Пароль" for a new one, the suffix appended) through the value-input
    // dialog with hidden characters. The typed text goes only to `use`, which checks or hashes it,
    // and is wiped then. False when cancelled.
    virtual bool AskPassword(bool newPassword, const std::function<void(std::string_view)>& use,
                             const char* suffix = nullptr);
    // Asks the password; true when the typed text matches the stored form. A cancel is no match.
    virtual bool CheckPassword(const std::string& stored);
    // A new password typed twice ("Новый Пароль", "Повторите Пароль"); texts that differ are
    // asked again after a message, so that one typo cannot lock anybody out. `stored` gets the
    // stored form (hash, or the no-password mark for an empty one): the typed texts never leave
    // the questions. False when either question is cancelled or hashing failed.
    virtual bool AskNewPassword(std::string& stored);
    virtual bool Release();
    // Chooses a user in window 14 and makes him the logged-in user; false ends the program (the
    // callers' rule). No window 14, no login.
    virtual bool Login(int callingWindow);
    // Whether the login is waiting for a user to be chosen in window 14.
    bool Choosing() const { return m_choosing; }
    // 1 no access, 2 view only, 3 full.
    virtual int AccessLevel(int window, bool message, bool cached);

    // Full rights for the current record's user, written into U_FRW and returned.
    void DefaultRights(CValue& result);
    // The rights of a new user: only his own bit e, so that a class granted later is that class only.
    void NewUserRights(CValue& result);
    // The level text ("1", "2", "3") stored for the current record's user and window class of
    // `window`; only the administrator may, and never on his own row (778). False when refused.
    bool SetLevel(int window, const std::string& level);

    static bool IsAdministrator(const std::string& code) { return code == "00"; }
    static int UserNumber(const std::string& code); // its leading digits; 0 without any

    int m_code = -1, m_name = -1, m_pass = -1, m_nver = -1, m_lver = -1, m_rights = -1, m_inuse = -1;

private:
    bool ReadRights(CValue& rights); // U_FRW of the current record; false when blank
    bool StorePassword(const std::string& stored, bool record);
    bool CurrentUserIsAdministrator() const;

    bool m_choosing = false;
    std::string m_cachedPassword; // the stored form of the logged-in user
    CValue m_cachedRights;
};

// The sink of table 8; none before the table list is loaded.
CUserEvents* GetUserEvents();
// Whether a user is logged in (User_Code not empty).
bool UserLoggedIn();
