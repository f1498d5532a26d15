#pragma once
// A folder that the code under test cannot write, also when the tests run as root.
#include <filesystem>
#include <functional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `check` in a child whose view of `folder` cannot be written: a read-only bind mount in a
// mount namespace of its own, where even root is refused, else the folder's write bits taken
// away. The child's exit status: 0 passed, 1 failed, 77 neither way could be had.
inline int RunOnReadOnlyFolder(const std::string& folder, const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return 77;
    if (child == 0) {
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                ::_exit(77);
        } else {
            for (const auto& e : std::filesystem::directory_iterator(folder))
                ::chmod(e.path().c_str(), 0444);
            ::chmod(folder.c_str(), 0555);
        }
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    const bool waited = ::waitpid(child, &status, 0) == child;
    if (::geteuid() != 0) { // the bits the child took, given back
        ::chmod(folder.c_str(), 0755);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    }
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
