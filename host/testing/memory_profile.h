#pragma once
// The profile and installation state of the tests, held in memory.
#include <map>
#include <string>
#include <utility>

#include "host/profile.h"

class CMemoryProfile : public CHostProfile, public CHostInstallState {
public:
    int GetInt(const std::string& section, const std::string& key, int fallback) override;
    bool SetInt(const std::string& section, const std::string& key, int value) override;
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) override;
    bool SetString(const std::string& section, const std::string& key, const std::string& value) override;
    std::string GetBytes(const std::string& section, const std::string& key) override;
    bool SetBytes(const std::string& section, const std::string& key, const std::string& bytes) override;
    bool Remove(const std::string& section, const std::string& key) override;
    bool Flush() override;

    EInstallRead ReadState(int& state) override;
    bool WriteState(int state) override;

    // The state store exists (with no value) or not; a store is made by the first WriteState.
    void SetStoreExists(bool exists) { m_storeExists = exists; }
    // Writes and flushes fail from now on.
    void FailWrites(bool fail) { m_failWrites = fail; }
    bool Has(const std::string& section, const std::string& key) const;
    int Flushes() const { return m_flushes; }

private:
    std::map<std::pair<std::string, std::string>, std::string> m_values;
    bool m_storeExists = false;
    bool m_hasState = false;
    int m_state = 0;
    bool m_failWrites = false;
    int m_flushes = 0;
};
