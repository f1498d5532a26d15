/*
 * Plays the printer's side of IPP over HTTP on a Unix socket. One thread runs Serve, which accepts
 * connections and starts a Talk thread for each; Talk reads the HTTP requests, passes their bodies
 * to Answer and sends back what it returns. Answer parses the attributes and creates or changes
 * entries of the job list, which the mutex guards because talkers and callers of Jobs() reach it
 * from different threads. Shutdown has a fixed order: accepting stops first, then the talkers are
 * woken and joined, and the descriptors are closed last.
 */
#include "fake_ipp_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace {

constexpr int kCreateJob = 0x0005;
constexpr int kSendDocument = 0x0006;
constexpr int kCancelJob = 0x0008;
constexpr int kGetPrinterAttributes = 0x000B;

// Buffered reading of one connection; false once the peer has gone.
class CReader {
public:
    explicit CReader(int fd) : m_fd(fd) {}
    // Searches the buffer for a line end and reads more until there is one, so a CR LF split
    // between two reads is still found. The line comes back without its CR LF; what follows stays
    // buffered for the next Line or Bytes call.
    bool Line(std::string& line)
    {
        for (;;) {
            const size_t eol = m_buffer.find("\r\n");
            if (eol != std::string::npos) {
                line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 2);
                return true;
            }
            if (!Fill())
                return false;
        }
    }
    // Appends to out instead of replacing it, which lets the chunks of a body collect in one
    // string. A count of 0 succeeds without reading, and a failure leaves out as it was.
    bool Bytes(size_t n, std::string& out)
    {
        while (m_buffer.size() < n)
            if (!Fill())
                return false;
        out.append(m_buffer, 0, n);
        m_buffer.erase(0, n);
        return true;
    }

private:
    bool Fill()
    {
        char chunk[4096];
        // recv gives 0 when the peer has closed or the destructor has shut the socket down, and a
        // negative value on an error; both end the reading.
        const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(got));
        return true;
    }
    int m_fd;
    std::string m_buffer;
};

