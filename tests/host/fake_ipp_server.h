#pragma once
// A print scheduler just large enough for the raw port's test: it listens on a local socket, takes
// Get-Printer-Attributes, Create-Job, Send-Document and Cancel-Job, and keeps every job's document bytes as they
// arrived.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CFakeIppJob {
    int id = 0;
    std::string printer; // from the printer's URI, ipp://.../printers/<name>
    std::string name;    // job-name
    std::string format;  // document-format
    std::string data;
    bool documentDone = false;
    bool cancelled = false;
};

class CFakeIppServer {
public:
    explicit CFakeIppServer(const std::string& socketPath);
    ~CFakeIppServer();
    CFakeIppServer(const CFakeIppServer&) = delete;
    CFakeIppServer& operator=(const CFakeIppServer&) = delete;

    bool Listening() const { return m_listener >= 0; }
    std::vector<CFakeIppJob> Jobs();

private:
    void Serve();
    void Talk(int connection);
    std::string Answer(const std::string& path, const std::string& body);

    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<CFakeIppJob> m_jobs;
    std::thread m_thread;
    std::vector<std::thread> m_talkers; // one a connection, joined at the end
    std::vector<int> m_connections;
};
