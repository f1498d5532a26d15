#include "res/strings.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "xbase/codepage.h"

extern const unsigned char kStringTableSource[];
extern const std::size_t kStringTableSourceSize;

namespace {

bool Unescape(std::string_view text, std::string& out, std::string& reason)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (next) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: reason = "unknown escape"; return false;
        }
        ++i;
    }
    return true;
}

bool ParseLine(std::string_view line, int& id, std::string& text, std::string& reason)
{
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) {
        reason = "expected: id, tab, text";
        return false;
    }
    const std::string_view digits = line.substr(0, tab);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size() || id <= 0 || id > 65535) {
        reason = "bad id";
        return false;
    }
    std::string utf8;
    if (!Unescape(line.substr(tab + 1), utf8, reason))
        return false;
    text = Utf8ToCp1251(utf8);
    // Conversion turns what CP1251 cannot hold into '?', so more of them means a lost character.
    if (std::count(text.begin(), text.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
        reason = "character without a CP1251 counterpart";
        return false;
    }
    return true;
}

const std::map<int, std::string>& Table()
{
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> t;
        std::vector<CStringTableError> errors;
        ParseStringTable(StringTableSource(), t, errors);
        return t;
    }();
    return table;
}

} // namespace

std::string_view StringTableSource()
{
    return {reinterpret_cast<const char*>(kStringTableSource), kStringTableSourceSize};
}

bool ParseStringTable(std::string_view source, std::map<int, std::string>& table,
                      std::vector<CStringTableError>& errors)
{
    const size_t errorsBefore = errors.size();
    int lineNo = 0;
    while (!source.empty()) {
        ++lineNo;
        const size_t eol = source.find('\n');
        std::string_view line = source.substr(0, eol);
        source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        int id = 0;
        std::string text, reason;
        if (!ParseLine(line, id, text, reason))
            errors.push_back({lineNo, reason});
        else if (!table.emplace(id, std::move(text)).second)
            errors.push_back({lineNo, "duplicate id"});
    }
    return errors.size() == errorsBefore;
}

const std::string& LoadString(int id)
{
    static const std::string empty;
    const auto& table = Table();
    const auto it = table.find(id);
    return it == table.end() ? empty : it->second;
}