bool SendAll(int fd, const std::string& s)
{
    size_t sent = 0;
    while (sent < s.size()) {
        // send may take just a part, so the loop goes on from the first unsent byte. MSG_NOSIGNAL
        // turns a vanished peer into an error return; the SIGPIPE raised otherwise would by
        // default end the test process.
        const ssize_t n = send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Big-endian: the bytes 01 2C give 300. The casts keep bytes above 0x7F from being sign-extended.
// The caller must make sure that at + 1 is still inside the string.
int Be16(const std::string& s, size_t at)
{
    return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

// The request's attributes by name (first value) and the bytes after them: the document.
bool ParseIpp(const std::string& body, int& operation, std::string& requestId,
              std::map<std::string, std::string>& attributes, std::string& data)
{
    // Eight header bytes (version, operation, request id) and at least the tag that ends the
    // attributes.
    if (body.size() < 9)
        return false;
    operation = Be16(body, 2);
    // Kept as four raw bytes, since the reply just echoes it.
    requestId = body.substr(4, 4);
    size_t at = 8;
    std::string name;
    while (at < body.size()) {
        const auto tag = static_cast<unsigned char>(body[at++]);
        // The end-of-attributes tag is the one successful way out; a body that runs out before it
        // is refused.
        if (tag == 0x03) {
            data = body.substr(at);
            return true;
        }
        if (tag < 0x10)
            continue; // a group begins
        if (at + 2 > body.size())
            return false;
        const int nameLength = Be16(body, at);
        at += 2;
        if (at + nameLength + 2 > body.size())
            return false;
        // An empty name marks a further value of the attribute before it, so the last name is
        // kept.
        if (nameLength > 0)
            name = body.substr(at, nameLength);
        at += nameLength;
        const int valueLength = Be16(body, at);
        at += 2;
        if (at + valueLength > body.size())
            return false;
        // emplace leaves an existing entry alone, which is how the first of several values wins.
        attributes.emplace(name, body.substr(at, valueLength));
        at += valueLength;
    }
    return false;
}

// Lays an attribute out as the tag, a two-byte length with the name, and a two-byte length with
// the value. An empty name makes it a further value of the preceding attribute.
void Attribute(std::string& out, unsigned char tag, const std::string& name, const std::string& value)
{
    out += static_cast<char>(tag);
    out += static_cast<char>(name.size() >> 8);
    out += static_cast<char>(name.size() & 0xFF);
    out += name;
    out += static_cast<char>(value.size() >> 8);
    out += static_cast<char>(value.size() & 0xFF);
    out += value;
}

std::string Int32(int v)
{
    std::string s(4, '\0');
    // The highest byte goes first: 300 becomes 00 00 01 2C.
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
}

// What the client library asks of a printer before it creates a job on it.
std::string PrinterGroup(const std::string& printer)
{
    std::string out("\x04", 1);
    Attribute(out, 0x42, "printer-name", printer);
    Attribute(out, 0x45, "printer-uri-supported", "ipp://localhost/printers/" + printer);
    Attribute(out, 0x44, "uri-security-supported", "none");
    Attribute(out, 0x44, "uri-authentication-supported", "none");
    Attribute(out, 0x23, "printer-state", Int32(3));
    Attribute(out, 0x44, "printer-state-reasons", "none");
    Attribute(out, 0x22, "printer-is-accepting-jobs", std::string(1, '\x01'));
    Attribute(out, 0x23, "printer-type", Int32(0));
    Attribute(out, 0x41, "printer-info", printer);
    bool first = true;
    // The first value carries the attribute's name and the later ones an empty name, which is how
    // IPP writes a list.
    for (int op : {2, 4, 5, 6, 8, 9, 10, 11}) {
        Attribute(out, 0x23, first ? "operations-supported" : "", Int32(op));
        first = false;
    }
    Attribute(out, 0x49, "document-format-supported", "application/octet-stream");
    Attribute(out, 0x49, "", "application/vnd.cups-raw");
    Attribute(out, 0x49, "document-format-default", "application/octet-stream");
    return out;
}

std::string PrinterOf(const std::string& uri)
{
    const size_t at = uri.find("/printers/");
    return at == std::string::npos ? std::string() : uri.substr(at + 10);
}

std::string Response(int status, const std::string& requestId, int jobId, const std::string& groups = {})
{
    // The length is passed because the second version byte is a NUL, at which a plain literal
    // would end.
    std::string out("\x02\x00", 2);
    out += static_cast<char>(status >> 8);
    out += static_cast<char>(status & 0xFF);
    out += requestId;
    out += '\x01';
    Attribute(out, 0x47, "attributes-charset", "utf-8");
    Attribute(out, 0x48, "attributes-natural-language", "en");
    // A jobId of 0 leaves the job group out, as for errors and printer attributes.
    if (jobId > 0) {
        out += '\x02';
        Attribute(out, 0x21, "job-id", Int32(jobId));
        Attribute(out, 0x23, "job-state", Int32(3));
    }
    out += groups;
    out += '\x03';
    return out;
}

} // namespace

CFakeIppServer::CFakeIppServer(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit together with its closing NUL. As with a failed bind, m_listener stays
    // -1, so Listening() is false and no thread starts.
    if (socketPath.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    // Set before the thread starts, because Serve polls it at once.
    m_listener = fd;
    m_thread = std::thread([this] { Serve(); });
}

CFakeIppServer::~CFakeIppServer()
{
    // With the accepting thread joined, neither m_connections nor m_talkers can grow, so both are
    // walked without the lock. A descriptor is closed after its talker has ended; closed earlier,
    // its number could be reused while the talker still reads from it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // A client may keep its connection open; shutting it down wakes the talker waiting on it.
    for (int fd : m_connections)
        shutdown(fd, SHUT_RDWR);
    for (std::thread& t : m_talkers)
        t.join();
    for (int fd : m_connections)
        close(fd);
    if (m_listener >= 0)
        close(m_listener);
}

std::vector<CFakeIppJob> CFakeIppServer::Jobs()
{
    std::lock_guard lock(m_mutex);
    return m_jobs;
}

void CFakeIppServer::Serve()
{
    while (!m_stop) {
        pollfd listening{m_listener, POLLIN, 0};
        // The 20 ms timeout brings the loop back to m_stop even when nobody connects.
        if (poll(&listening, 1, 20) <= 0)
            continue;
        if (listening.revents & POLLIN) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection >= 0) {
                std::lock_guard lock(m_mutex);
                m_connections.push_back(connection);
                m_talkers.emplace_back([this, connection] { Talk(connection); });
            }
        }
    }
}

// One connection, request after request, until the client closes it.
void CFakeIppServer::Talk(int connection)
{
    CReader in(connection);
    std::string line;
    while (!m_stop && in.Line(line)) {
        if (line.empty())
            continue;
        // The path lies between the first and the last blank: "POST /printers/kassa HTTP/1.1"
        // gives /printers/kassa.
        const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        const std::string path = line.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t length = 0;
        bool chunked = false, expectContinue = false;
        while (in.Line(line) && !line.empty()) {
            // HTTP header names may come in either case, so the prefixes are compared with a
            // lowercase copy.
            std::string lower = line;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.rfind("content-length:", 0) == 0)
                length = std::stoul(lower.substr(15));
            else if (lower.rfind("transfer-encoding:", 0) == 0 && lower.find("chunked") != std::string::npos)
                chunked = true;
            else if (lower.rfind("expect:", 0) == 0 && lower.find("100-continue") != std::string::npos)
                expectContinue = true;
        }
        // A client that asks for this may hold its body back until the interim reply, while the
        // reads below wait for that body.
        if (expectContinue && !SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n"))
            return;
        std::string body;
        if (chunked) {
            for (;;) {
                if (!in.Line(line))
                    return;
                // Chunk sizes are hexadecimal: "1a" announces 26 bytes. A size of 0 ends the body.
                const size_t size = std::stoul(line, nullptr, 16);
                if (size == 0) {
                    in.Line(line);
                    break;
                }
                // The CR LF after a chunk's data is not part of the body; Line reads it away.
                if (!in.Bytes(size, body) || !in.Line(line))
                    return;
            }
        } else if (!in.Bytes(length, body)) {
            return;
        }
        const std::string answer = Answer(path, body);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: "
                                 + std::to_string(answer.size()) + "\r\n\r\n";
        if (!SendAll(connection, head + answer))
            return;
    }
}

std::string CFakeIppServer::Answer(const std::string&, const std::string& body)
{
    int operation = 0;
    std::string requestId(4, '\0'), data;
    std::map<std::string, std::string> attributes;
    if (!ParseIpp(body, operation, requestId, attributes, data))
        return Response(0x0400, requestId, 0);
    const std::string printer = PrinterOf(attributes["printer-uri"]);
    // Answered before the lock is taken, since it touches no job.
    if (operation == kGetPrinterAttributes)
        return printer.empty() ? Response(0x0406, requestId, 0) : Response(0, requestId, 0, PrinterGroup(printer));
    std::lock_guard lock(m_mutex);
    if (operation == kCreateJob) {
        CFakeIppJob job;
        // Ids count from 1 and jobs are not removed, so job n is found at m_jobs[n - 1].
        job.id = static_cast<int>(m_jobs.size()) + 1;
        job.printer = printer;
        job.name = attributes["job-name"];
        m_jobs.push_back(job);
        return Response(0, requestId, job.id);
    }
    const std::string id = attributes["job-id"];
    // The id arrives as four raw bytes: 00 00 00 02 gives 2. A missing id or one of another length
    // becomes 0, which the range check refuses.
    const int jobId = id.size() == 4 ? (Be16(id, 0) << 16) | Be16(id, 2) : 0;
    if (jobId < 1 || jobId > static_cast<int>(m_jobs.size()))
        return Response(0x0406, requestId, 0); // not found
    CFakeIppJob& job = m_jobs[jobId - 1];
    if (operation == kSendDocument) {
        job.format = attributes["document-format"];
        // Appends, so the data of several Send-Document requests for one job joins up in order of
        // arrival.
        job.data += data;
        job.documentDone = true;
        return Response(0, requestId, jobId);
    }
    if (operation == kCancelJob) {
        job.cancelled = true;
        return Response(0, requestId, 0);
    }
    return Response(0x0501, requestId, 0); // operation not supported
}
