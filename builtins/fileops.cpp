#include "builtins/fileops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "builtins/library.h"
#include "core/dbregistry.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

const char* OperationText(EFileOp op)
{
    switch (op) {
    case EFileOp::Delete: return "Удаление файла.";
    case EFileOp::Create: return "Создание файла.";
    case EFileOp::Write: return "Запись в файл.";
    case EFileOp::Read: return "Чтение файла.";
    }
    return "";
}

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool TryDelete(const std::string& native)
{
    if (!CanTakeExclusively(native))
        return false;
    return ::unlink(native.c_str()) == 0;
}

bool TryCreate(const std::string& native)
{
    CFd fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return fd.Get() >= 0 && fd.Close();
}

// The text goes to a temporary file beside the target, which replaces the target only once every
// byte is written: a failed write never leaves a cut file in its place.
bool TryWrite(const std::string& native, const CValue& value)
{
    if (value.Type() != ValueTag::Text && value.Type() != ValueTag::Memo)
        return false;
    struct stat st {};
    const bool exists = ::stat(native.c_str(), &st) == 0;
    if (exists && !CanTakeExclusively(native))
        return false;
    const CPathParts parts(native);
    std::string temp = parts.Drive() + parts.Folder() + ".fwrite.XXXXXX";
    CFd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0)
        return false;
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const bool written = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), value.TextView()) && fd.Close();
    if (!written || ::rename(temp.c_str(), native.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool TryRead(const std::string& native, CValue& value)
{
    CFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (got != bytes.size())
        return false;
    value.SetText(bytes);
    return true;
}

} // namespace

bool NativePath(const std::string& scriptPath, std::string& native)
{
    if (scriptPath.empty())
        return false;
    if (const auto& map = ScriptServices().mapPath)
        return map(scriptPath, native);
    native = DbMapPath(scriptPath);
    return !native.empty();
}

bool CanTakeExclusively(const std::string& native)
{
    CFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    return !FileInUse(native);
}

bool FileOp(EFileOp op, const std::string& native, const std::string& shownName, int tries, CValue& value)
{
    if (op == EFileOp::Create || op == EFileOp::Write)
        MakeFolders(native);
    for (int i = 0; i < tries; ++i) {
        bool ok = false;
        switch (op) {
        case EFileOp::Delete: ok = TryDelete(native); break;
        case EFileOp::Create: ok = TryCreate(native); break;
        case EFileOp::Write: ok = TryWrite(native, value); break;
        case EFileOp::Read: ok = TryRead(native, value); break;
        }
        if (ok)
            return true;
    }
    MessageBoxText(FillMessage(LoadString(kMsgAccessDenied), {Utf8ToCp1251(OperationText(op)), shownName}),
                   kMsgAccessDenied);
    return false;
}
