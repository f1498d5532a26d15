#include "tools/seed.h"

#include "xbase/codepage.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

std::string Upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

// Splits at runs of blanks.
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > b)
            out.push_back(s.substr(b, i - b));
    }
    return out;
}

bool ToInt(std::string_view s, int& v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ValidName(std::string_view n)
{
    if (n.empty() || n.size() > 10 || !((n[0] >= 'A' && n[0] <= 'Z') || n[0] == '_'))
        return false;
    return std::all_of(n.begin(), n.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

bool ToCp1251(std::string_view utf8, std::string& out)
{
    out = Utf8ToCp1251(utf8);
    return Cp1251ToUtf8(out) == utf8;
}

bool ValidDate(std::string_view s)
{
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int y = 0, m = 0, d = 0;
    ToInt(s.substr(0, 4), y);
    ToInt(s.substr(4, 2), m);
    ToInt(s.substr(6, 2), d);
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    int max = days[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0);
    return d <= max;
}

class CParser {
public:
    CParser(std::string_view text, const std::string& file, CSeedTable& out, CSeedError& err)
        : m_text(text), m_out(out), m_err(err)
    {
        m_out = CSeedTable();
        m_out.source = file;
        m_err = CSeedError();
        m_err.file = file;
    }

    bool Run();

private:
    bool NextLine(std::string_view& line);
    bool Fail(int line, std::string message)
    {
        m_err.line = line;
        m_err.message = std::move(message);
        return false;
    }
    bool Directive(std::string_view line);
    bool Field(const std::vector<std::string_view>& w);
    bool RowLine(std::string_view line, CSeedRow& row, std::vector<bool>& given);
    bool Finish();

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 0;
    CSeedTable& m_out;
    CSeedError& m_err;
};

bool CParser::NextLine(std::string_view& line)
{
    if (m_pos >= m_text.size())
        return false;
    size_t e = m_text.find('\n', m_pos);
    if (e == std::string_view::npos)
        e = m_text.size();
    line = m_text.substr(m_pos, e - m_pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    m_pos = e + 1;
    ++m_line;
    return true;
}

bool CParser::Run()
{
    std::string_view line;
    bool inRows = false;
    CSeedRow* row = nullptr;
    std::vector<bool> given;
    while (NextLine(line)) {
        std::string_view t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t == "row") {
            if (!inRows && !Finish())
                return false;
            inRows = true;
            m_out.rows.push_back(CSeedRow{m_line, std::vector<std::string>(m_out.fields.size())});
            row = &m_out.rows.back();
            given.assign(m_out.fields.size(), false);
            continue;
        }
        if (!inRows) {
            if (!Directive(t))
                return false;
            continue;
        }
        if (!RowLine(line, *row, given))
            return false;
    }
    return inRows || Finish();
}

bool CParser::Directive(std::string_view line)
{
    auto w = Words(line);
    std::string_view key = w[0];
    std::string_view rest = Trim(line.substr(key.size()));
    if (key == "field")
        return Field(w);
    if (rest.empty())
        return Fail(m_line, "директива «" + std::string(key) + "» без значения");
    if (key == "table") {
        if (!m_out.name.empty())
            return Fail(m_line, "повторная директива table");
        if (w.size() != 2 || !ValidName(w[1]))
            return Fail(m_line, "неверное имя таблицы «" + std::string(rest) + "»");
        m_out.name = std::string(w[1]);
        return true;
    }
    if (key == "number") {
        int n = 0;
        if (!ToInt(rest, n) || n < 0 || n > 255)
            return Fail(m_line, "номер таблицы должен быть числом 0-255");
        m_out.number = n;
        return true;
    }
    if (key == "file") {
        std::string f = Upper(rest);
        if (!IsAscii(f) || f.find('/') != std::string::npos || f.find(':') != std::string::npos || f.front() == '\\'
            || f.find('.') != std::string::npos)
            return Fail(m_line, "путь файла: относительный, с \\, без расширения: «" + std::string(rest) + "»");
        m_out.files.push_back(f);
        return true;
    }
    if (key == "index") {
        std::string k;
        if (!ToCp1251(rest, k))
            return Fail(m_line, "символ вне кодовой страницы 1251 в ключе индекса");
        m_out.indexes.push_back(k);
        return true;
    }
    return Fail(m_line, "неизвестная директива «" + std::string(key) + "»");
}

bool CParser::Field(const std::vector<std::string_view>& w)
{
    if (w.size() < 3)
        return Fail(m_line, "поле: нужно имя и тип");
    CSeedField f;
    f.line = m_line;
    f.name = Upper(w[1]);
    if (!ValidName(f.name))
        return Fail(m_line, "неверное имя поля «" + std::string(w[1]) + "»");
    if (m_out.FieldIndex(f.name) >= 0)
        return Fail(m_line, "поле «" + f.name + "» уже описано");
    if (w[2].size() != 1 || std::string_view("CNDLM").find(w[2][0]) == std::string_view::npos)
        return Fail(m_line, "тип поля должен быть C, N, D, L или M");
    f.type = w[2][0];
    size_t i = 3;
    std::vector<int> nums;
    for (; i < w.size() && w[i] != "raw"; ++i) {
        int n = 0;
        if (!ToInt(w[i], n))
            return Fail(m_line, "ширина и десятичные поля должны быть числами");
        nums.push_back(n);
    }
    if (i < w.size()) {
        f.raw = true;
        if (++i != w.size())
            return Fail(m_line, "лишнее после raw");
        if (f.type != 'C')
            return Fail(m_line, "raw бывает только у поля C");
    }
    if (nums.size() > 2)
        return Fail(m_line, "лишние числа в описании поля");
    static const std::map<char, int> fixed = {{'D', 8}, {'L', 1}, {'M', 10}};
    auto fx = fixed.find(f.type);
    if (fx != fixed.end()) {
        if ((nums.size() >= 1 && nums[0] != fx->second) || (nums.size() == 2 && nums[1] != 0))
            return Fail(m_line, std::string("поле типа ") + f.type + " имеет ширину " + std::to_string(fx->second));
        f.len = fx->second;
    } else {
        if (nums.empty())
            return Fail(m_line, "нужна ширина поля");
        f.len = nums[0];
        f.dec = nums.size() == 2 ? nums[1] : 0;
        if (f.type == 'C' && (f.len < 1 || f.len > 255 || f.dec != 0))
            return Fail(m_line, "поле C: ширина 1-255, без десятичных");
        if (f.type == 'N' && (f.len < 1 || f.len > 19 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2) || f.dec > 15))
            return Fail(m_line, "поле N: ширина 1-19, десятичных не больше ширины минус 2");
    }
    m_out.fields.push_back(f);
    return true;
}

bool CParser::RowLine(std::string_view line, CSeedRow& row, std::vector<bool>& given)
{
    std::string_view t = Trim(line);
    size_t n = 0;
    while (n < t.size() && t[n] != ' ' && t[n] != '\t' && t[n] != '=' && t[n] != '<')
        ++n;
    std::string name = Upper(t.substr(0, n));
    std::string_view rest = Trim(t.substr(n));
    int fi = m_out.FieldIndex(name);
    if (name.empty() || (rest.substr(0, 1) != "=" && rest.substr(0, 2) != "<<"))
        return Fail(m_line, "ожидается «ПОЛЕ = значение» или «ПОЛЕ <<КОНЕЦ»");
    if (fi < 0)
        return Fail(m_line, "поле «" + name + "» не описано");
    if (given[fi])
        return Fail(m_line, "поле «" + name + "» уже задано в этой строке");
    given[fi] = true;
    std::string utf8;
    int at = m_line;
    if (rest[0] == '=') {
        utf8 = std::string(Trim(rest.substr(1)));
    } else {
        std::string_view tag = Trim(rest.substr(2));
        if (tag.empty())
            return Fail(m_line, "после << нужна метка конца");
        std::string_view l;
        bool closed = false, first = true;
        while (NextLine(l)) {
            if (l == tag) {
                closed = true;
                break;
            }
            if (!first)
                utf8 += "\r\n";
            utf8 += l;
            first = false;
        }
        if (!closed)
            return Fail(at, "нет строки «" + std::string(tag) + "», закрывающей значение");
    }
    const CSeedField& f = m_out.fields[fi];
    std::string value;
    if (!ToCp1251(utf8, value))
        return Fail(at, "поле " + f.name + ": символ вне кодовой страницы 1251");
    std::string message;
    if (!NormaliseSeedValue(f, value, message))
        return Fail(at, "поле " + f.name + ": " + message);
    row.values[fi] = std::move(value);
    return true;
}

bool CParser::Finish()
{
    if (m_out.name.empty())
        return Fail(m_line, "нет директивы table");
    if (m_out.fields.empty())
        return Fail(m_line, "в таблице нет полей");
    int recLen = 1;
    bool memo = false;
    for (const auto& f : m_out.fields) {
        recLen += f.len;
        memo = memo || f.type == 'M';
    }
    if (recLen > 4000)
        return Fail(m_out.fields.back().line, "запись длиннее 4000 байт (" + std::to_string(recLen) + ")");
    if (m_out.files.empty())
        return Fail(m_line, "нет директивы file");
    return true;
}

std::string FormatNumber(std::string_view v, int dec)
{
    // Normalise to the digits the field will hold: sign, integer part without leading zeros,
    // exactly dec decimals, so that the text equals what a DBF reader gives back.
    bool neg = !v.empty() && v[0] == '-';
    if (!v.empty() && (v[0] == '-' || v[0] == '+'))
        v.remove_prefix(1);
    size_t dot = v.find('.');
    std::string ip(v.substr(0, dot)), fp(dot == std::string_view::npos ? "" : v.substr(dot + 1));
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    if (ip.empty())
        ip = "0";
    fp.resize(dec, '0');
    std::string r = ip + (dec > 0 ? "." + fp : "");
    if (neg && r.find_first_not_of("0.") != std::string::npos)
        r = "-" + r;
    return r;
}

} // namespace

int CSeedTable::FieldIndex(std::string_view name) const
{
    std::string u = Upper(name);
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == u)
            return int(i);
    return -1;
}

