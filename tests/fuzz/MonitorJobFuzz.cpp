// Job bytes reach the monitor from whatever the spooler was given.  Whatever
// they are, each write reports no more than it was given, every wait ends, and
// nothing is left open; the packets of a job the monitor reports written
// whole reached the printer, their bytes in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/MonitorFuzzHarness.h"

namespace {

// Every byte of `job` appears in `received`, in order.
bool Carried(const fuzzmon::Bytes& job, const fuzzmon::Bytes& received) {
    std::size_t at = 0;
    for (std::uint8_t byte : received) {
        if (at < job.size() && byte == job[at]) ++at;
    }
    return at == job.size();
}

// Bytes of the whole packets the job starts with.  A job that ends inside a
// packet cannot send that packet: the monitor ends such a job with the cancel
// sequence instead.
std::size_t WholePackets(const fuzzmon::Bytes& job) {
    std::size_t at = 0;
    while (job.size() - at >= 10 && job[at] == '$') {
        const std::size_t length = std::size_t{job[at + 1]} << 8 | job[at + 2];
        const std::size_t data = std::size_t{job[at + 8]} << 8 | job[at + 9];
        if (length < 16 || length + data > job.size() - at) break;
        at += length + data;
    }
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    sim::Options options;
    options.flowControl = input.ConsumeBool();
    options.maxWriteChunk = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(1, 64) : 0;
    options.initialCredit = input.ConsumeIntegralInRange<std::uint16_t>(0, 8);
    options.updateEvery = input.ConsumeIntegralInRange<int>(0, 3);
    const std::size_t slice = input.ConsumeIntegralInRange<std::size_t>(1, 5000);
    const fuzzmon::Bytes job = input.ConsumeRemainingBytes<std::uint8_t>();

    sim::Printer printer(options);
    bool whole = false;
    {
        fuzzmon::Session session(printer, 400);
        const fuzzmon::Session::Outcome outcome = session.Write(job, slice);
        fuzzmon::Require(outcome.reported <= job.size(), "more reported than the job holds");
        whole = outcome.allWritesSucceeded && outcome.reported == job.size() && !session.JobDeleted();
    }
    if (whole) {
        const fuzzmon::Bytes packets(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(WholePackets(job)));
        fuzzmon::Require(Carried(packets, printer.received), "a job reported written did not reach the printer");
    }
    return 0;
}
