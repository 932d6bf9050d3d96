// The cancel and continue values the status user interface leaves in the
// registry are outside input: any type, size and number, changed between the
// job's writes, with the printer's status texts arriving meanwhile.  The
// status rounds run on this thread so that a failing input replays.  Whatever
// the values: the job state only moves forward, a continue is taken only for
// this job while it prints, a job whose cancel took effect reports every byte
// written and the printer received the cancel sequence, and the writes never
// report more than the job holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/MonitorFuzzHarness.h"
#include "language_monitor/JobControl.h"
#include "language_monitor/PortEntry.h"
#include "monitor/MonitorHarness.h"
#include "platform/events.h"
#include "platform/registry.h"

namespace {

using fuzzmon::Require;

// SetRequest writes under this key and the loop reads its snapshots back from it, so both sides of
// each check see the same value.
const win::WString kDriverData = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Printer\\PrinterDriverData";
// The checks spell this id as the four bytes {kJobId, 0, 0, 0}, which only works while it fits in
// one byte; a constant above 255 would not compile in those braces.
constexpr win::DWORD kJobId = 7;

void SetRequest(FuzzedDataProvider& input, const win::WString& name) {
    static const win::DWORD kTypes[] = {win::REG_DWORD, win::REG_BINARY, win::REG_SZ};
    // The type is drawn apart from the bytes, so a REG_DWORD may hold 0 to 12 bytes and a REG_SZ
    // may hold a well-formed job number.
    const win::DWORD type = kTypes[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
    std::vector<win::BYTE> value;
    if (input.ConsumeBool()) {
        // A random 32-bit number would hardly ever be 7, so half of the numbers are the job's own
        // id to reach the accepting path.
        const win::DWORD number = input.ConsumeBool() ? kJobId : input.ConsumeIntegral<win::DWORD>();
        // Low byte first: job 7 is stored as 07 00 00 00.
        value = {static_cast<win::BYTE>(number), static_cast<win::BYTE>(number >> 8),
                 static_cast<win::BYTE>(number >> 16), static_cast<win::BYTE>(number >> 24)};
    } else {
        value = input.ConsumeBytes<win::BYTE>(input.ConsumeIntegralInRange<std::size_t>(0, 12));
    }
    win::FakeRegistry::SetValue(kDriverData, name, type, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    sim::Options options;
    options.flowControl = input.ConsumeBool();
    // At least 64, so a round inside the loop always offers the write one byte or more.
    const std::size_t slice = input.ConsumeIntegralInRange<std::size_t>(64, 3000);
    const fuzzmon::Bytes job = montest::RenderJob(0x5EC0D1A5, input.ConsumeIntegralInRange<std::size_t>(0, 8000));

    // Declared outside the session's block because its received bytes are decoded after the
    // session has ended.
    sim::Printer printer(options);
    bool cancelled = false;
    {
        fuzzmon::Session session(printer, 2000);
        auto* port = static_cast<zemvimon::PortEntry*>(session.Port());
        zemvimon::JobControl* control = port->control;
        zemvimon::StopStatusThread(control);

        std::size_t offset = 0;
        std::uint32_t state = zemvimon::kJobPrinting;
        // Counts failed or empty writes in a row; the fourth ends the loop, so a port that takes
        // nothing cannot hang the run.
        int fruitless = 0;
        while (offset < job.size() && fruitless <= 3) {
            // Once the input is used up ConsumeBool gives false, so the registry values stay as
            // they are and the remaining rounds only poll and write.
            if (input.ConsumeBool()) SetRequest(input, u"CnclJb");
            if (input.ConsumeBool()) SetRequest(input, u"ContJb");
            if (input.ConsumeBool()) {
                const std::string status = input.ConsumeRandomLengthString(200);
                printer.ReportStatus(status);
            }
            // Both values are copied before the poll, so the checks judge what the poll could read
            // even if it changes the registry.
            const auto cancelBefore = win::FakeRegistry::Value(kDriverData, u"CnclJb");
            const auto continueBefore = win::FakeRegistry::Value(kDriverData, u"ContJb");
            const std::uint32_t continueFlag = control->continueRequested;
            if (control->jobState == zemvimon::kJobPrinting) zemvimon::PollCancelContinueRequests(control);
            zemvimon::ApplyStatusRound(control);
            // Here state still holds the job state from before this round. The value must match
            // exactly: 07 00 00 00 passes as REG_DWORD or REG_BINARY, while a fifth byte or REG_SZ
            // fails.
            if (control->continueRequested != continueFlag) {
                Require(state == zemvimon::kJobPrinting && continueBefore &&
                            continueBefore->data == std::vector<win::BYTE>{kJobId, 0, 0, 0} &&
                            continueBefore->type != win::REG_SZ,
                        "a continue taken from a value that is no request for this job");
            }
            if (control->jobState == zemvimon::kJobCancelRequested && state == zemvimon::kJobPrinting) {
                Require(cancelBefore && cancelBefore->data == std::vector<win::BYTE>{kJobId, 0, 0, 0} &&
                            cancelBefore->type != win::REG_SZ,
                        "a cancel taken from a value that is no request for this job");
            }
            Require(control->jobState >= state && control->jobState <= zemvimon::kJobCancelled,
                    "the job state went back or out of range");
            state = control->jobState;

            // With 1000 bytes and a slice of 300, full writes carry 300, 300, 300 and 100. After a
            // partial write the unwritten rest is offered again, since offset grows by written
            // only.
            const std::size_t end = std::min(job.size(), offset + slice);
            fuzzmon::Bytes copy(job.begin() + static_cast<std::ptrdiff_t>(offset),
                                job.begin() + static_cast<std::ptrdiff_t>(end));
            const auto count = static_cast<win::DWORD>(copy.size());
            win::DWORD written = 0;
            const win::BOOL ok = session.Table()->pfnWritePort(session.Port(), copy.data(), count, &written);
            Require(written <= count, "a write claimed more bytes than it was given");
            // Both the state before the write and the one after it must be cancelled, so a write
            // during which the cancel takes effect is exempt.
            if (control->jobState == zemvimon::kJobCancelled && state == zemvimon::kJobCancelled)
                Require(ok && written == count, "a cancelled job's write did not take every byte");
            offset += written;
            fruitless = ok && written > 0 ? 0 : fruitless + 1;
            // The write can move the job state too, so the next round must compare against this
            // newer one.
            state = control->jobState;
        }
        // Taken while the session still exists; a job that was deleted is not held to the cancel
        // sequence.
        cancelled = state == zemvimon::kJobCancelled && !session.JobDeleted();
    }
    if (cancelled) {
        bool sawCancel = false;
        for (const sim::Packet& packet : montest::Decode(printer.received))
            sawCancel = sawCancel || montest::Key(packet) == montest::kCancelJob;
        Require(sawCancel, "a cancelled job never sent the cancel sequence");
    }
    return 0;
}
