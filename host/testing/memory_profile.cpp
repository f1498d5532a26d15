#include "host/testing/memory_profile.h"

#include <charconv>

int CMemoryProfile::GetInt(const std::string& section, const std::string& key, int fallback)
{
    const auto it = m_values.find({section, key});
    if (it == m_values.end())
        return fallback;
    int value = 0;
    const char* end = it->second.data() + it->second.size();
    const auto [ptr, ec] = std::from_chars(it->second.data(), end, value);
    return ec == std::errc() && ptr == end ? value : fallback;
}

bool CMemoryProfile::SetInt(const std::string& section, const std::string& key, int value)
{
    return SetString(section, key, std::to_string(value));
}

std::string CMemoryProfile::GetString(const std::string& section, const std::string& key, const std::string& fallback)
{
    const auto it = m_values.find({section, key});
    return it == m_values.end() ? fallback : it->second;
}

bool CMemoryProfile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    if (m_failWrites)
        return false;
    m_values[{section, key}] = value;
    return true;
}

std::string CMemoryProfile::GetBytes(const std::string& section, const std::string& key)
{
    return GetString(section, key, {});
}

bool CMemoryProfile::SetBytes(const std::string& section, const std::string& key, const std::string& bytes)
{
    return SetString(section, key, bytes);
}

bool CMemoryProfile::Remove(const std::string& section, const std::string& key)
{
    if (m_failWrites)
        return false;
    m_values.erase({section, key});
    return true;
}

bool CMemoryProfile::Flush()
{
    ++m_flushes;
    return !m_failWrites;
}

bool CMemoryProfile::Has(const std::string& section, const std::string& key) const
{
    return m_values.count({section, key}) != 0;
}

EInstallRead CMemoryProfile::ReadState(int& state)
{
    if (!m_storeExists) {
        state = kSetupUnreadable;
        return EInstallRead::NoStore;
    }
    if (!m_hasState) {
        state = kSetupFirstStart;
        return EInstallRead::NoValue;
    }
    state = m_state;
    return EInstallRead::Ok;
}

bool CMemoryProfile::WriteState(int state)
{
    if (m_failWrites)
        return false;
    m_storeExists = m_hasState = true;
    m_state = state;
    return true;
}
