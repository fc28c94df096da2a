// Other processes for tests of what processes see of each other (byte locks, a database held
// open): a forked child runs a piece of the test and ends with _exit, never returning into the
// test program.
#pragma once

#include <sys/types.h>

#include <functional>

namespace rk::test {

// Runs `body` in a child process and returns its result (an exit code from 0 to 125; 126 when
// `body` threw, -1 when the child did not exit normally).
int runInChild(const std::function<int()>& body);

// A child process that runs `setup` and then keeps everything it took (open files, locks)
// until the object is destroyed. The constructor returns once `setup` has finished; `ready()`
// tells whether it returned true.
class HeldByChild {
public:
    explicit HeldByChild(const std::function<bool()>& setup);
    ~HeldByChild();
    HeldByChild(const HeldByChild&) = delete;
    HeldByChild& operator=(const HeldByChild&) = delete;

    bool ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    int m_release = -1;  // write end of the pipe the child waits on; closing it lets the child go
    bool m_ready = false;
};

}  // namespace rk::test
