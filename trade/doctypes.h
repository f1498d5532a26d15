#pragma once
// Document types: every rule asks these predicates instead of listing type codes. A type is a
// two-character code compared as a whole text in byte order, so a range of types is a text range.
// The readable names are the items of popup 10 of the menu tables; popup 11 orders the types for
// report columns. Also the small texts built from types, stores and parties.
#include <string>

class CValue;

bool IsTinType(const std::string& type);       // "10".."12", "14"
bool IsRetType(const std::string& type);       // "12", "21"
bool IsOneType(const std::string& type);       // single-line: "21", "25", "2K", and "12" with One12
bool IsType2C2P(const std::string& type);      // "2C", "2P"
bool IsMimoType(const std::string& type);      // no stock move: "23", "15", "2T", "2K", "2C", "2P"
bool IsInType(const std::string& type);        // above "00", neither of the two above
bool IsTinOr15Type(const std::string& type);   // IsTinType, "15", or a second character "1"
bool HasSalesTaxType(const std::string& type); // "22", "23", "25", "15", "2K", "10".."12"
// Whether the type allows sales tax on this price side (InPrice: 0 sale, else purchase); 824 or 823
// when not.
bool CheckPriceSide(const std::string& type, int side);

// The name of a type from popup 10 (the first item whose text holds the code, without '&'); with
// no item: "50 Расчеты" for settlement codes, "00 Остаток начало" for "00", else three blanks.
// Without popup 10 the empty text.
std::string DocTypeName(const std::string& type, bool* found = nullptr, int* menuId = nullptr);
// The type among the items of popup 11; index counts the items with a text, from 0.
bool DocTypeMenuFind(const std::string& type, std::string* text = nullptr, int* index = nullptr);

// The party text of a document, and the requisites of its sender and receiver into the two arrays
// (either may be none, as may the out values and the codes).
std::string DocRangeText(const std::string* store, const std::string* party, const std::string* type, int mode,
                         CValue* first, CValue* second, CValue* senderName, CValue* receiverName);
// "Накладная Рег.№ " and the number's display form.
std::string InvoiceHeading(const std::string& number);
std::string StoreText(const std::string& storeCode);
// The numbers of a store's pseudo documents for the working sub-period: with flag "##" + code +
// prefix, else prefix + month + ".." + sub-period number.
std::string FormatDocRef(const std::string& prefix, bool flag);
// False when the working period has a month; otherwise 877 and true.
bool CheckMonthSet();
