/*
 * Forks child processes for tests and talks to them over pipes. runInChild forks, runs a callable
 * in the child and collects its exit code through waitFor. HeldByChild and ChildWorker each make
 * two pipes with makePipes, fork with forkChild, and close in each process the ends it does not
 * use, so that when one side closes its last write end, the other side's read sees end of input.
 * HeldByChild's child answers one byte for its setup and then blocks until the parent closes the
 * release pipe. ChildWorker's child loops on length-prefixed requests and writes back one 32-bit
 * result each.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace rk::test {
namespace {

// Retries only when a signal interrupted the wait; returns the exit status (0 to 255), or -1 when
// waitpid fails otherwise or the child ended by a signal.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Repeats `transfer` (a read or a write of the rest) until all `size` bytes are through; false
// at the end of the pipe or on an error other than an interruption.
template <typename Byte, typename Transfer>
bool transferAll(Byte* bytes, size_t size, Transfer&& transfer) {
    // Example: size 8, a read of 3 leaves bytes advanced by 3 and size 5, then a read of 5 ends
    // the loop with true.
    while (size > 0) {
        const ssize_t n = transfer(bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero count (end of the pipe) returns false instead of looping forever on no progress.
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size) {
    return transferAll(static_cast<const char*>(data), size,
                       [fd](const char* bytes, size_t count) { return ::write(fd, bytes, count); });
}

bool readAll(int fd, void* data, size_t size) {
    return transferAll(static_cast<char*>(data), size,
                       [fd](char* bytes, size_t count) { return ::read(fd, bytes, count); });
}

// Two pipes: `down` from the parent to the child, `up` from the child to the parent. Throws when
// they cannot be made (nothing is left open then).
struct Pipes {
    int down[2];
    int up[2];
};

// By the pipe convention index 0 is the read end and index 1 the write end of each pair.
Pipes makePipes() {
    Pipes pipes;
    if (::pipe(pipes.down) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe(pipes.up) != 0) {
        ::close(pipes.down[0]);
        ::close(pipes.down[1]);
        throw std::runtime_error("pipe failed");
    }
    return pipes;
}

pid_t forkChild() {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

}  // namespace

int runInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // 126 stays when `body` throws; _exit leaves out the exit handlers and static destructors
        // of the test program's copy in the child.
        int code = 126;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return waitFor(pid);
}

HeldByChild::HeldByChild(const std::function<bool()>& setup) {
    Pipes pipes = makePipes();
    // The child writes its answer up `up` and waits on `down`; the names say which role each pipe
    // has.
    int* readyPipe = pipes.up;
    int* releasePipe = pipes.down;
    m_pid = forkChild();
    if (m_pid == 0) {
        ::close(readyPipe[0]);
        ::close(releasePipe[1]);
        char answer = 'n';
        try {
            answer = setup() ? 'y' : 'n';
        } catch (...) {
        }
        (void)!::write(readyPipe[1], &answer, 1);
        char dummy;
        // Returns 0 once the parent closes m_release in the destructor, which ends the wait;
        // interruptions are retried.
        while (::read(releasePipe[0], &dummy, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(readyPipe[1]);
    ::close(releasePipe[0]);
    m_release = releasePipe[1];
    char answer = 'n';
    ssize_t n;
    // n is 0 when the child ended without writing, which leaves m_ready false.
    while ((n = ::read(readyPipe[0], &answer, 1)) < 0 && errno == EINTR) {
    }
    ::close(readyPipe[0]);
    m_ready = n == 1 && answer == 'y';
}

HeldByChild::~HeldByChild() {
    ::close(m_release);
    // The close must come first: the child exits only after seeing end of input, so waiting before
    // it would block.
    waitFor(m_pid);
}

ChildWorker::ChildWorker(std::function<int(const std::string&)> serve) {
    // A child that died must show as a failed call, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    Pipes pipes = makePipes();
    int* requests = pipes.down;
    int* results = pipes.up;
    m_pid = forkChild();
    if (m_pid == 0) {
        ::close(requests[1]);
        ::close(results[0]);
        for (;;) {
            uint32_t size = 0;
            // End of input here means the parent closed m_requests, and the child leaves quietly
            // with 0.
            if (!readAll(requests[0], &size, sizeof size))
                ::_exit(0);
            std::string request(size, '\0');
            if (!readAll(requests[0], request.data(), size))
                ::_exit(0);
            // 126 stays when `serve` throws, the value call() documents for that case.
            int32_t result = 126;
            try {
                result = serve(request);
            } catch (...) {
            }
            // A failed write means the parent closed m_results, so the child ends.
            if (!writeAll(results[1], &result, sizeof result))
                ::_exit(0);
        }
    }
    ::close(requests[0]);
    ::close(results[1]);
    m_requests = requests[1];
    m_results = results[0];
}

ChildWorker::~ChildWorker() {
    // After kill() the descriptors are already closed and the child reaped, so there is nothing
    // left to do.
    if (m_pid < 0)
        return;
    ::close(m_requests);
    ::close(m_results);
    waitFor(m_pid);
}

void ChildWorker::send(const std::string& request) {
    // The length goes first in host byte order; the child reads it with the same layout, both
    // being copies of one program.
    const auto size = static_cast<uint32_t>(request.size());
    if (!writeAll(m_requests, &size, sizeof size) || !writeAll(m_requests, request.data(), size))
        throw std::runtime_error("the child process is gone");
}

int ChildWorker::receive() {
    int32_t result = -1;
    // A child that exited has closed its write end, so readAll sees end of input and this returns
    // -1.
    return readAll(m_results, &result, sizeof result) ? result : -1;
}

int ChildWorker::call(const std::string& request) {
    send(request);
    return receive();
}

void ChildWorker::kill() {
    if (m_pid < 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::close(m_requests);
    ::close(m_results);
    waitFor(m_pid);
    // Marks the child gone, so the destructor and a second kill() return at once.
    m_pid = -1;
}

}  // namespace rk::test
