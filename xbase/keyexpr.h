#pragma once
// Index key expressions: the small part of the xBase expression language that index keys use,
// compiled once against a table's field list and then evaluated on raw record images (CP866 bytes,
// byte 0 the deletion mark) into fixed-length keys, without the interpreter.
//
// Understood: field names; 'text' and "text" literals, numbers, .T. and .F.; `+` (joins texts,
// adds numbers); `=` (texts: the left begins with the right, as xBase compares without EXACT;
// other types: equal); `.AND.`, `.OR.`, `.NOT.` and `!`; parentheses; DTOS(d), STR(n[,len[,dec]]),
// SUBSTR(c,start[,len]), PADR(c,len), UPPER(c), IF(l,a,b) and IIF(l,a,b), EMPTY(x); and as other
// programs write their keys: the field prefixes FIELD->, _FIELD-> and alias-> (the table file's base
// name), LEFT(c,n), RIGHT(c,n) (from the end of the whole width), STRZERO(n[,len[,dec]]) (STR with
// leading zeros, a minus sign first) and DESCEND(c) (each byte b as 256 - b). DTOC is refused: its
// text depends on a date setting that the index file does not record.
// Names are case-insensitive. Lengths that make the key (STR's, SUBSTR's, LEFT's and PADR's) must
// be constants, so that every record gives a key of the same length.
#include "xbase/field.h"
#include "xbase/xberror.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t kXbMaxKeyLen = 257;

class CXbKeyExpr {
public:
    CXbKeyExpr();
    ~CXbKeyExpr();
    CXbKeyExpr(CXbKeyExpr&&) noexcept;
    CXbKeyExpr& operator=(CXbKeyExpr&&) noexcept;
    CXbKeyExpr(const CXbKeyExpr&) = delete;
    CXbKeyExpr& operator=(const CXbKeyExpr&) = delete;

    // XB_OK, or XB_INDEX_KEY when the text does not parse, names an unknown field or function,
    // mixes types, or gives a key longer than kXbMaxKeyLen or of length 0; Error() says why.
    // alias: the table file's base name, which may prefix a field as alias->name.
    XbError Compile(std::string_view text, const std::vector<CXbField>& fields, std::string_view alias = {});

    bool IsCompiled() const;
    const std::string& Text() const;  // as given to Compile
    const std::string& Error() const; // of the last failed Compile, English, for logs and tests
    char Type() const;                // of the key: 'C', 'N', 'D' or 'L'
    uint16_t Length() const;          // bytes of every key
    uint8_t Decimals() const;         // of an 'N' key, else 0
    uint32_t RecordLength() const;    // the record image must have at least this many bytes

    // Writes Length() bytes into key. Never fails once compiled; record must hold RecordLength()
    // bytes. Keys are in CP866, 'N' keys in the stored form below, 'D' as YYYYMMDD, 'L' as T/F.
    void Eval(const char* record, char* key) const;
    std::string Eval(const char* record) const;

    // The stored form of a number in an 'N' key: STR(value, len, dec) with blanks and the sign
    // turned to '0', and for a negative value every digit d written as 92 - d ('0' -> ',', '9' ->
    // '#', the point stays), so that plain byte order is numeric order. Numbers too wide for len
    // give '*' like STR does. Seeks on a numeric order pass keys made by this.
    static void EncodeNumber(double value, uint16_t len, uint8_t dec, char* out);

    struct CProgram;

private:
    std::unique_ptr<CProgram> m_prog;
    std::string m_text;
    std::string m_error;
};
