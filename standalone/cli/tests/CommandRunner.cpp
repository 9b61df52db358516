/*
 * Runs the quorvane executable in a child process made by fork and execve. The child gets the
 * parent's environment plus the extra entries, and its stdout and stderr go to temporary files.
 * The child can also be given a working directory, a file as standard input and an address-space
 * limit. The parent waits, polling while an interruptWhen callback is set so it can send the
 * signal once. It then returns the exit status and the captured text and deletes the files.
 */
#include "CommandRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quorvane::testing {

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

CommandResult runQuorvane(const std::vector<std::string>& arguments, const RunOptions& options)
{
    std::vector<std::string> argv = {options.executable.empty() ? std::string(QUORVANE_EXECUTABLE)
                                                                : options.executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The pointers point into the strings held by argv, so argv must not be changed until execve
    // has run.
    std::vector<char*> argp;
    for (std::string& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Extra entries are appended after the inherited ones.
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // mkstemp rewrites the XXXXXX in place, so these must be writable arrays rather than string
    // literals.
    char outName[] = "/tmp/quorvane-out-XXXXXX";
    char errName[] = "/tmp/quorvane-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("cannot create capture files");

    const pid_t pid = ::fork();
    // In the child, any setup failure ends with status 127, as a failed execve does.
    if (pid == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0)
            ::_exit(127);
        if (!options.standardInput.empty()) {
            const int in = ::open(options.standardInput.c_str(), O_RDONLY);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0)
                ::_exit(127);
        }
        if (options.addressSpaceLimit > 0) {
            // Soft and hard limits are both set, so the child cannot raise its own limit.
            const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit), static_cast<rlim_t>(options.addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    int status = 0;
    bool signalled = false;
    for (;;) {
        // WNOHANG is used only while a callback exists and the signal has not yet been sent. After
        // that, waitpid blocks until the child ends.
        const pid_t done = ::waitpid(pid, &status, options.interruptWhen && !signalled ? WNOHANG : 0);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        // done is 0 only under WNOHANG, meaning the child is still running.
        if (done == 0 && options.interruptWhen()) {
            ::kill(pid, options.signal);
            signalled = true;
        } else if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    CommandResult result;
    // A child killed by SIGINT (2) gives -2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = slurp(outName);
    result.err = slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return result;
}

} // namespace quorvane::testing
