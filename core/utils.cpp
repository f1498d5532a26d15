#include "core/utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/fuzzy.h"
#include "core/msg.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

// ---- texts ----

std::string ZeroPadNumber(unsigned value, int width, char fill)
{
    std::string digits = std::to_string(value);
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    if (digits.size() < w)
        digits.insert(0, w - digits.size(), '0');
    if (fill != '0') {
        for (char& c : digits) {
            if (c != '0')
                break;
            c = fill;
        }
    }
    return digits;
}

void SplitString(std::string_view text, std::vector<std::string>& pieces, std::string_view separator)
{
    pieces.clear();
    if (separator.empty()) {
        pieces.emplace_back(text);
        return;
    }
    for (;;) {
        const size_t at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return;
        text.remove_prefix(at + separator.size());
    }
}

std::string JoinBuffers(const char* first, size_t firstLength, const char* second, size_t secondLength)
{
    std::string joined;
    joined.reserve(firstLength + (second ? secondLength : 0));
    if (first)
        joined.append(first, firstLength);
    if (second)
        joined.append(second, secondLength);
    return joined;
}

int ReadUShort(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8);
}

std::string MonthName(int month, bool pad)
{
    if (month < 1 || month > 12)
        return {};
    std::string name = LoadString(kStrFirstMonth - 1 + month);
    if (pad && name.size() < 8)
        name.resize(8, ' ');
    return name;
}

std::string QuarterName(int quarter)
{
    if (quarter < 1 || quarter > 4)
        return {};
    return LoadString(kStrFirstQuarter - 1 + quarter);
}

int QuarterOfMonth(int month) { return month / 3 + (month % 3 != 0 ? 1 : 0); }

// ---- paths ----

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::function<bool(const std::string&)>& InUseCheck()
{
    static std::function<bool(const std::string&)> check;
    return check;
}

std::string& LastPath()
{
    static std::string path;
    return path;
}

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    if (end.size() > text.size())
        return false;
    text.remove_prefix(text.size() - end.size());
    for (size_t i = 0; i < end.size(); ++i)
        if (UpperCp1251(static_cast<unsigned char>(text[i])) != UpperCp1251(static_cast<unsigned char>(end[i])))
            return false;
    return true;
}

} // namespace

CPathParts::CPathParts(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':') {
        m_drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i]))
            last = i;
    if (last != std::string_view::npos) {
        m_folder = std::string(path.substr(0, last + 1));
        path.remove_prefix(last + 1);
    }
    const size_t dot = path.rfind('.');
    m_name = std::string(path.substr(0, dot));
    if (dot != std::string_view::npos)
        m_extension = std::string(path.substr(dot));
}

std::string MakePath(std::string_view path, std::string_view extension, const char* name)
{
    const CPathParts parts(path);
    std::string out = parts.Drive() + parts.Folder();
    out += name ? std::string(name) : parts.Name();
    if (!extension.empty()) {
        if (extension.front() != '.')
            out += '.';
        out += extension;
    }
    return out;
}

// ---- files ----

bool FileExists(const std::string& path, bool message)
{
    if (!path.empty() && access(path.c_str(), F_OK) == 0)
        return true;
    if (message)
        MessageBoxText(FillMessage(LoadString(kMsgFileNotFound), {Utf8ToCp1251(path)}), kMsgFileNotFound);
    return false;
}

void SetFileInUseCheck(std::function<bool(const std::string& path)> check) { InUseCheck() = std::move(check); }

bool FileInUse(const std::string& path)
{
    const auto& check = InUseCheck();
    return check && check(path);
}

