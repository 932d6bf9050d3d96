/*
 * Runs one tool to completion by fork and exec and returns its exit status and output. The child's
 * output goes to files rather than pipes, so the parent can simply wait and read them afterwards,
 * with no risk of a full pipe blocking the tool. The scratch directory holding those files lasts
 * until RunTool returns, after both have been read.
 */
#include "streamtools/ToolRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "streamtools/TempDir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEMVI_TOOLS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEMVI_TOOLS_SANITIZED 1
#endif


bool MemoryLimitApplies() {
#ifdef ZEMVI_TOOLS_SANITIZED
    return false;
#else
    return true;
#endif
}

ToolRun RunTool(const ToolCall& call) {
    TempDir scratch;
    const std::string out = call.output.value_or(scratch.Path("out")), err = scratch.Path("err");
    // The array points into call.args' own strings and ends with the null execv needs. It is built
    // before the fork because allocating memory is not async-signal-safe.
    std::vector<char*> argv;
    for (const std::string& arg : call.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const bool limit = call.limitMemory && MemoryLimitApplies();

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int in = open(call.input.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Setup failures leave with 125 and a failed execv with 126, so the caller sees them as
        // ordinary exit statuses.
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(125);
        if (limit) {
            const rlimit space{kToolAddressSpace, kToolAddressSpace};
            if (setrlimit(RLIMIT_AS, &space) != 0) _exit(125);
        }
        if (call.fileSizeLimit >= 0) {
            const rlimit size{static_cast<rlim_t>(call.fileSizeLimit), static_cast<rlim_t>(call.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(125);
        }
        execv(argv[0], argv.data());
        _exit(126);
    }
    int raw = 0;
    // A signal can interrupt the wait before the child ends, so EINTR means wait again.
    while (waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("cannot wait for the tool");
    }
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (!call.output) run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}
