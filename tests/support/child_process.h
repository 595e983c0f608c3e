// Child processes of the end-to-end suites (the program, display servers, input tools) and
// the polling wait they share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuvo::test_support {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

// Polls `condition` every few milliseconds until it holds or `timeout` has passed.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout);

// How many processes this one has started that are still there (running or not yet
// reaped), as /proc tells.
std::size_t ChildrenOf(pid_t pid);

// The test's own environment as NAME=value entries with `overrides` applied: a NAME=value
// entry replaces the variable, a bare NAME removes it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

// What sanitizer builds need for a program under test, as NAME=value entries extending the
// test's own options: leaks of the system libraries (listed in `leakSuppressions`) are not
// the program's; strict string checks misread libxkbcommon's strndup of a name that is not
// NUL-terminated (a bounded read) as an overflow, so they are off for the programs under
// test and still on for the unit tests. `addressOptions` go to ASAN_OPTIONS as well.
std::vector<std::string> SanitizerOptionsForPrograms(const std::string& leakSuppressions,
                                                     const std::string& addressOptions = "");

// A child process; killed and reaped at the end if it is still running. It starts with
// every signal at its default action and none blocked, whatever the test runner ignores.
class ChildProcess {
public:
    // `environment` holds NAME=value entries; the program is looked up on PATH. The child
    // writes its standard output to `standardOutput` if one is given.
    ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                 int standardOutput = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status (128 + signal number after a signal) once the process has ended,
    // or nothing if it is still running after `timeout`.
    std::optional<int> WaitForExit(Milliseconds timeout);
    // Asks the process to end (SIGTERM) and waits for it; the destructor kills it if it
    // is still running after `timeout`.
    void Terminate(Milliseconds timeout);

private:
    bool Reap(bool block);
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace nuvo::test_support
