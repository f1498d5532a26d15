#include "core/bitset.h"

#include "core/value.h"

bool CValue::BitOp(int k, BitOpKind kind, bool flag)
{
    CValue& v = Deref();
    if (v.m_tag != ValueTag::BitSet || v.m_width == 0)
        return false;
    const int n = v.BitCount();
    if (k < 1 || k > n)
        return false;
    // The count in the block may claim more bits than the bytes hold (a field read from elsewhere).
    const int byte = (k - 1) / 8;
    if (byte >= v.m_width)
        return false;
    unsigned char& b = v.m_payload.bits[2 + byte];
    const unsigned char mask = static_cast<unsigned char>(1u << ((k - 1) % 8));
    const bool old = (b & mask) != 0;
    switch (kind) {
    case BitOpKind::Set: b |= mask; break;
    case BitOpKind::Clear: b &= static_cast<unsigned char>(~mask); break;
    case BitOpKind::Test: break;
    case BitOpKind::Put:
        if (flag)
            b |= mask;
        else
            b &= static_cast<unsigned char>(~mask);
        break;
    }
    return old;
}

bool CValue::SetBit(int k) { return BitOp(k, BitOpKind::Set, true); }
bool CValue::ClearBit(int k) { return BitOp(k, BitOpKind::Clear, false); }
bool CValue::TestBit(int k) const { return const_cast<CValue*>(this)->BitOp(k, BitOpKind::Test, false); }
bool CValue::PutBit(int k, const bool* flag) { return BitOp(k, BitOpKind::Put, flag ? *flag : true); }