namespace {

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }
    bool Close()
    {
        const int fd = std::exchange(m_fd, -1);
        return close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool CopyContents(int from, int to)
{
    char buf[4096];
    for (;;) {
        const ssize_t r = read(from, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        if (!WriteAll(to, buf, static_cast<size_t>(r)))
            return false;
    }
}

} // namespace

bool CopyFileChunked(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty() || FileInUse(destination))
        return false;
    CFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (from.get() < 0 || fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    std::string temp = destination + ".XXXXXX";
    CFd to(mkostemp(temp.data(), O_CLOEXEC));
    if (to.get() < 0)
        return false;
    const bool copied =
        fchmod(to.get(), st.st_mode & 0777) == 0 && CopyContents(from.get(), to.get()) && fdatasync(to.get()) == 0;
    if (!to.Close() || !copied || rename(temp.c_str(), destination.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool MoveFileChecked(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty() || FileInUse(source))
        return false;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link refuses an existing name as well.
    if (link(source.c_str(), destination.c_str()) != 0)
        return false;
    return unlink(source.c_str()) == 0;
}

bool MakeFolders(const std::string& path)
{
    const CPathParts parts(path);
    const std::string& folder = parts.Folder();
    for (size_t i = 1; i < folder.size(); ++i) {
        if (!IsSeparator(folder[i]))
            continue;
        const std::string prefix = parts.Drive() + folder.substr(0, i);
        mkdir(prefix.c_str(), 0777); // existing folders and failures are passed over
    }
    return access(path.c_str(), F_OK) == 0;
}

std::string AskFileName(std::string_view defaultExtension, std::string_view filter, const char* name, bool createPrompt,
                        const char* folder)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return {};
    CHostFileRequest request;
    request.filters = ParseFileFilter(filter);
    request.defaultExtension = std::string(defaultExtension);
    request.createPrompt = createPrompt;
    const std::string& last = LastPath();
    // The last file is proposed again for a dialog of the same kind of file; index files never.
    const std::string_view ext3 =
        defaultExtension.substr(defaultExtension.size() - std::min<size_t>(3, defaultExtension.size()));
    const bool indexFile = defaultExtension.size() == 3 && EndsWithNoCase(defaultExtension, "NTX");
    if (name)
        request.name = name;
    else if (!indexFile && !ext3.empty() && EndsWithNoCase(last, ext3))
        request.name = last;
    if (folder)
        request.folder = folder;
    else if (!last.empty())
        request.folder = CPathParts(last).Drive() + CPathParts(last).Folder();
    std::string chosen = ui->AskFileName(request);
    if (!chosen.empty())
        LastPath() = chosen;
    return chosen;
}

const std::string& LastChosenPath() { return LastPath(); }
void SetLastChosenPath(std::string path) { LastPath() = std::move(path); }

// ---- units ----

namespace {
int g_resolutionX = 0;
int g_resolutionY = 0;
} // namespace

void SetScreenResolution(int horizontal, int vertical)
{
    g_resolutionX = horizontal;
    g_resolutionY = vertical;
}

int ScreenResolutionX() { return g_resolutionX; }
int ScreenResolutionY() { return g_resolutionY; }

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q =
        (std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
    const long long r = (p < 0) != (c < 0) ? -q : q;
    return static_cast<int>(std::clamp<long long>(r, INT32_MIN, INT32_MAX));
}

// The resolution is 0 until the main window first paints: no conversion divides by it then.
int TenthsMmToPixelsX(int n) { return g_resolutionX > 0 ? MulDiv(n, g_resolutionX, 254) : 0; }
int TenthsMmToPixelsY(int n) { return g_resolutionY > 0 ? MulDiv(n, g_resolutionY, 254) : 0; }
int PixelsToTenthsMmX(int n) { return g_resolutionX > 0 ? MulDiv(n, 254, g_resolutionX) : 0; }
int PixelsToTenthsMmY(int n) { return g_resolutionY > 0 ? MulDiv(n, 254, g_resolutionY) : 0; }

// ---- fonts ----

std::string FontToText(const CHostFont& f)
{
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;", f.height, f.width, f.escapement,
                  f.orientation, f.weight, f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision,
                  f.clipPrecision, f.quality, f.pitchAndFamily);
    return numbers + f.face;
}

namespace {

long ReadLong(const std::string& s)
{
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : v;
}

} // namespace

bool TextToFont(std::string_view text, CHostFont& font)
{
    font = CHostFont();
    if (text.empty()) {
        font.face = "System";
        return true;
    }
    std::vector<std::string> p;
    SplitString(text, p, ";");
    if (p.size() < 14)
        return false;
    const auto i32 = [](const std::string& s) {
        return static_cast<int32_t>(std::clamp<long>(ReadLong(s), INT32_MIN, INT32_MAX));
    };
    const auto u8 = [](const std::string& s) { return static_cast<uint8_t>(ReadLong(s)); };
    font.height = i32(p[0]);
    font.width = i32(p[1]);
    font.escapement = i32(p[2]);
    font.orientation = i32(p[3]);
    font.weight = i32(p[4]);
    font.italic = u8(p[5]);
    font.underline = u8(p[6]);
    font.strikeOut = u8(p[7]);
    font.charSet = u8(p[8]);
    font.outPrecision = u8(p[9]);
    font.clipPrecision = u8(p[10]);
    font.quality = u8(p[11]);
    font.pitchAndFamily = u8(p[12]);
    font.face = p[13].substr(0, 31);
    return true;
}

int FontHeightToTenthPoints(CHostFont& font, int verticalResolution)
{
    if (font.height < 0 && verticalResolution > 0) {
        const double tenths = -(static_cast<double>(font.height) * 720.0 / verticalResolution);
        font.height = static_cast<int32_t>(RoundTo(tenths, -1));
    }
    return font.height;
}

bool PickColor(CHostColor& color)
{
    CHostUi* ui = HostUi();
    return ui && ui->PickColor(color);
}

bool PickFont(CHostFont& font, bool effects, int* size)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    CHostFont chosen = font;
    FontHeightToTenthPoints(chosen, g_resolutionY);
    if (!ui->PickFont(chosen, effects))
        return false;
    font = chosen;
    if (size)
        *size = font.height;
    return true;
}

int MeasureSampleText(CHostSize& size, const CHostFont& font)
{
    const std::string& sample = HostSampleText();
    CHostUi* ui = HostUi();
    size = ui ? ui->MeasureText(sample, font) : CHostSize();
    return static_cast<int>(sample.size());
}
