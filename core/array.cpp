#include "core/array.h"

#include <algorithm>
#include <new>

// ---- CValueArray ----

namespace {
thread_local CValueArrayKeeper* currentKeeper = nullptr;
} // namespace

CValueArrayKeeper* CValueArray::SetKeeper(CValueArrayKeeper* keeper)
{
    CValueArrayKeeper* const previous = currentKeeper;
    currentKeeper = keeper;
    return previous;
}

void CValueArray::Release(bool copy)
{
    CValueArrayKeeper* const keeper = currentKeeper;
    if (!keeper || m_items.empty() || !keeper->RefersInto(m_items.data(), m_items.data() + m_items.size()))
        return;
    std::vector<CValue> kept;
    if (copy)
        kept = m_items; // the elements as values: references keep the old ones
    kept.swap(m_items);
    keeper->Keep(std::move(kept));
}

CValueArray& CValueArray::operator=(const CValueArray& other)
{
    if (this != &other) {
        CValueArray copy(other); // the source may be one of our own elements
        m_items.swap(copy.m_items);
    }
    return *this;
}

CValueArray& CValueArray::operator=(CValueArray&& other) noexcept
{
    if (this != &other) {
        RemoveAll();
        m_items = std::move(other.m_items);
    }
    return *this;
}

CValue* CValueArray::ElementAt(int i) { return i >= 0 && i < Count() ? &m_items[static_cast<size_t>(i)] : nullptr; }

const CValue* CValueArray::ElementAt(int i) const
{
    return i >= 0 && i < Count() ? &m_items[static_cast<size_t>(i)] : nullptr;
}

int CValueArray::Append(const CValue& value)
{
    CValue copy(value); // before the storage may move under a value that lives in it
    return Append(std::move(copy));
}

int CValueArray::Append(CValue&& value)
{
    if (m_items.size() == m_items.capacity())
        Release(true);
    m_items.push_back(std::move(value));
    return Count();
}

void CValueArray::InsertAt(int position, const CValue& value)
{
    CValue copy(value);
    Release(true);
    position = std::clamp(position, 0, Count());
    m_items.insert(m_items.begin() + position, std::move(copy));
}

void CValueArray::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    Release(true);
    CValue removed(std::move(m_items[static_cast<size_t>(index)]));
    m_items.erase(m_items.begin() + index);
}

void CValueArray::SetSize(int count)
{
    if (count < 0 || count == Count())
        return;
    if (count < Count() || static_cast<size_t>(count) > m_items.capacity())
        Release(true);
    if (count < Count()) {
        // Taken out first, destroyed after: an element's payload may reach back into this array.
        std::vector<CValue> surplus(std::make_move_iterator(m_items.begin() + count),
                                    std::make_move_iterator(m_items.end()));
        m_items.resize(static_cast<size_t>(count));
    } else {
        m_items.resize(static_cast<size_t>(count));
    }
}

void CValueArray::RemoveAll()
{
    Release(false);
    std::vector<CValue> old;
    old.swap(m_items);
}

// ---- array operations of CValue ----

CValue& CValue::At(int index)
{
    CValue& v = Deref();
    CValue* e = v.ElementAt(index);
    return e ? *e : v;
}

const CValue& CValue::At(int index) const
{
    const CValue& v = Deref();
    const CValue* e = v.ElementAt(index);
    return e ? *e : v;
}

CValue* CValue::ElementAt(int index)
{
    CValueArray* a = Array();
    return a ? a->ElementAt(index) : nullptr;
}

const CValue* CValue::ElementAt(int index) const
{
    const CValueArray* a = Array();
    return a ? a->ElementAt(index) : nullptr;
}

namespace {

// NIL becomes an empty array first, as the growing operations expect.
CValueArray* GrowableArray(CValue& v)
{
    if (v.Type() == ValueTag::Nil)
        v.MakeArray(0);
    return v.Array();
}

} // namespace

int CValue::ArrayAppend(const CValue& value)
{
    CValue& v = Deref();
    CValueArray* a = GrowableArray(v);
    if (!a)
        return v.m_width;
    v.m_width = a->Append(value);
    return v.m_width;
}

void CValue::ArrayInsert(const CValue& value, int position)
{
    CValue& v = Deref();
    CValueArray* a = GrowableArray(v);
    if (!a)
        return;
    a->InsertAt(position, value);
    v.m_width = a->Count();
}

void CValue::ArrayDelete(int index)
{
    CValue& v = Deref();
    CValueArray* a = v.Array();
    if (!a)
        return;
    a->RemoveAt(index);
    v.m_width = a->Count();
}

void CValue::ArrayResize(int count)
{
    CValue& v = Deref();
    CValueArray* a = GrowableArray(v);
    if (!a || count < 0)
        return;
    a->SetSize(count);
    v.m_width = a->Count();
}

void CValue::FillArray(const CValue& value)
{
    CValue& v = Deref();
    CValueArray* a = v.Array();
    if (!a)
        return;
    const CValue fill(value); // the fill may be one of the elements
    for (CValue& e : *a)
        e.Assign(fill);
}

void CValue::MakeArray(int count)
{
    CValue& v = Deref();
    auto* a = new (std::nothrow) CValueArray();
    v.Clear();
    if (!a)
        return;
    a->SetSize(std::max(count, 0));
    v.m_tag = ValueTag::Array;
    v.m_payload.array = a;
    v.m_width = a->Count();
}

int CValue::FindIf(const std::function<bool(const CValue&)>& predicate)
{
    CValue& v = Deref();
    CValueArray* a = GrowableArray(v);
    if (!a || !predicate)
        return -1;
    for (int i = 0; i < a->Count(); ++i)
        if (predicate((*a)[i]))
            return i;
    return -1;
}

void CValue::Sort(const std::function<int(const CValue&, const CValue&)>& comparator)
{
    CValue& v = Deref();
    if (GrowableArray(v))
        v.ExchangeSort(comparator);
}

void CValue::ExchangeSort(const std::function<int(const CValue&, const CValue&)>& comparator)
{
    CValueArray* const sorted = m_payload.array;
    CValueArray& a = *sorted;
    const int n = a.Count();
    // A consistent order is reached within n passes; the bound keeps an inconsistent comparator
    // (one that answers "greater" both ways) from running forever.
    for (int pass = 0; pass < n; ++pass) {
        bool exchanged = false;
        for (int i = 0; i + 1 < a.Count(); ++i) {
            const int c = comparator ? comparator(a[i], a[i + 1]) : a[i].Compare(a[i + 1], false);
            // A comparator that is a script may have replaced or shrunk the array: stop there.
            if (m_tag != ValueTag::Array || m_payload.array != sorted || i + 1 >= a.Count())
                return;
            if (c > 0) {
                a[i].Swap(a[i + 1]);
                exchanged = true;
            }
        }
        if (!exchanged)
            break;
    }
}

int CValue::Find(const CValue& value, int start) const
{
    const CValue& v = Deref();
    const CValue& what = value.Deref();
    if (v.IsString()) {
        if (!what.IsString() || start < 0 || start >= v.m_width)
            return -1;
        const std::string_view hay = v.TextView();
        const size_t pos = hay.find(what.TextView(), static_cast<size_t>(start));
        return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
    }
    const CValueArray* a = v.Array();
    if (!a)
        return -1;
    for (int i = std::max(start, 0); i < a->Count(); ++i) {
        const CValue& e = (*a)[i].Deref();
        if (e.Type() == ValueTag::Array) {
            if (e.Count() > 0 && (*e.Array())[0].IsEqual(what))
                return i;
        } else if (e.IsEqual(what)) {
            return i;
        }
    }
    return -1;
}
