#include "shell/firms.h"

#include <sys/stat.h>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/utils.h"
#include "shell/mainapp.h"
#include "core/dbuse.h"
#include "core/msg.h"
#include "xbase/codepage.h"

namespace {

constexpr int kFirms = 9;

bool IsFolder(const std::string& scriptPath)
{
    struct stat st;
    return ::stat(DbMapPath(scriptPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TrimmedRight(std::string_view text)
{
    const size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

} // namespace

std::string DefaultFirmFolder() { return "WORK"; }

std::string ResolveFirmFolder(const std::string& stored)
{
    const bool fromRoot = !stored.empty() && (stored[0] == '\\' || stored[0] == '/');
    const bool drive = stored.size() >= 2 && stored[1] == ':';
    if (fromRoot || drive)
        return stored;
    return std::string(GetVariable(SysVars().Sys_Dir).TextView()) + stored;
}

CFirmEvents* GetFirmEvents()
{
    CDbTable* table = GetTableByNumber(kFirms);
    return table ? dynamic_cast<CFirmEvents*>(table->Events()) : nullptr;
}

void CFirmEvents::BindFields()
{
    CDbTable* t = Table();
    m_path = t->GetFieldIndex("F_PATH");
    m_name = t->GetFieldIndex("F_NAME");
    m_boss = t->GetFieldIndex("F_BOSS");
    m_tel = t->GetFieldIndex("F_TEL");
    m_fax = t->GetFieldIndex("F_FAX");
    m_address = t->GetFieldIndex("F_ADDRESS");
    m_two = t->GetFieldIndex("F_TWO");
    m_work = t->GetFieldIndex("F_WORK");
}

bool CFirmEvents::OpenFirm()
{
    CDbTable* t = Table();
    CEval* eval = GetEval();
    if (!t || !eval)
        return false;
    const bool wasOpen = t->IsTableOpen();
    CDbUseSet use(kFirms, 1);
    if (!use.Open())
        return false;
    if (!wasOpen)
        t->GoTop(false);
    if (t->IsEof())
        return false;

    std::string data = t->GetTrimmedText(m_path);
    std::string work = t->GetTrimmedText(m_work);
    if (data.empty()) {
        data = DefaultFirmFolder();
        t->PutText(m_path, data);
        t->PutText(m_work, data);
        t->Flush();
        work = data;
    }
    data = ResolveFirmFolder(data) + '\\';
    work = work.empty() ? data : ResolveFirmFolder(work) + '\\';
    for (const std::string* folder : {&data, &work})
        if (!DbDriveMapped(*folder)) {
            // Each workstation maps the letter to a folder of its own; without a map the folder would
            // be made under the working folder of the process.
            static const std::string text = Utf8ToCp1251("Диск %s: не назначен (раздел Drives)");
            MessageBoxText(DbFormat(text, {folder->substr(0, 1)}));
            return false;
        }
    MakeFolders(DbMapPath(data));
    MakeFolders(DbMapPath(work));
    if (!IsFolder(data) || !IsFolder(work))
        return false;

    const CSysVarHandles& v = SysVars();
    GetVariable(v.Net_Dir).SetText(data);
    GetVariable(v.Work_Dir).SetText(work);
    const std::string two = t->GetTrimmedText(m_two);
    if (!two.empty()) {
        GetVariable(v.IsTwo).SetLogical(true);
        GetVariable(v.Two_Dir).SetText(ResolveFirmFolder(two) + '\\');
    } else {
        GetVariable(v.IsTwo).SetLogical(false);
    }
    GetVariable(v.Firm) = t->GetFieldValue(m_name);

    CValue& firm = GetVariable(v.A_Firm);
    firm.Clear();
    t->RecordToArray(firm, 0, false, 0);
    for (int i = 0; i < firm.Count(); ++i) {
        CValue& element = firm.At(i);
        element.SetText(TrimmedRight(element.ToText()));
    }
    if (CMainApp* app = GetApp())
        app->OnFirmOpened();
    m_lastRecord = t->GetRecNo();
    return true;
}
