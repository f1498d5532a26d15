#pragma once
// The user's settings store: an INI file under the user's configuration folder, addressed by
// section and key ("Start", "Worked"). Texts are CP1251.
#include <string>

class CHostProfile {
public:
    virtual ~CHostProfile() = default;
    virtual int GetInt(const std::string& section, const std::string& key, int fallback) = 0;
    virtual bool SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) = 0;
    virtual bool SetString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Raw bytes such as a tool-bar state; an empty result when the key is missing.
    virtual std::string GetBytes(const std::string& section, const std::string& key) = 0;
    virtual bool SetBytes(const std::string& section, const std::string& key, const std::string& bytes) = 0;
    virtual bool Remove(const std::string& section, const std::string& key) = 0;
    // Writes what was set to the file; false when it cannot be written.
    virtual bool Flush() = 0;
};

// The installation state, kept beside the profile and outside the data.
constexpr int kSetupUnreadable = 100; // the store itself is missing
constexpr int kSetupFirstStart = 1000;
constexpr int kSetupUpgrade = 2000;
constexpr int kSetupNormal = 1958;

enum class EInstallRead {
    Ok,      // state holds the stored value
    NoValue, // the store exists without a value: state is kSetupFirstStart
    NoStore, // there is no store: state is kSetupUnreadable
};

class CHostInstallState {
public:
    virtual ~CHostInstallState() = default;
    virtual EInstallRead ReadState(int& state) = 0;
    // Creates the store when it is missing.
    virtual bool WriteState(int state) = 0;
};
