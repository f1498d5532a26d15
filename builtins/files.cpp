// Whole-file built-ins, the file dialog, the shell start, the prompt line and the Esc test.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/fileops.h"
#include "builtins/handlers.h"
#include "builtins/library.h"
#include "builtins/shellargs.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "host/launcher.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

using namespace args;

constexpr int kDeleteTries = 5;

// The native path of a text argument; false when there is none or it cannot be mapped.
bool PathArg(const CEvalArgs& a, int i, std::string& native)
{
    return IsString(a, i) && NativePath(std::string(a[i].TextView()), native);
}

bool Exists(const std::string& native) { return !native.empty() && FileExists(native, false); }

int FileTest(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return kErrBadArguments;
    std::string native;
    result = CValue::FromLogical(PathArg(a, 0, native) && Exists(native));
    return 0;
}

int FErase(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return kErrBadArguments;
    std::string native;
    CValue none;
    const bool mapped = PathArg(a, 0, native);
    result = CValue::FromLogical(
        mapped && (!Exists(native) || FileOp(EFileOp::Delete, native, Text(a, 0), kDeleteTries, none)));
    return 0;
}

int FCreate(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return kErrBadArguments;
    std::string native;
    CValue none;
    if (!PathArg(a, 0, native)) {
        result = CValue::FromLogical(false);
        return 0;
    }
    const bool create = !Exists(native) || Logical(a, 1, false);
    result = CValue::FromLogical(!create || FileOp(EFileOp::Create, native, Text(a, 0), 1, none));
    return 0;
}

int FWrite(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0) || !IsString(a, 1))
        return kErrBadArguments;
    std::string native;
    result = CValue::FromLogical(false);
    if (!PathArg(a, 0, native))
        return 0;
    const std::string name = Text(a, 0);
    if (Exists(native) && Logical(a, 2, true)
        && !AskYesNo(FillMessage(LoadString(kMsgFileExists), {name}), kMsgFileExists, false))
        return 0;
    CValue text(a[1]);
    result = CValue::FromLogical(FileOp(EFileOp::Write, native, name, 1, text));
    return 0;
}

int FRead(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsString(a, 0))
        return kErrBadArguments;
    std::string native;
    const std::string name = Text(a, 0);
    result.SetText("");
    if (!PathArg(a, 0, native) || !Exists(native)) {
        MessageBoxInfo(FillMessage(LoadString(kMsgFileNotFound), {name}), kMsgFileNotFound);
        return 0;
    }
    FileOp(EFileOp::Read, native, name, 1, result);
    return 0;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        c = char(LowerCp1251(static_cast<unsigned char>(c)));
    return s;
}

int InputFName(CEval&, CEvalArgs& a, CValue& result)
{
    if (!Has(a, 0) || !a[0].IsRef())
        return kErrBadArguments;
    const std::string ext = IsString(a, 1) ? Text(a, 1) : std::string("DBF");
    const std::string lower = LowerAscii(ext);
    const std::string filter = Utf8ToCp1251("Файлы ") + "(*." + lower + ") |*." + lower + "|";
    std::string folder;
    const bool hasFolder = PathArg(a, 2, folder);
    const std::string chosen = AskFileName(ext, filter, nullptr, false, hasFolder ? folder.c_str() : nullptr);
    if (!chosen.empty())
        a[0].SetText(Utf8ToCp1251(chosen));
    result = CValue::FromLogical(!chosen.empty());
    return 0;
}

bool IsUrl(const std::string& text)
{
    return text.find("://") != std::string::npos || LowerAscii(text.substr(0, 7)) == "mailto:";
}

std::vector<std::string> ToNative(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& t : texts)
        out.push_back(Cp1251ToUtf8(t));
    return out;
}

// What the shell start does with the file: a program is run with the parameters as its argument
// vector, a document or folder goes to the desktop; nothing passes through a command interpreter.
bool StartShell(CHostLauncher& launcher, const std::string* file, const std::string& parameters,
                const std::string& verb)
{
    const std::vector<std::string> arguments = ToNative(SplitShellArguments(parameters));
    if (!file)
        return launcher.Run(kDefaultTerminal, arguments);
    if (IsUrl(*file))
        return launcher.OpenDocument(Cp1251ToUtf8(*file));
    std::string native;
    const bool mapped = NativePath(*file, native);
    if (verb == "print")
        return mapped && launcher.PrintDocument(native);
    struct stat st {};
    if (mapped && ::stat(native.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0)
            return launcher.Run(native, arguments);
        return launcher.OpenDocument(native);
    }
    // A bare name that is no file here is a program on the search path.
    if (file->find_first_of("\\/:") == std::string::npos)
        return launcher.Run(Cp1251ToUtf8(*file), arguments);
    return false;
}

int Shell(CEval&, CEvalArgs& a, CValue& result)
{
    const bool hasFile = IsString(a, 0);
    const std::string file = hasFile ? Text(a, 0) : std::string(kDefaultTerminal);
    const std::string parameters = Text(a, 1);
    const std::string verb = LowerAscii(IsString(a, 2) ? Text(a, 2) : std::string("open"));
    CHostLauncher* launcher = ScriptServices().launcher;
    const bool started = launcher && StartShell(*launcher, hasFile ? &file : nullptr, parameters, verb);
    if (!started)
        MessageBoxText(Utf8ToCp1251("Ошибка выполнения\n") + file + " " + parameters);
    result = CValue::FromLogical(started);
    return 0;
}

int SetPrompt(CEval&, CEvalArgs& a, CValue& result)
{
    CScriptFrame* frame = ScriptServices().frame;
    if (frame)
        frame->SetPrompt(Text(a, 0));
    result = CValue::FromLogical(frame != nullptr);
    return 0;
}

int TestBreak(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromLogical(PollKey(kKeyEsc));
    return 0;
}

} // namespace

void RegisterFileFunctions(CEval& eval)
{
    eval.AddFunction("FILE", FileTest);
    eval.AddFunction("FERASE", FErase);
    eval.AddFunction("FCREATE", FCreate);
    eval.AddFunction("FTEST", FileTest);
    eval.AddFunction("INPUTFNAME", InputFName);
    eval.AddFunction("FWRITE", FWrite);
    eval.AddFunction("FREAD", FRead);
    RegisterStreamFunctions(eval);
    eval.AddFunction("SHELL", Shell);
    eval.AddFunction("SETPROMPT", SetPrompt);
    eval.AddFunction("TESTBREAK", TestBreak);
}
