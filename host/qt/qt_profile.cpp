#include "host/qt/qt_profile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "host/qt/qt_text.h"

namespace {

QString Key(const std::string& section, const std::string& key) { return ToQt(section) + '/' + ToQt(key); }

const char* const kSetupValue = "Setup";

} // namespace

QString DefaultProfilePath(const std::string& organization, const std::string& application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + ToQt(organization) + '/'
           + ToQt(application) + ".ini";
}

CQtProfile::CQtProfile(const QString& iniPath) : m_settings(iniPath, QSettings::IniFormat) {}

bool CQtProfile::Written() { return m_settings.status() == QSettings::NoError && m_settings.isWritable(); }

int CQtProfile::GetInt(const std::string& section, const std::string& key, int fallback)
{
    bool ok = false;
    const int value = m_settings.value(Key(section, key)).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool CQtProfile::SetInt(const std::string& section, const std::string& key, int value)
{
    m_settings.setValue(Key(section, key), value);
    return Written();
}

std::string CQtProfile::GetString(const std::string& section, const std::string& key, const std::string& fallback)
{
    const QVariant value = m_settings.value(Key(section, key));
    return value.isValid() ? FromQt(value.toString()) : fallback;
}

bool CQtProfile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    m_settings.setValue(Key(section, key), ToQt(value));
    return Written();
}

std::string CQtProfile::GetBytes(const std::string& section, const std::string& key)
{
    return m_settings.value(Key(section, key)).toByteArray().toStdString();
}

bool CQtProfile::SetBytes(const std::string& section, const std::string& key, const std::string& bytes)
{
    m_settings.setValue(Key(section, key), QByteArray::fromStdString(bytes));
    return Written();
}

bool CQtProfile::Remove(const std::string& section, const std::string& key)
{
    m_settings.remove(Key(section, key));
    return Written();
}

bool CQtProfile::Flush()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

EInstallRead CQtInstallState::ReadState(int& state)
{
    if (!QFileInfo(QFileInfo(m_path).absolutePath()).isDir()) {
        state = kSetupUnreadable;
        return EInstallRead::NoStore;
    }
    const QSettings settings(m_path, QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(kSetupValue).toString().trimmed().toInt(&ok);
    if (!ok) {
        state = kSetupFirstStart;
        return EInstallRead::NoValue;
    }
    state = value;
    return EInstallRead::Ok;
}

bool CQtInstallState::WriteState(int state)
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(kSetupValue, state);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
