#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace rk::test {
namespace {

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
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
    int readyPipe[2], releasePipe[2];
    if (::pipe(readyPipe) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe(releasePipe) != 0) {
        ::close(readyPipe[0]);
        ::close(readyPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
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
        while (::read(releasePipe[0], &dummy, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(readyPipe[1]);
    ::close(releasePipe[0]);
    m_release = releasePipe[1];
    char answer = 'n';
    ssize_t n;
    while ((n = ::read(readyPipe[0], &answer, 1)) < 0 && errno == EINTR) {
    }
    ::close(readyPipe[0]);
    m_ready = n == 1 && answer == 'y';
}

HeldByChild::~HeldByChild() {
    ::close(m_release);
    waitFor(m_pid);
}

}  // namespace rk::test
