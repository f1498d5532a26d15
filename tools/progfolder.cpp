#include "tools/progfolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "host/profile.h"
#include "host/ui.h"
#include "tools/seedgen.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;

namespace {

// The reason of a failed call as the user reads it; the toolkit's English texts are not shown.
std::string Reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return "нет прав на запись";
    case ENOSPC:
    case EDQUOT: return "нет места на диске";
    case ENOTDIR:
    case EEXIST: return "на пути стоит файл, а не папка";
    case ENOENT: return "нет такой папки";
    default: return "ошибка " + std::to_string(error);
    }
}

bool NotMade(std::string& message, const std::string& detail)
{
    message = "Папка программы не создаётся: " + detail;
    return false;
}

bool Foreign(std::string& message, const fs::path& folder)
{
    message = "В папке " + folder.string() + " нет таблиц программы";
    return false;
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Whether the folder holds anything besides what a first start puts there before its first table.
bool HoldsOtherFiles(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != kProgramFolderLock && name != kProgramFolderMarker)
            return true;
    }
    return false;
}

// Complete: the table list is there, and no marker is left. The table list is looked at first: the
// marker is written before it and removed after everything else.
bool IsComplete(const fs::path& folder)
{
    return Exists(SeedFilePath(folder.string(), "BASES", ".DBF")) && !Exists(folder / kProgramFolderMarker);
}

bool SyncPath(const fs::path& path, bool folder)
{
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    ::close(fd);
    return synced;
}

// Every file and folder entry of the tree on the disk, so that the marker goes only after them.
bool SyncTree(const fs::path& folder)
{
    std::error_code ec;
    bool synced = true;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        synced = SyncPath(it->path(), it->is_directory(ec)) && synced;
    return !ec && SyncPath(folder, true) && synced;
}

// The exclusive lock of the generation; a second first start waits here for the first.
class CGenerationLock {
public:
    explicit CGenerationLock(const fs::path& file)
    {
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                return;
            }
        }
        m_held = true;
    }
    ~CGenerationLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // lets go of the lock
    }
    CGenerationLock(const CGenerationLock&) = delete;
    CGenerationLock& operator=(const CGenerationLock&) = delete;
    bool Held() const { return m_held; }
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_held = false;
};

bool WriteMarker(const fs::path& folder, std::string& message)
{
    const fs::path marker = folder / kProgramFolderMarker;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return NotMade(message, marker.string() + ": " + Reason(errno));
    static const char kText[] = "generation in progress\n";
    const bool written = ::write(fd, kText, sizeof kText - 1) == ssize_t(sizeof kText - 1) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || !SyncPath(folder, true))
        return NotMade(message, marker.string() + ": " + Reason(written ? errno : error));
    return true;
}

} // namespace

std::string ChooseProgramFolder(CHostProfile* profile, const std::string& defaultFolder)
{
    std::string key = profile ? profile->GetString(kSettingsSection, kProgramFolderKey, {}) : std::string();
    key.erase(key.find_last_not_of(" \t") + 1);
    key.erase(0, key.find_first_not_of(" \t"));
    return key.empty() ? defaultFolder : Cp1251ToUtf8(key);
}

bool PrepareProgramFolder(const std::string& folderText, const std::string& seedDir, std::string& message)
{
    std::error_code ec;
    const fs::path folder = fs::absolute(folderText, ec);
    if (ec)
        return NotMade(message, folderText + ": " + Reason(ec.value()));
    if (IsComplete(folder))
        return true;
    const bool existed = fs::is_directory(folder, ec);
    if (existed && !Exists(folder / kProgramFolderMarker) && !Exists(SeedFilePath(folder.string(), "BASES", ".DBF"))
        && HoldsOtherFiles(folder))
        return Foreign(message, folder);
    if (!existed && !fs::create_directories(folder, ec) && !fs::is_directory(folder))
        return NotMade(message, folder.string() + ": " + Reason(ec.value()));

    const CGenerationLock lock(folder / kProgramFolderLock);
    if (!lock.Held())
        return NotMade(message, (folder / kProgramFolderLock).string() + ": " + Reason(lock.Error()));
    // The first start that held the lock before this one may have made it meanwhile.
    if (IsComplete(folder))
        return true;
    if (!Exists(folder / kProgramFolderMarker) && HoldsOtherFiles(folder))
        return Foreign(message, folder);
    if (!WriteMarker(folder, message))
        return false;
    std::string error;
    if (!GenerateProgramFolder(seedDir, folder.string(), error))
        return NotMade(message, error); // the marker stays: the next start generates again
    if (!SyncTree(folder))
        return NotMade(message, folder.string() + ": " + Reason(errno));
    if (!fs::remove(folder / kProgramFolderMarker, ec) || !SyncPath(folder, true))
        return NotMade(message, (folder / kProgramFolderMarker).string() + ": " + Reason(ec ? ec.value() : errno));
    return true;
}

bool OpenProgramFolder(CHostUi& ui, CHostProfile* profile, const std::string& defaultFolder, std::string& folder)
{
    folder = ChooseProgramFolder(profile, defaultFolder);
    std::string message;
    if (PrepareProgramFolder(folder, SeedSourceDir(), message)) {
        std::error_code ec;
        folder = fs::absolute(folder, ec).string();
        return true;
    }
    std::fprintf(stderr, "larimos: %s\n", message.c_str());
    ui.Message(Utf8ToCp1251(message), EHostIcon::Error);
    return false;
}
