#pragma once
// CValueArray: the growable array of script values; the payload of array values and the form of
// argument lists and record images. Elements are owned by the array; indexes are 0-based.
#include <vector>

#include "core/value.h"

// Who may hold references to array elements while arrays change (the interpreter's stack while a
// run is in progress). An array whose storage such a reference points into keeps that storage
// alive through the keeper instead of moving or freeing it; at most one keeper per thread is current.
class CValueArrayKeeper {
public:
    virtual bool RefersInto(const CValue* first, const CValue* end) const = 0;
    virtual void Keep(std::vector<CValue>&& storage) = 0;

protected:
    ~CValueArrayKeeper() = default;
};

class CValueArray {
public:
    // Returns the keeper that was current before.
    static CValueArrayKeeper* SetKeeper(CValueArrayKeeper* keeper);

    CValueArray() = default;
    CValueArray(const CValueArray& other) = default; // deep: every element is assigned
    CValueArray(CValueArray&&) noexcept = default;
    CValueArray& operator=(const CValueArray& other);
    CValueArray& operator=(CValueArray&& other) noexcept;
    ~CValueArray() { RemoveAll(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    CValue& operator[](int i) { return m_items[static_cast<size_t>(i)]; }
    const CValue& operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    CValue* ElementAt(int i); // none outside 0..Count()-1
    const CValue* ElementAt(int i) const;

    int Append(const CValue& value); // a copy; returns the new count
    int Append(CValue&& value);
    void InsertAt(int position, const CValue& value); // position clamped to 0..Count()
    void RemoveAt(int index);                         // nothing outside 0..Count()-1
    void SetSize(int count);                          // new elements are NIL
    void RemoveAll();

    CValue* begin() { return m_items.data(); }
    CValue* end() { return m_items.data() + m_items.size(); }
    const CValue* begin() const { return m_items.data(); }
    const CValue* end() const { return m_items.data() + m_items.size(); }

private:
    // Before elements move or are freed: storage a reference points into is handed to the keeper,
    // the array going on with a copy (or empty, when `copy` is false).
    void Release(bool copy);

    std::vector<CValue> m_items;
};
