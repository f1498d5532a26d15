#include "core/pathmap.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/profile.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> Components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start)
                parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

std::string UpperText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(::UpperCp1251(static_cast<unsigned char>(c)));
    return out;
}

bool HasDrive(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':'
           && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsAbsolute(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of folder whose name equals wanted without regard to case (both compared in CP1251
// through our own case table); among several such, the first in byte order, so the choice does
// not depend on the order the folder lists them in.
bool FindEntry(const std::string& folder, const std::string& wantedUpper, std::string& found)
{
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec)
        return false;
    bool any = false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (UpperText(Utf8ToCp1251(name)) != wantedUpper || Cp1251ToUtf8(Utf8ToCp1251(name)) != name)
            continue;
        if (!any || name < found)
            found = name;
        any = true;
    }
    return any;
}

std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + '/' + std::string(name);
}

// Resolves "." and ".." lexically; false when ".." climbs above the start of a relative path.
bool Normalize(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
    for (std::string_view c : Components(path)) {
        if (c == ".")
            continue;
        if (c == "..") {
            if (parts.empty())
                return IsAbsolute(path); // the root's parent is the root
            parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    return true;
}

} // namespace

void CPathMap::SetDrive(char letter, std::string_view folder)
{
    m_drives[static_cast<char>(UpperCp1251(static_cast<unsigned char>(letter)))] = Cp1251ToUtf8(folder);
}

void CPathMap::LoadDrives(CHostProfile& profile, const std::string& section)
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string folder = profile.GetString(section, std::string(1, letter), {});
        if (!folder.empty())
            SetDrive(letter, folder);
    }
}

void CPathMap::SetBaseFolder(std::string_view folder) { m_base = Cp1251ToUtf8(folder); }

bool CPathMap::Root(std::string_view& path, std::string& root) const
{
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return false; // a network path has no Linux counterpart without a drive letter
    if (HasDrive(path)) {
        const auto it = m_drives.find(static_cast<char>(UpperCp1251(static_cast<unsigned char>(path[0]))));
        if (it == m_drives.end())
            return false;
        root = it->second;
        path.remove_prefix(2);
        return true;
    }
    root = IsAbsolute(path) ? "/" : m_base;
    return true;
}

bool CPathMap::MapsDrive(std::string_view path) const
{
    return !HasDrive(path) || m_drives.count(static_cast<char>(UpperCp1251(static_cast<unsigned char>(path[0])))) != 0;
}

bool CPathMap::Map(std::string_view path, std::string& native) const
{
    if (path.empty())
        return false;
    std::string current;
    if (!Root(path, current))
        return false;
    bool exists = current.empty() || Exists(current);
    for (std::string_view component : Components(path)) {
        if (component == ".")
            continue;
        std::string name = Cp1251ToUtf8(component);
        if (component != ".." && exists) {
            const std::string exact = Join(current, name);
            if (!Exists(exact) && !FindEntry(current, UpperText(component), name))
                exists = false;
        }
        if (!exists && component != "..")
            name = Cp1251ToUtf8(UpperText(component));
        current = Join(current, name);
    }
    const char last = path.back();
    if ((last == '\\' || last == '/') && (current.empty() || current.back() != '/'))
        current += '/';
    native = current.empty() ? "." : current;
    return true;
}

bool CPathMap::MapInside(std::string_view folder, std::string_view path, std::string& native) const
{
    if (path.empty() || IsAbsolute(path) || HasDrive(path))
        return false;
    std::vector<std::string_view> parts;
    if (!Normalize(path, parts))
        return false;
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/')
        joined += '\\';
    joined.append(path);
    return Map(joined, native);
}

bool PathIsInside(std::string_view folder, std::string_view path)
{
    if (IsAbsolute(folder) != IsAbsolute(path))
        return false;
    std::vector<std::string_view> f, p;
    if (!Normalize(folder, f) || !Normalize(path, p) || p.size() < f.size())
        return false;
    return std::equal(f.begin(), f.end(), p.begin());
}
