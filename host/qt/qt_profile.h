#pragma once
// The profile and the installation state in an INI file through QSettings, by default under the
// user's configuration folder: <config>/<organization>/<application>.ini.
#include <QSettings>
#include <QString>

#include "host/profile.h"

// The INI path of an organization and application (CP1251 names, e.g. strings 700 and 900).
QString DefaultProfilePath(const std::string& organization, const std::string& application);

class CQtProfile : public CHostProfile {
public:
    explicit CQtProfile(const QString& iniPath);

    int GetInt(const std::string& section, const std::string& key, int fallback) override;
    bool SetInt(const std::string& section, const std::string& key, int value) override;
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) override;
    bool SetString(const std::string& section, const std::string& key, const std::string& value) override;
    std::string GetBytes(const std::string& section, const std::string& key) override;
    bool SetBytes(const std::string& section, const std::string& key, const std::string& bytes) override;
    bool Remove(const std::string& section, const std::string& key) override;
    bool Flush() override;

private:
    bool Written();

    QSettings m_settings;
};

// The state lives as "Setup" at the top of the INI file; a missing folder is a missing store.
class CQtInstallState : public CHostInstallState {
public:
    explicit CQtInstallState(const QString& iniPath) : m_path(iniPath) {}
    EInstallRead ReadState(int& state) override;
    bool WriteState(int state) override;

private:
    QString m_path;
};
