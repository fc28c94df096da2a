// The probe server and its children.
#include "memory_probe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>

namespace rk::bench {
namespace {

// The server's process id and the parent's ends of the two pipes. -1 means not running, and
// stopMemoryProbes resets to that.
struct Server {
    pid_t pid = -1;
    int requests = -1;  // parent -> server: "name\targument\n"
    int replies = -1;   // server -> parent: "ok START PEAK\n" or "error MESSAGE\n"
};

Server& server() {
    static Server s;
    return s;
}

// Probes by name. Children of the server see this map as it was when the server was forked.
std::map<std::string, std::function<void(const std::string&)>>& probes() {
    static std::map<std::string, std::function<void(const std::string&)>> registered;
    return registered;
}

// A "Name:   value kB" line of /proc/self/status, in KiB; -1 when it is missing.
int64_t statusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The name must be followed directly by a colon. For VmRSS:   5120 kB, std::stoll skips
        // the spaces and stops at kB, giving 5120.
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':')
            return std::stoll(line.substr(name.size() + 1));
    }
    return -1;
}

// Loops because write may take only part of the text. An interrupted call is retried; zero or an
// error gives false.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// One line without its newline; false at the end of the input before a whole line.
bool readLine(int fd, std::string& line) {
    // Reads one byte at a time so nothing past the newline is taken from the pipe, which leaves
    // the next line whole for the next call.
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

// Replies are single lines, so a line break inside an error message would split one reply into
// two.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

// In a child of the server: runs the probe and reports through `fd`.
[[noreturn]] void runProbe(int fd, const std::string& name, const std::string& argument) {
    std::string reply;
    try {
        auto probe = probes().find(name);
        if (probe == probes().end())
            throw std::runtime_error("no memory probe named " + name);
        // VmRSS is read before the probe and VmHWM after it, both in the same fresh child, so the
        // peak covers the probe on top of what the child started with.
        const int64_t start = statusKiB("VmRSS");
        probe->second(argument);
        reply = "ok " + std::to_string(start) + " " + std::to_string(statusKiB("VmHWM")) + "\n";
    } catch (const std::exception& e) {
        reply = "error " + oneLine(e.what()) + "\n";
    }
    // The child ends with _exit, which skips exit handlers and the stdio buffers it inherited, so
    // its only output is this reply.
    writeAll(fd, reply);
    ::_exit(0);
}

// The server: one child per request, one reply per request, until the parent closes its end.
[[noreturn]] void serve(int requests, int replies) {
    std::string request;
    while (readLine(requests, request)) {
        // Without a tab, the whole line is the name and the argument is empty.
        const size_t tab = request.find('\t');
        const std::string name = request.substr(0, tab);
        const std::string argument = tab == std::string::npos ? std::string() : request.substr(tab + 1);
        std::string reply;
        int channel[2];
        if (::pipe(channel) != 0) {
            writeAll(replies, "error cannot make a pipe\n");
            continue;
        }
        // A fresh child for each request, so each peak is measured on its own.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            ::close(requests);
            ::close(replies);
            runProbe(channel[1], name, argument);
        }
        ::close(channel[1]);
        // The server has closed its copy of the write end, so a child that dies without writing
        // gives end of input here instead of blocking.
        const bool reported = child > 0 && readLine(channel[0], reply);
        ::close(channel[0]);
        int status = 0;
        if (child > 0)
            ::waitpid(child, &status, 0);
        if (child < 0)
            reply = "error cannot fork";
        else if (!reported)
            reply = "error the probe " + name + " ended without a report (status " + std::to_string(status) + ")";
        // Every request gets exactly one reply line, failures included, which keeps
        // measureMemory's writes and reads in step.
        writeAll(replies, reply + "\n");
    }
    ::_exit(0);
}

}  // namespace

void addMemoryProbe(const std::string& name, std::function<void(const std::string&)> probe) {
    probes()[name] = std::move(probe);
}

void startMemoryProbes() {
    Server& s = server();
    // A second call while the server runs does nothing.
    if (s.pid > 0)
        return;
    int toServer[2];
    int fromServer[2];
    if (::pipe(toServer) != 0)
        throw std::runtime_error("cannot make a pipe for the memory probes");
    if (::pipe(fromServer) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        throw std::runtime_error("cannot make a pipe for the memory probes");
    }
    // Nothing buffered may be written twice.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toServer[1]);
        ::close(fromServer[0]);
        serve(toServer[0], fromServer[1]);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    if (pid < 0) {
        ::close(toServer[1]);
        ::close(fromServer[0]);
        throw std::runtime_error("cannot fork the memory probe server");
    }
    // The parent keeps the write end of the request pipe and the read end of the reply pipe.
    s = {pid, toServer[1], fromServer[0]};
}

MemoryUse measureMemory(const std::string& name, const std::string& argument) {
    Server& s = server();
    if (s.pid <= 0)
        throw std::runtime_error("the memory probe server is not running");
    std::string reply;
    if (!writeAll(s.requests, name + "\t" + argument + "\n") || !readLine(s.replies, reply))
        throw std::runtime_error("the memory probe server does not answer");
    // An error reply's message follows the six characters error and a space, so error disk full
    // reports disk full.
    if (reply.compare(0, 3, "ok ") != 0)
        throw std::runtime_error(name + ": " + (reply.size() > 6 ? reply.substr(6) : reply));
    long long start = 0;
    long long peak = 0;
    // The two numbers after ok are the start and peak, in KiB.
    if (std::sscanf(reply.c_str() + 3, "%lld %lld", &start, &peak) != 2)
        throw std::runtime_error(name + ": unreadable report " + reply);
    return {start, peak};
}

// Closing the request pipe ends the server's read loop, so it exits and waitpid returns. Resetting
// s lets a later start fork again.
void stopMemoryProbes() {
    Server& s = server();
    if (s.pid <= 0)
        return;
    ::close(s.requests);
    ::close(s.replies);
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    s = {};
}

}  // namespace rk::bench
