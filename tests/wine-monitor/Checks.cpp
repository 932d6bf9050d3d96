/*
 * Counts checks and prints each failure as it happens, flushed so that a later crash cannot lose
 * it; a run that made no checks also counts as failed.
 */
#include "wine-monitor/Checks.h"

#include <cstdio>

bool Checks::Expect(bool held, const std::string& what) {
    ++run_;
    if (!held) {
        ++failed_;
        std::printf("FAILED: %s\n", what.c_str());
        std::fflush(stdout);
    }
    return held;
}

int Checks::Finish() const {
    if (failed_ == 0 && run_ > 0)
        std::printf("%s: all %d checks passed\n", program_.c_str(), run_);
    else
        std::printf("%s: %d of %d checks failed\n", program_.c_str(), failed_, run_);
    std::fflush(stdout);
    return failed_ == 0 && run_ > 0 ? 0 : 1;
}