const std::string& CSeedTable::Value(const CSeedRow& row, std::string_view field) const
{
    static const std::string empty;
    int i = FieldIndex(field);
    return i < 0 || size_t(i) >= row.values.size() ? empty : row.values[i];
}

std::string CSeedError::Text() const { return file + ":" + std::to_string(line) + ": " + message; }

bool NormaliseSeedValue(const CSeedField& f, std::string& value, std::string& message)
{
    switch (f.type) {
    case 'C':
        if (value.find_first_of("\r\n") != std::string::npos) {
            message = "перевод строки в символьном поле";
            return false;
        }
        value.erase(value.find_last_not_of(' ') + 1);
        if (f.raw && !IsAscii(value)) {
            message = "в raw-поле допустимы только символы ASCII";
            return false;
        }
        [[fallthrough]];
    case 'M':
        if (int(value.size()) > (f.type == 'M' ? 0x7fffffff : f.len)) {
            message = "значение длиннее поля (" + std::to_string(value.size()) + " > " + std::to_string(f.len) + ")";
            return false;
        }
        return true;
    case 'N': {
        std::string_view v = Trim(value);
        if (v.empty()) {
            value.clear();
            return true;
        }
        size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
        size_t digits = 0, decs = 0;
        bool dot = false;
        for (; i < v.size(); ++i) {
            if (v[i] == '.' && !dot)
                dot = true;
            else if (v[i] >= '0' && v[i] <= '9')
                ++(dot ? decs : digits);
            else {
                message = "не число: «" + std::string(v) + "»";
                return false;
            }
        }
        if (digits + decs == 0) {
            message = "не число: «" + std::string(v) + "»";
            return false;
        }
        if (int(decs) > f.dec) {
            message = "больше десятичных, чем у поля (" + std::to_string(f.dec) + ")";
            return false;
        }
        std::string norm = FormatNumber(v, f.dec);
        if (int(norm.size()) > f.len) {
            message = "число не помещается в ширину " + std::to_string(f.len);
            return false;
        }
        value = norm;
        return true;
    }
    case 'D':
        value = std::string(Trim(value));
        if (!value.empty() && !ValidDate(value)) {
            message = "дата должна быть ГГГГММДД: «" + value + "»";
            return false;
        }
        return true;
    case 'L': {
        std::string u = Upper(Trim(value));
        if (u.empty() || u == "T" || u == "Y" || u == "F" || u == "N") {
            value = u.empty() ? "" : (u == "T" || u == "Y") ? "T" : "F";
            return true;
        }
        message = "логическое значение: T, F, Y или N";
        return false;
    }
    }
    message = "неизвестный тип поля";
    return false;
}

