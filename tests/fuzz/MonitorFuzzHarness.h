// Plays the spooler for the monitor's fuzz targets: one job per input on a
// simulated printer, through the monitor table as the spooler drives it.  The
// spooler deletes a job that makes no progress, so every credit wait ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "language_monitor/MonitorEntry.h"
#include "monitor/SimPrinter.h"

namespace fuzzmon {

using Bytes = std::vector<std::uint8_t>;

// Stops the process with a message: the fuzzer records the input.
void Require(bool condition, const char* what);

class Session {
public:
    // Loads the monitor and opens a port on `printer`; the spooler deletes
    // the job once the printer has been read `patience` times after StartDoc.
    // Without `startJob` the port stays idle.
    Session(sim::Printer& printer, int patience, bool startJob = true);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    struct Outcome {
        std::uint64_t reported = 0;  // what the monitor said it wrote
        bool allWritesSucceeded = true;
    };
    // Offers the job in slices of `slice` bytes, offering again what a write
    // did not take, as the spooler does; gives up after three fruitless calls.
    Outcome Write(const Bytes& job, std::size_t slice);
    bool JobDeleted() const { return deleted_; }
    win::HANDLE Port() const { return port_; }
    win::MONITOR2* Table() const { return table_; }

private:
    sim::Printer& printer_;
    win::MONITOR2 portTable_{};
    win::MONITOR2* table_ = nullptr;
    win::HANDLE port_ = nullptr;
    bool deleted_ = false;
    bool started_ = false;
};

}  // namespace fuzzmon
