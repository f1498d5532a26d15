// Saved variables (tables 12 and 14) and reopening the working firm.
#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/utils.h"
#include "shell/firms.h"
#include "shell/mainapp.h"
#include "core/dbuse.h"

namespace {

constexpr int kProgramVariables = 12;
constexpr int kFirmVariables = 14;

std::string Trimmed(std::string_view text)
{
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end + 1 - begin));
}

// A text as a string literal of the language; a text holding both kinds of quote is joined from
// pieces, the single quotes standing alone between double ones.
std::string QuotedText(std::string_view text)
{
    if (text.find('\'') == std::string_view::npos)
        return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos)
        return "\"" + std::string(text) + "\"";
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t quote = text.find('\'', start);
        const std::string_view piece = text.substr(start, quote == std::string_view::npos ? quote : quote - start);
        if (!out.empty())
            out += '+';
        out += "'" + std::string(piece) + "'";
        if (quote == std::string_view::npos)
            break;
        out += "+\"'\"";
        start = quote + 1;
    }
    return out;
}

} // namespace

std::string SavedValueText(const CValue& value)
{
    const CValue& v = value.Deref();
    switch (v.Type()) {
    case ValueTag::Text:
    case ValueTag::Memo: return QuotedText(v.TextView());
    case ValueTag::Logical: return v.ToLogical() ? ".T." : ".F.";
    case ValueTag::Date: {
        if (v.IsEmpty())
            return "CTOD('')";
        const CDate d = v.ToDate();
        return "CTOD('" + ZeroPadNumber(unsigned(d.day), 2) + "." + ZeroPadNumber(unsigned(d.month), 2) + "."
               + ZeroPadNumber(unsigned(d.year), 4) + "')";
    }
    default: return Trimmed(v.FormatAsText());
    }
}

bool CMainApp::LoadVariables(bool program)
{
    CEval* eval = GetEval();
    const int number = program ? kProgramVariables : kFirmVariables;
    CDbUseSet use(number, 1);
    if (!eval || !use.Open(false, !program))
        return false;
    CDbTable* t = use.At(0).Table();
    const int nameField = t->GetFieldIndex("VAR_NAME");
    const int valueField = t->GetFieldIndex("VAR_VALUE");
    for (t->GoTop(false); !t->IsEof(); t->Skip(1, false)) {
        const std::string name = Trimmed(t->GetText(nameField));
        if (name.empty())
            continue;
        const std::string text = Trimmed(t->GetText(valueField));
        CValue value;
        if (!eval->EvalText(text, &value) && (text.empty() || text[0] != '*')) {
            // Marked as a comment, the row loads without an error from now on until it is mended.
            t->PutText(valueField, "*" + text);
            t->Flush();
        }
        eval->AddVariable(name, value);
    }
    return true;
}

bool CMainApp::SaveVariables()
{
    CEval* eval = GetEval();
    CDbUseSet use(kProgramVariables, 1);
    if (!eval || !use.Open())
        return false;
    CDbTable* t = use.At(0).Table();
    const int nameField = t->GetFieldIndex("VAR_NAME");
    const int valueField = t->GetFieldIndex("VAR_VALUE");
    const int writeField = t->GetFieldIndex("V_WRITE");
    for (t->GoTop(false); !t->IsEof(); t->Skip(1, false)) {
        if (!t->GetLogical(writeField))
            continue;
        const std::string name = Trimmed(t->GetText(nameField));
        const CEvalName* entry = name.empty() ? nullptr : eval->FindName(name);
        if (!entry || entry->kind != kNameVariable)
            continue;
        const std::string text = SavedValueText(entry->value);
        // A cut expression would load as something else, or not at all: the old row stays.
        if (int(text.size()) > t->GetFieldWidth(valueField))
            continue;
        t->PutText(valueField, text);
        t->Flush();
    }
    return true;
}

bool CMainApp::ReopenFirm(bool noLogin)
{
    if (!ReleaseUser())
        return false;
    CFirmEvents* firms = GetFirmEvents();
    if (!firms || !firms->OpenFirm())
        return false;
    LoadVariables(false);
    return noLogin || LoginUser();
}
