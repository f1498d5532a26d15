// Key expressions come from index headers and from users: any text either compiles or is refused,
// and a compiled one evaluates on any record image without reading past it.
#include "xbase/keyexpr.h"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<CXbField> fields = [] {
        std::vector<CXbField> f;
        const struct {
            const char* name;
            char type;
            uint16_t len;
            uint8_t dec;
        } layout[] = {{"NAME", 'C', 10, 0},  {"CODE", 'C', 250, 0}, {"D_DATE", 'D', 8, 0},
                      {"PRICE", 'N', 11, 4}, {"QTY", 'N', 5, 0},    {"FLAG", 'L', 1, 0}};
        uint32_t off = 1;
        for (const auto& s : layout) {
            CXbField x;
            x.name = s.name;
            x.type = s.type;
            x.len = s.len;
            x.dec = s.dec;
            x.offset = off;
            off += s.len;
            f.push_back(x);
        }
        return f;
    }();
    CXbKeyExpr key;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (key.Compile(text, fields) != XB_OK)
        return 0;
    // The record is exactly as long as the expression says it needs, filled from the input.
    std::vector<char> rec(key.RecordLength());
    for (size_t i = 0; i < rec.size(); ++i)
        rec[i] = size ? static_cast<char>(data[i % size]) : ' ';
    std::vector<char> out(key.Length());
    key.Eval(rec.data(), out.data());
    return 0;
}
