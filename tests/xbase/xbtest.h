#pragma once
// Helpers of the engine's tests: a temporary folder per test and the independent DBF reader and
// writer (Debian's python3-dbf) run as a child process.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "xbase/field.h"
#include "xbase/xbfile.h"

class CTempDir {
public:
    CTempDir()
    {
        char tmpl[] = "/tmp/xbtestXXXXXX";
        m_path = ::mkdtemp(tmpl);
    }
    ~CTempDir() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Every file opened meanwhile counts as on a network folder: no header mappings.
class CForceRemoteFiles {
public:
    explicit CForceRemoteFiles(bool on) { XbForceRemoteFiles(on); }
    ~CForceRemoteFiles() { XbForceRemoteFiles(false); }
    CForceRemoteFiles(const CForceRemoteFiles&) = delete;
    CForceRemoteFiles& operator=(const CForceRemoteFiles&) = delete;
};

inline CXbField XbF(std::string name, char type, uint16_t len = 0, uint8_t dec = 0)
{
    CXbField f;
    f.name = std::move(name);
    f.type = type;
    f.len = len;
    f.dec = dec;
    return f;
}

// Runs a Python script (UTF-8 source) with the Debian interpreter, which has the dbf module;
// gives its standard output, and its exit status in *status.
inline std::string RunPython(const CTempDir& dir, const std::string& script, int* status)
{
    std::string path = dir.File("script.py");
    std::ofstream(path) << script;
    std::string cmd = "cd '" + dir.Path() + "' && /usr/bin/python3 '" + path + "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
