#pragma once
// Another user on the same files: a forked process that opens the table shared on its own and
// does what the test asks, one command at a time, answering when it is done.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dbtable.h"

class CPeer {
public:
    // path: the .DBF; indexCount: its index files to keep up to date.
    CPeer(const std::string& path, int indexCount)
    {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            Serve(path, indexCount, toChild[0], toParent[1]);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_out = toChild[1];
        m_in = toParent[0];
        EXPECT_TRUE(Do("O"));
    }
    ~CPeer()
    {
        if (m_pid <= 0)
            return;
        Do("Q");
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        ::close(m_out);
        ::close(m_in);
    }
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // "L n" hold the lock of record n, "U n" let it go, "N n text" write NAME, "D n" delete,
    // "A text qty" append. True when it was done.
    bool Do(const std::string& command)
    {
        const std::string line = command + "\n";
        if (::write(m_out, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        char c = 0;
        return ::read(m_in, &c, 1) == 1 && c == 'y';
    }

private:
    static void Serve(const std::string& path, int indexCount, int in, int out)
    {
        CDbTable t;
        std::string line;
        char c;
        while (::read(in, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            bool ok = true;
            const char op = line.empty() ? 'Q' : line[0];
            const std::string arg = line.size() > 2 ? line.substr(2) : std::string();
            const uint32_t record = static_cast<uint32_t>(std::atoi(arg.c_str()));
            const size_t space = arg.find(' ');
            const std::string rest = space == std::string::npos ? std::string() : arg.substr(space + 1);
            switch (op) {
            case 'O':
                ok = t.Open(path, "PEER", true, false, indexCount);
                if (ok && indexCount > 0)
                    t.SetOrder(1);
                break;
            case 'L':
                t.GoTo(record, false);
                ok = t.HoldRecordLock(record);
                break;
            case 'U': t.ReleaseRecordLock(record); break;
            case 'N':
                t.GoTo(record, false);
                t.Refresh(false);
                t.PutText(0, rest);
                ok = t.Flush();
                break;
            case 'D':
                t.GoTo(record, false);
                ok = t.Delete();
                break;
            case 'A': {
                ok = t.Append(false, false, nullptr, nullptr);
                const size_t s = arg.find(' ');
                t.PutText(0, arg.substr(0, s));
                t.PutDouble(1, std::atof(arg.substr(s + 1).c_str()));
                ok = ok && t.Flush();
                break;
            }
            case 'Q':
                (void)!::write(out, "y", 1);
                t.Close();
                return;
            }
            (void)!::write(out, ok ? "y" : "n", 1);
            line.clear();
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
};