bool ParseSeed(std::string_view text, const std::string& fileName, CSeedTable& out, CSeedError& err)
{
    return CParser(text, fileName, out, err).Run();
}

bool LoadSeedFile(const std::string& path, CSeedTable& out, CSeedError& err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = CSeedError{path, 0, "файл не открывается"};
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return ParseSeed(s.str(), path, out, err);
}

bool LoadSeedFolder(const std::string& folder, std::vector<CSeedTable>& out, CSeedError& err)
{
    out.clear();
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt")
            paths.push_back(e.path().string());
    if (ec) {
        err = CSeedError{folder, 0, "папка не читается"};
        return false;
    }
    std::sort(paths.begin(), paths.end());
    std::map<std::string, std::string> names, files;
    std::map<int, std::string> numbers;
    for (const auto& p : paths) {
        CSeedTable t;
        if (!LoadSeedFile(p, t, err))
            return false;
        auto clash = [&](std::map<std::string, std::string>& m, const std::string& key, const char* what) {
            auto [it, fresh] = m.emplace(key, p);
            if (!fresh)
                err = CSeedError{p, 1, std::string(what) + " «" + key + "» уже есть в " + it->second};
            return !fresh;
        };
        if (clash(names, t.name, "таблица"))
            return false;
        for (const auto& f : t.files)
            if (clash(files, f, "файл"))
                return false;
        if (t.number != 0) {
            auto [it, fresh] = numbers.emplace(t.number, p);
            if (!fresh) {
                err = CSeedError{p, 1, "номер " + std::to_string(t.number) + " уже есть в " + it->second};
                return false;
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

bool FormatSeed(const CSeedTable& t, std::string& text, CSeedError& err)
{
    err = CSeedError{t.source, 0, ""};
    std::string s;
    s += "table  " + t.name + "\n";
    s += "number " + std::to_string(t.number) + "\n";
    for (const auto& f : t.files)
        s += "file   " + f + "\n";
    for (const auto& k : t.indexes)
        s += "index  " + Cp1251ToUtf8(k) + "\n";
    size_t w = 0;
    for (const auto& f : t.fields)
        w = std::max(w, f.name.size());
    for (const auto& f : t.fields) {
        s += "field  " + f.name + std::string(w - f.name.size() + 1, ' ') + f.type + " " + std::to_string(f.len);
        if (f.dec)
            s += " " + std::to_string(f.dec);
        if (f.raw)
            s += " raw";
        s += "\n";
    }
    for (const auto& r : t.rows) {
        s += "\nrow\n";
        for (size_t i = 0; i < t.fields.size(); ++i) {
            const std::string& v = i < r.values.size() ? r.values[i] : std::string();
            if (v.empty())
                continue;
            const std::string& name = t.fields[i].name;
            std::string u = Cp1251ToUtf8(v);
            bool block = v.find_first_of("\r\n") != std::string::npos || Trim(v) != std::string_view(v);
            if (!block) {
                s += name + std::string(w - name.size() + 1, ' ') + "= " + u + "\n";
                continue;
            }
            // A lone CR or LF cannot be told from the CR LF that joins block lines.
            for (size_t p = 0; (p = v.find_first_of("\r\n", p)) != std::string::npos; p += 2)
                if (v.compare(p, 2, "\r\n") != 0) {
                    err.message = "поле " + name + ": одиночный CR или LF";
                    return false;
                }
            std::string tag = "END";
            while (("\r\n" + v + "\r\n").find("\r\n" + tag + "\r\n") != std::string::npos)
                tag += "_";
            std::string body = u;
            for (size_t p = 0; (p = body.find("\r\n", p)) != std::string::npos;)
                body.replace(p, 2, "\n"), ++p;
            s += name + std::string(w - name.size() + 1, ' ') + "<<" + tag + "\n" + body + "\n" + tag + "\n";
        }
    }
    text = std::move(s);
    return true;
}
