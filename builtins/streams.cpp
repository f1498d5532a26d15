// Line streams numbered for the scripts. The interpreter owns the open streams (and closes them at
// exit); this file keeps, per stream, whether it is a text stream (opened without "b"), which
// writes every line feed as CR LF, the text's own as well as the line end, and reads lines
// without the CR, as the files exchanged with other programs expect.
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/fileops.h"
#include "builtins/handlers.h"
#include "builtins/library.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "host/rawport.h"
#include "res/ids.h"
#include "res/strings.h"
#include "shell/mainapp.h"
#include "xbase/codepage.h"

namespace {

using namespace args;

struct CStreamInfo {
    bool text = true;
    bool port = false;
};

// Keyed by the stream: an entry is replaced when a later stream gets the same address.
std::map<std::FILE*, CStreamInfo>& StreamInfo()
{
    static std::map<std::FILE*, CStreamInfo> info;
    return info;
}

// Who holds the raw port: one job at a time, so that an LPT1 stream and a script's document never
// end or interleave with each other.
enum class EPortHolder { None, Stream, Script };
EPortHolder g_portHolder = EPortHolder::None;

// The application's printer: a name kept by the application (empty: the desktop's default).
std::string& PrinterName()
{
    static std::string withoutApp;
    CMainApp* app = GetApp();
    return app ? app->m_printer : withoutApp;
}

std::string CurrentPrinter(CHostRawPort& port)
{
    const std::string& name = PrinterName();
    return name.empty() ? port.DefaultPrinter() : name;
}

// The script's document: ended and handed to the printer, or dropped after a failed write.
void EndScriptDocument(bool drop)
{
    CHostRawPort* port = ScriptServices().rawPort;
    if (g_portHolder != EPortHolder::Script)
        return;
    g_portHolder = EPortHolder::None;
    if (!port)
        return;
    if (drop)
        port->Abort();
    else
        port->Close();
}

CHostRawPort* ScriptPort()
{
    CHostRawPort* port = ScriptServices().rawPort;
    return g_portHolder == EPortHolder::Script && port && port->IsOpen() ? port : nullptr;
}

int OpenPortBuiltin(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    CHostRawPort* port = ScriptServices().rawPort;
    if (!port || g_portHolder == EPortHolder::Stream)
        return 0;
    EndScriptDocument(false);
    const std::string document = IsString(a, 0) ? Text(a, 0) : std::string("Korvinex");
    if (!port->Open(CurrentPrinter(*port), document))
        return 0;
    g_portHolder = EPortHolder::Script;
    eval.Files().closePort = [] { EndScriptDocument(false); };
    result = CValue::FromLogical(true);
    return 0;
}

int WritePort(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    CHostRawPort* port = ScriptPort();
    if (!port || !IsString(a, 0))
        return 0;
    const bool lineEnd = Logical(a, 1, true);
    if (!port->Write(a[0].TextView()) || (lineEnd && !port->Write("\r\n"))) {
        EndScriptDocument(true);
        return 0;
    }
    result = CValue::FromLogical(true);
    return 0;
}

int Page(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    CHostRawPort* port = ScriptPort();
    if (!port)
        return 0;
    const bool ok = Logical(a, 0, true) ? port->StartPage() : port->EndPage();
    if (!ok)
        EndScriptDocument(false);
    result = CValue::FromLogical(ok);
    return 0;
}

int ClosePort(CEval&, CEvalArgs&, CValue& result)
{
    EndScriptDocument(false);
    result = CValue::FromLogical(true);
    return 0;
}

int Printer(CEval&, CEvalArgs& a, CValue& result)
{
    CHostRawPort* port = ScriptServices().rawPort;
    const std::string current = port ? CurrentPrinter(*port) : PrinterName();
    result.SetText(current);
    if (!port || !IsString(a, 0) || Text(a, 0).empty() || Text(a, 0) == current)
        return 0;
    const std::string wanted = Text(a, 0);
    const std::vector<std::string> printers = port->Printers();
    if (std::find(printers.begin(), printers.end(), wanted) != printers.end())
        PrinterName() = wanted;
    return 0;
}

// The printer port as a stream: its bytes go to the raw port as one job, which closing hands over
// to the printer (or drops, after a failed write).
struct CPortCookie {
    CHostRawPort* port;
    bool failed = false;
};

ssize_t PortWrite(void* cookie, const char* bytes, size_t size)
{
    auto* c = static_cast<CPortCookie*>(cookie);
    if (c->failed || !c->port->Write(std::string_view(bytes, size))) {
        c->failed = true;
        return -1;
    }
    return ssize_t(size);
}

int PortClose(void* cookie)
{
    auto* c = static_cast<CPortCookie*>(cookie);
    g_portHolder = EPortHolder::None;
    bool ok = !c->failed;
    if (ok)
        ok = c->port->Close();
    else
        c->port->Abort();
    delete c;
    return ok ? 0 : EOF;
}

std::FILE* OpenPort()
{
    CHostRawPort* port = ScriptServices().rawPort;
    if (!port || g_portHolder != EPortHolder::None || !port->Open({}, "LPT1"))
        return nullptr;
    g_portHolder = EPortHolder::Stream;
    auto* cookie = new CPortCookie{port};
    cookie_io_functions_t io{};
    io.write = PortWrite;
    io.close = PortClose;
    std::FILE* f = fopencookie(cookie, "w", io);
    if (!f) {
        port->Abort();
        g_portHolder = EPortHolder::None;
        delete cookie;
    }
    return f;
}

// The C modes: r, w or a, then at most one '+' and at most one of 'b' and 't', in any order.
bool ValidMode(const std::string& mode)
{
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return false;
    int plus = 0, kind = 0;
    for (size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+')
            ++plus;
        else if (mode[i] == 'b' || mode[i] == 't')
            ++kind;
        else
            return false;
    }
    return plus <= 1 && kind <= 1;
}

int Find(CEval& eval, const CEvalArgs& a)
{
    const int number = a[0].ToInt();
    const auto& handles = eval.Files().handles;
    const auto it = std::find(handles.begin(), handles.end(), number);
    return it == handles.end() ? -1 : int(it - handles.begin());
}

int FreeNumber(CEval& eval)
{
    int n = 1;
    while (std::find(eval.Files().handles.begin(), eval.Files().handles.end(), n) != eval.Files().handles.end())
        ++n;
    return n;
}

void Remember(CEval& eval, std::FILE* f, int index, long advance)
{
    const long at = std::ftell(f);
    eval.Files().marks[size_t(index)] = at >= 0 ? at : eval.Files().marks[size_t(index)] + advance;
}

int FsOpen(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromInt(-1);
    if (!IsString(a, 0))
        return kErrBadParameters;
    const std::string name(a[0].TextView());
    std::string upper = name;
    for (char& c : upper)
        c = char(UpperCp1251(static_cast<unsigned char>(c)));
    std::FILE* f = nullptr;
    CStreamInfo info;
    if (upper == "LPT1") {
        f = OpenPort();
        info.port = true;
    } else {
        std::string native;
        if (!NativePath(name, native) || !FileExists(native, false)) {
            MessageBoxText(FillMessage(LoadString(kMsgFileNotFound), {name}), kMsgFileNotFound);
            return 0;
        }
        std::string mode = "r";
        if (IsString(a, 1)) {
            mode = Text(a, 1);
            for (char& c : mode)
                c = char(LowerCp1251(static_cast<unsigned char>(c)));
        }
        if (!ValidMode(mode))
            return 0;
        info.text = mode.find('b') == std::string::npos;
        std::erase(mode, 't');
        const bool exclusive = IsString(a, 1) && IsLogical(a, 2) && !a[2].ToLogical();
        f = std::fopen(native.c_str(), mode.c_str());
        // Other copies of the program share or refuse the file as the share modes of the opens say.
        if (f && ::flock(fileno(f), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            std::fclose(f);
            f = nullptr;
        }
    }
    if (!f)
        return 0;
    const int number = FreeNumber(eval);
    eval.Files().streams.push_back(f);
    eval.Files().handles.push_back(number);
    eval.Files().marks.push_back(0);
    StreamInfo()[f] = info;
    result = CValue::FromInt(number);
    return 0;
}

int FsClose(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    if (!IsNumber(a, 0))
        return kErrBadParameters;
    const int i = Find(eval, a);
    if (i < 0)
        return 0;
    std::FILE* f = eval.Files().streams[size_t(i)];
    StreamInfo().erase(f);
    eval.Files().streams.erase(eval.Files().streams.begin() + i);
    eval.Files().handles.erase(eval.Files().handles.begin() + i);
    eval.Files().marks.erase(eval.Files().marks.begin() + i);
    result = CValue::FromLogical(std::fclose(f) == 0);
    return 0;
}

int FsWrites(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    if (!IsNumber(a, 0) || !IsString(a, 1))
        return kErrBadParameters;
    const int i = Find(eval, a);
    if (i < 0)
        return 0;
    std::FILE* f = eval.Files().streams[size_t(i)];
    const std::string_view text = a[1].TextView();
    const bool lineEnd = Logical(a, 2, true);
    std::string bytes;
    if (StreamInfo()[f].text) {
        // As a text stream of the C run time: a CR already before a line feed stays.
        bytes.reserve(text.size() + 2);
        for (char c : text) {
            if (c == '\n')
                bytes += '\r';
            bytes += c;
        }
        if (lineEnd)
            bytes += "\r\n";
    } else {
        bytes.assign(text);
        if (lineEnd)
            bytes += '\n';
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    Remember(eval, f, i, long(bytes.size()));
    std::clearerr(f);
    result = CValue::FromLogical(ok);
    return 0;
}

int FsReads(CEval& eval, CEvalArgs& a, CValue& result)
{
    result.SetText("");
    if (!IsNumber(a, 0))
        return kErrBadParameters;
    const int i = Find(eval, a);
    if (i < 0)
        return 0;
    std::FILE* f = eval.Files().streams[size_t(i)];
    std::string line;
    long taken = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        ++taken;
        if (c == '\n')
            break;
        line += char(c);
    }
    if (std::ferror(f)) {
        std::clearerr(f);
        line.clear();
    } else if (StreamInfo()[f].text && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    Remember(eval, f, i, taken);
    result.SetText(line);
    return 0;
}

int FsEof(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(true);
    if (!IsNumber(a, 0))
        return kErrBadParameters;
    const int i = Find(eval, a);
    if (i >= 0)
        result = CValue::FromLogical(std::feof(eval.Files().streams[size_t(i)]) != 0);
    return 0;
}

int FsGetPos(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromInt(-1);
    if (!IsNumber(a, 0))
        return kErrBadParameters;
    const int i = Find(eval, a);
    if (i >= 0)
        result = CValue::FromNumber(double(eval.Files().marks[size_t(i)]), 0, 0);
    return 0;
}

int FsSetPos(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromLogical(false);
    if (!IsNumber(a, 0) || !IsNumber(a, 1))
        return kErrBadParameters;
    const int i = Find(eval, a);
    const double pos = a[1].ToDouble();
    if (i < 0 || pos < 0)
        return 0;
    std::FILE* f = eval.Files().streams[size_t(i)];
    if (std::fseek(f, long(pos), SEEK_SET) == 0) {
        eval.Files().marks[size_t(i)] = long(pos);
        result = CValue::FromLogical(true);
    }
    return 0;
}

int FsLen(CEval& eval, CEvalArgs& a, CValue& result)
{
    result = CValue::FromInt(-1);
    if (!IsNumber(a, 0))
        return kErrBadParameters;
    const int i = Find(eval, a);
    if (i < 0)
        return 0;
    std::FILE* f = eval.Files().streams[size_t(i)];
    std::fflush(f);
    struct stat st {};
    if (fileno(f) >= 0 && ::fstat(fileno(f), &st) == 0)
        result = CValue::FromNumber(double(st.st_size), 0, 0);
    else if (StreamInfo()[f].port)
        result = CValue::FromNumber(double(eval.Files().marks[size_t(i)]), 0, 0);
    return 0;
}

} // namespace

void RegisterStreamFunctions(CEval& eval)
{
    eval.AddFunction("FSOPEN", FsOpen);
    eval.AddFunction("FSCLOSE", FsClose);
    eval.AddFunction("FSWRITES", FsWrites);
    eval.AddFunction("FSREADS", FsReads);
    eval.AddFunction("FSEOF", FsEof);
    eval.AddFunction("FSGETPOS", FsGetPos);
    eval.AddFunction("FSSETPOS", FsSetPos);
    eval.AddFunction("FSLEN", FsLen);
    eval.AddFunction("OPENPORT", OpenPortBuiltin);
    eval.AddFunction("WRITEPORT", WritePort);
    eval.AddFunction("PAGE", Page);
    eval.AddFunction("CLOSEPORT", ClosePort);
    eval.AddFunction("PRINTER", Printer);
}
