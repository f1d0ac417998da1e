#pragma once

// The test desktop from C++: starts tools/x11/rig (Xvfb and openbox), starts X clients on it and
// runs X tools against it. Plain POSIX, so that it works before an application object exists;
// every wait is bounded, and every process started here dies with the process that started it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace X11Rig {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int in = -1; // its standard input, or -1
    int out = -1; // its standard output, or -1
};

inline std::string folder() // of this header, and so of the rig script
{
#ifdef MALVORY_TOOLS_DIR
    // A compiler cache with a base folder names sources relative to the build folder, and tests run
    // from another folder: the build says where the tools are.
    return std::string(MALVORY_TOOLS_DIR) + "/x11";
#else
    std::string f = __FILE__;
#ifdef MALVORY_SOURCE_RESOURCES
    // A build that names sources relative to its own folder: __FILE__ then depends on where the
    // test runs from (CTest runs it from the test's folder).
    if (f.empty() || f[0] != '/') {
        return std::string(MALVORY_SOURCE_RESOURCES) + "/../tools/x11";
    }
#endif
    return f.substr(0, f.find_last_of('/'));
#endif
}

// Starts argv[0] (searched in PATH) with DISPLAY set when display is not empty. With pipes its
// standard input and output are pipes to us; otherwise both are /dev/null. It gets SIGTERM when
// this process ends.
inline Child spawn(const std::vector<std::string>& argv, const std::string& display, bool pipes)
{
    Child c;
    int in[2] = { -1, -1 }, out[2] = { -1, -1 };
    if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) {
        return c;
    }
    // Everything the child needs is made before fork(): after it only async-signal-safe calls.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (display.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) {
            env.emplace_back(*e);
        }
    }
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
    }
    std::vector<char*> envp, args;
    for (auto& s : env) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) {
        args.push_back(s.data());
    }
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(126);
        }
        if (pipes) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
        } else {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pipes) {
        ::close(in[0]);
        ::close(out[1]);
        if (pid > 0) {
            c.in = in[1];
            c.out = out[0];
        } else {
            ::close(in[1]);
            ::close(out[0]);
        }
    }
    c.pid = pid;
    return c;
}

// Ends a child: TERM, then KILL after graceMs; reaps it. Its exit status, or -1 when it had to be
// killed or ended by a signal.
inline int end(Child& c, int graceMs = 3000)
{
    int status = -1;
    if (c.in >= 0) {
        ::close(c.in);
        c.in = -1;
    }
    if (c.pid > 0) {
        ::kill(c.pid, SIGTERM);
        const auto until = Clock::now() + std::chrono::milliseconds(graceMs);
        int st = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(c.pid, &st, WNOHANG)) == 0) {
            if (Clock::now() > until) {
                ::kill(c.pid, SIGKILL);
                ::waitpid(c.pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (reaped == c.pid && WIFEXITED(st)) {
            status = WEXITSTATUS(st);
        }
        c.pid = -1;
    }
    if (c.out >= 0) {
        ::close(c.out);
        c.out = -1;
    }
    return status;
}

// Runs a program to its end, at most timeoutMs; its standard output. *status is its exit status,
// or -1 when it had to be killed or could not start.
inline std::string run(const std::vector<std::string>& argv, const std::string& display,
    int timeoutMs = 10000, int* status = nullptr)
{
    Child c = spawn(argv, display, true);
    if (status) {
        *status = -1;
    }
    if (c.pid <= 0) {
        return {};
    }
    ::close(c.in);
    c.in = -1;
    std::string text;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            end(c, 0);
            return text;
        }
        pollfd p { c.out, POLLIN, 0 };
        if (::poll(&p, 1, int(left)) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(c.out, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        text.append(buf, size_t(n));
    }
    int st = 0;
    while (::waitpid(c.pid, &st, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, &st, 0);
            st = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(c.out);
    if (status) {
        *status = st >= 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return text;
}

// One running test desktop.
class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop() { stop(); }

    // False with *why when the rig did not come up within timeoutMs.
    bool start(const std::vector<std::string>& options, std::string* why, int timeoutMs = 30000)
    {
        std::vector<std::string> argv { folder() + "/rig" };
        argv.insert(argv.end(), options.begin(), options.end());
        m_rig = spawn(argv, {}, true);
        if (m_rig.pid <= 0) {
            *why = "cannot start " + argv[0];
            return false;
        }
        std::string text;
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find("READY\n") == std::string::npos) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p { m_rig.out, POLLIN, 0 };
            if (left <= 0 || ::poll(&p, 1, int(left)) < 0) {
                *why = "the test desktop did not come up in time";
                stop();
                return false;
            }
            char buf[512];
            const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? ::read(m_rig.out, buf, sizeof buf) : 0;
            if (n < 0 || (n == 0 && (p.revents & POLLHUP))) {
                while (!text.empty() && text.back() == '\n') {
                    text.pop_back();
                }
                *why = text.empty() ? "the test desktop script failed" : text;
                stop();
                return false;
            }
            text.append(buf, size_t(n));
        }
        const auto at = text.find("DISPLAY=");
        m_display
            = at == std::string::npos ? std::string() : text.substr(at + 8, text.find('\n', at) - at - 8);
        if (m_display.empty()) {
            *why = "the test desktop named no display";
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        for (Child& c : m_clients) {
            end(c, 1000);
        }
        m_clients.clear();
        // Time for the rig to end its servers and remove its folder on a loaded machine.
        end(m_rig, 10000);
        m_display.clear();
    }

    bool running() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }

    // An X client on this desktop; it ends at stop() at the latest.
    pid_t startClient(const std::vector<std::string>& argv)
    {
        Child c = spawn(argv, m_display, false);
        if (c.pid > 0) {
            m_clients.push_back(c);
        }
        return c.pid;
    }

    // Its exit status, or -1 when it had to be killed, ended by a signal or is not a client.
    int endClient(pid_t pid, int graceMs = 1000)
    {
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (it->pid == pid) {
                const int status = end(*it, graceMs);
                m_clients.erase(it);
                return status;
            }
        }
        return -1;
    }

    // The clients started and not yet ended.
    std::vector<pid_t> clientPids() const
    {
        std::vector<pid_t> out;
        for (const Child& c : m_clients) {
            out.push_back(c.pid);
        }
        return out;
    }

    // Whether a client has ended (and is reaped).
    bool clientEnded(pid_t pid)
    {
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (it->pid == pid) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    m_clients.erase(it);
                    return true;
                }
                return false;
            }
        }
        return true;
    }

    std::string run(const std::vector<std::string>& argv, int timeoutMs = 10000, int* status = nullptr) const
    {
        return X11Rig::run(argv, m_display, timeoutMs, status);
    }

private:
    Child m_rig;
    std::string m_display;
    std::vector<Child> m_clients;
};

} // namespace X11Rig
