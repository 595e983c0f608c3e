/*
 * Starts and tracks the processes the end-to-end tests run, and holds the small helpers they
 * share: a polling wait, a count of a process's children from /proc, and environment lists built
 * from the test's own. ChildProcess keeps the pid and, once waitpid has returned it, the exit
 * status. Running, WaitForExit, Terminate and the destructor all go through Reap, so the process
 * is waited for once and every later call reads the cached status.
 */
#include "support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nuvo::test_support {
namespace {

// The pointers point into the strings' buffers, so `strings` must outlive them and stay unchanged;
// the trailing nullptr ends the list as argv and envp require.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is checked before the deadline, so a zero timeout still tests it once; the
        // 20ms sleep can make the wait overshoot `timeout` by that much.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

std::size_t ChildrenOf(pid_t pid) {
    // This file lists the children of the thread whose id equals the pid; if it cannot be opened
    // (the process is gone), the loop reads nothing and the count is 0.
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::size_t count = 0;
    for (pid_t child = 0; file >> child;) ++count;
    return count;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        // Entries without '=' are dropped; the map keeps one value per name and orders the result
        // by name.
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& entry : overrides) {
        const std::size_t equals = entry.find('=');
        // For overrides {"HOME=/x", "DISPLAY"}, HOME becomes /x and DISPLAY is removed; erasing a
        // name that is absent does nothing.
        if (equals == std::string::npos) {
            variables.erase(entry);
        } else {
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
    return result;
}

std::vector<std::string> SanitizerOptionsForPrograms(const std::string& leakSuppressions,
                                                     const std::string& addressOptions) {
    const auto appended = [](const char* name, const std::string& option) {
        const char* value = std::getenv(name);
        // With LSAN_OPTIONS set to "a=1", this gives "LSAN_OPTIONS=a=1:" followed by our option;
        // unset or empty, only our option follows the '='.
        return std::string(name) + "=" + (value && *value ? std::string(value) + ":" : "") + option;
    };
    return {appended("LSAN_OPTIONS", "print_suppressions=0:suppressions=" + leakSuppressions),
            appended("ASAN_OPTIONS", "strict_string_checks=0" + (addressOptions.empty() ? "" : ":" + addressOptions))};
}

ChildProcess::ChildProcess(std::vector<std::string> arguments,
                           std::vector<std::string> environment, int standardOutput) {
    // argv and envp point into the by-value parameters, which live until posix_spawnp has
    // returned.
    std::vector<char*> argv = CStrings(arguments);
    std::vector<char*> envp = CStrings(environment);
    // A runner started in the background ignores SIGINT, and the child would inherit that.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the default-action set and the mask are ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // A negative descriptor leaves the child on the test's own standard output.
    if (standardOutput >= 0) posix_spawn_file_actions_adddup2(&files, standardOutput, STDOUT_FILENO);
    // posix_spawnp searches PATH for argv[0] and returns an errno value rather than setting errno.
    const int error = posix_spawnp(&pid_, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::string message = "cannot start ";
        message.append(arguments[0]).append(": ").append(std::strerror(error));
        throw std::runtime_error(message);
    }
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        kill(pid_, SIGKILL);
        // The blocking wait after SIGKILL leaves no zombie behind.
        Reap(true);
    }
}

bool ChildProcess::Reap(bool block) {
    if (status_) return true;
    int status = 0;
    // A result other than pid_ means still running (0 under WNOHANG) or an error (-1); status_
    // stays empty.
    const pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done != pid_) return false;
    // exit(3) gives 3; death by SIGTERM (15) gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::Running() { return !Reap(false); }

std::optional<int> ChildProcess::WaitForExit(Milliseconds timeout) {
    WaitUntil([this] { return !Running(); }, timeout);
    // WaitUntil's result is ignored: status_ is still empty if the process outlived `timeout`.
    return status_;
}

void ChildProcess::Terminate(Milliseconds timeout) {
    // Once reaped, the pid is not signalled again.
    if (!Running()) return;
    kill(pid_, SIGTERM);
    WaitForExit(timeout);
}

}  // namespace nuvo::test_support
