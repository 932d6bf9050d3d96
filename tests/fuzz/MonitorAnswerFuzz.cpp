// The printer's answers are outside input: credit tables and updates, status
// texts and query answers, cut anywhere across reads.  Whatever the printer
// says, a job's writes report no more than they were given, every wait ends,
// the status text the monitor stores stays within its 512 bytes, and nothing
// is left open.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/MonitorFuzzHarness.h"
#include "monitor/MonitorHarness.h"
#include "platform/registry.h"

namespace {

const win::WString kDriverData = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Printer\\PrinterDriverData";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    sim::Options options;
    options.flowControl = input.ConsumeBool();
    options.updateEvery = 0;  // credits come from the fuzzed answers alone
    options.readChunk = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    const std::size_t slice = input.ConsumeIntegralInRange<std::size_t>(1, 5000);
    const std::size_t sweepBytes = input.ConsumeIntegralInRange<std::size_t>(0, 3000);
    auto answer = [&input] { return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 600)); };
    options.tableAnswer = answer();
    options.statusAnswer = answer();
    options.query0EAnswer = answer();
    options.query0FAnswer = answer();
    // The rest arrives while the job runs, a piece at every few reads.
    const fuzzmon::Bytes later = input.ConsumeRemainingBytes<std::uint8_t>();

    sim::Printer printer(options);
    std::size_t given = 0;
    {
        fuzzmon::Session session(printer, 400);
        auto deleter = printer.onRead;
        printer.onRead = [&printer, &later, &given, deleter](int read) {
            if (read % 3 == 0 && given < later.size()) {
                const std::size_t n = std::min<std::size_t>(later.size() - given, 1 + static_cast<std::size_t>(read % 97));
                printer.QueueAnswer(fuzzmon::Bytes(later.begin() + static_cast<std::ptrdiff_t>(given),
                                                   later.begin() + static_cast<std::ptrdiff_t>(given + n)));
                given += n;
            }
            deleter(read);
        };
        const fuzzmon::Bytes job = montest::RenderJob(0x5EC0D1A5, sweepBytes);
        const fuzzmon::Session::Outcome outcome = session.Write(job, slice);
        fuzzmon::Require(outcome.reported <= job.size(), "more reported than the job holds");
    }
    if (const auto status = win::FakeRegistry::Value(kDriverData, u"QVSTSSTR")) {
        fuzzmon::Require(status->data.size() <= 512, "status text longer than 512 bytes");
    }
    return 0;
}
