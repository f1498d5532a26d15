#include "shell/setupkey.h"

bool CSetupKey::Open(int* state, bool create)
{
    m_open = false;
    if (!create && state)
        *state = kSetupUnreadable;
    if (!m_store)
        return false;
    if (create) {
        m_open = m_store->WriteState(state ? *state : kSetupFirstStart);
        return m_open;
    }
    int value = kSetupUnreadable;
    switch (m_store->ReadState(value)) {
    case EInstallRead::NoStore: return false;
    case EInstallRead::NoValue:
        m_open = true;
        if (state)
            *state = kSetupFirstStart;
        return false;
    case EInstallRead::Ok: break;
    }
    m_open = true;
    if (state)
        *state = value;
    return true;
}

bool CSetupKey::WriteState(int state) { return m_open && m_store && m_store->WriteState(state); }
