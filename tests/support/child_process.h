// Other processes for tests of what processes see of each other (byte locks, a database held
// open): a forked child runs a piece of the test and ends with _exit, never returning into the
// test program.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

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

// A child process that serves requests: each request is a line of text handed to `serve` in
// the child, whose int result goes back to the parent. The child keeps what it took between
// requests (open files, byte locks) and ends when the object is destroyed or kill()ed. Whatever
// the child needs (a database file opened by it) must be made inside `serve`, not inherited: a
// forked child shares the parent's open files and so their locks.
class ChildWorker {
public:
    explicit ChildWorker(std::function<int(const std::string&)> serve);
    ~ChildWorker();
    ChildWorker(const ChildWorker&) = delete;
    ChildWorker& operator=(const ChildWorker&) = delete;

    // send() and then receive(): the result of `serve`, 126 when it threw, -1 when the child is gone.
    int call(const std::string& request);
    // Starts a request without waiting for its result (the child may block in it).
    void send(const std::string& request);
    int receive();
    // Ends the child at once with SIGKILL and waits for it.
    void kill();

private:
    pid_t m_pid = -1;
    int m_requests = -1;  // write end
    int m_results = -1;   // read end
};

}  // namespace rk::test
