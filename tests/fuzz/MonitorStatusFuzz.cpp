// The printer's device-ID text and its status field, and the spooler's
// printer-data and bidirectional requests that read them, on an idle port.
// Whatever the printer answers: the status field found lies inside the text
// and ends there, the parsed status stays in its ranges, a printer-data read
// never reports more than its buffer holds, every bidirectional answer has
// one entry per request with a value in its schema's range, and nothing the
// spooler must free is left behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/MonitorFuzzHarness.h"
#include "language_monitor/DeviceStatus.h"
#include "language_monitor/PortEntry.h"
#include "language_monitor/PrinterData.h"
#include "monitor/SimPortMonitor.h"
#include "platform/bidi.h"
#include "platform/spooler.h"

namespace {

using fuzzmon::Require;

// Of the values checked here, only penClass may be negative; the others start at 0. The upper
// bounds are exclusive except for penClass, where 7 is allowed.
void CheckStatus(const zemvimon::DeviceStatus& s) {
    Require(s.version >= 0 && s.version < 256, "version out of range");
    for (int digit : s.digits) Require(digit >= 0 && digit < 16, "digit out of range");
    Require(s.statusCode >= 0 && s.statusCode < 256, "status code out of range");
    Require(s.penCount >= 0 && s.penCount < 16, "pen count out of range");
    for (const zemvimon::PenStatus& pen : s.pens) {
        Require(pen.kind >= 0 && pen.kind < 8 && pen.level >= 0 && pen.level < 256, "pen out of range");
        Require(pen.penClass >= -11 && pen.penClass <= 7, "pen class out of range");
    }
}

// The status field of a text as the status thread and the printer-data
// reads find it.
void ParseText(const std::string& text) {
    // The added zero counts in the size handed to FindP1284Key, and it keeps the buffer non-empty
    // for an empty text. The text may also hold zeros of its own.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    char* const begin = buffer.data();
    char* const end = begin + buffer.size();
    const char* value = zemvimon::FindP1284Key(begin, buffer.size());
    // A text without a status field is a valid outcome, not a failure.
    if (value == nullptr) return;
    // This must hold before the next check, where a value past the end would turn end - value into
    // a huge length.
    Require(value >= begin && value < end, "status field outside the text");
    // ParseVStatus gets no length, so a zero has to come before the end of the buffer.
    Require(std::memchr(value, 0, static_cast<std::size_t>(end - value)) != nullptr, "status field not terminated");
    CheckStatus(zemvimon::ParseVStatus(value));
}

// Known paths, one of them also in lower case, and one path outside the known set; Bidi mixes
// these with random names.
const char16_t* const kSchemas[] = {u"/Printer/Installableoption/Duplexunit", u"/Communication/Version",
                                    u"/Printer/PenStatus", u"/printer/penstatus", u"/Printer/Other"};
const char16_t* const kActions[] = {u"Get", u"EnumSchema", u"get", u"Set"};

void Bidi(FuzzedDataProvider& input, win::HANDLE port) {
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
    // The requests point into these strings, so the vector must outlive the call and be complete
    // before a pointer is taken: growing it could move short strings and leave the pointers
    // dangling.
    std::vector<win::WString> names;
    for (std::size_t i = 0; i < count; ++i) {
        if (input.ConsumeBool()) {
            names.emplace_back(kSchemas[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kSchemas) - 1)]);
        } else {
            const std::string raw = input.ConsumeRandomLengthString(300);
            names.emplace_back(raw.begin(), raw.end());
        }
    }
    // Sized for the container plus count entries, so the header fits even with no requests.
    std::vector<std::uint8_t> block(sizeof(win::BIDI_REQUEST_CONTAINER) + count * sizeof(win::BIDI_REQUEST_DATA));
    auto* request = reinterpret_cast<win::BIDI_REQUEST_CONTAINER*>(block.data());
    request->Version = 1;
    request->Count = static_cast<win::DWORD>(count);
    for (std::size_t i = 0; i < count; ++i) {
        request->aData[i] = win::BIDI_REQUEST_DATA{};
        request->aData[i].dwReqNumber = static_cast<win::DWORD>(i);
        // About one schema in ten is null, and all of them are once the input is used up, as the
        // draw then gives 0.
        request->aData[i].pSchema = input.ConsumeIntegralInRange(0, 9) == 0 ? nullptr : names[i].data();
    }
    win::FakeSpooler::FailBidiAllocation(input.ConsumeIntegralInRange(0, 4));
    const char16_t* action = kActions[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kActions) - 1)];
    // Starts null, so a call that fails without touching it is not mistaken for an answer.
    win::BIDI_RESPONSE_CONTAINER* response = nullptr;
    const win::DWORD result = zemvimon::MonSendRecvBidiDataFromPort(port, 0, action, request, &response);
    // The setting lives in the fake spooler, not in this call, so it is put back to 0 before
    // anything else allocates.
    win::FakeSpooler::FailBidiAllocation(0);
    if (response != nullptr) {
        Require(result == win::ERROR_SUCCESS, "an answer with an error");
        const bool get = std::u16string_view(action) == u"Get" || std::u16string_view(action) == u"get";
        if (get) Require(response->Count == count, "not one answer per request");
        for (win::DWORD i = 0; i < response->Count; ++i) {
            const win::BIDI_RESPONSE_DATA& entry = response->aData[i];
            // Only entries of a get that report success are held to a value range; other actions
            // and failed entries are skipped.
            if (!get || entry.dwResult != 0) continue;
            const int value = entry.data.u.iData;
            // Wide enough for both the duplex value, -1 to 1, and the pen status code, 0 to 8,
            // that the end of the run checks.
            Require(value >= -1 && value <= 8, "a schema value out of its range");
        }
        win::FakeSpooler::FreeBidiResponse(response);
    }
    // Checked without a response as well, so blocks left by a call that failed halfway are caught
    // too.
    Require(win::FakeSpooler::BidiBlocksOutstanding() == 0, "bidirectional memory left behind");
}

void PrinterData(FuzzedDataProvider& input, win::HANDLE port) {
    static const char16_t* const kNames[] = {u"QVSTATUS", u"QVSTSSTR", u"Other", nullptr};
    const char16_t* chosen = kNames[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
    win::WString name = chosen ? chosen : u"";
    const auto outSize = input.ConsumeIntegralInRange<win::DWORD>(0, 1400);
    // outSize is in bytes and the vector in 16-bit units: 1399 bytes give 700 units, and 0 bytes
    // still give one, so the pointer is valid. The non-zero fill keeps a missing terminator from
    // going unnoticed.
    std::vector<char16_t> out(outSize / 2 + 1, 0x5A5A);
    // Larger than any outSize drawn, so a read that succeeds without setting it fails the check
    // below.
    win::DWORD returned = 0xFFFFFFFF;
    const win::BOOL ok = zemvimon::MonGetPrinterDataFromPort(
        port, input.ConsumeIntegralInRange<win::DWORD>(0, 2), chosen ? name.data() : nullptr, nullptr, 0,
        out.data(), outSize, &returned);
    if (ok && chosen && (name == u"QVSTATUS" || name == u"QVSTSSTR")) {
        Require(returned <= outSize, "a printer-data read reports more than its buffer holds");
        const char* text = reinterpret_cast<const char*>(out.data());
        // The search covers outSize bytes, so success with a buffer of 0 bytes also fails here.
        Require(std::memchr(text, 0, outSize) != nullptr, "a printer-data read left its text unterminated");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ParseText(input.ConsumeRandomLengthString(600));

    sim::Options options;
    options.deviceId = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 1400));
    sim::Printer printer(options);
    fuzzmon::Session session(printer, 400, false);
    // Set only after the session has opened, so opening it is not affected by this setting.
    sim::PortMonitor::OverReportData(input.ConsumeBool() ? input.ConsumeIntegralInRange<win::DWORD>(0, 4000) : 0);
    auto* port = static_cast<zemvimon::PortEntry*>(session.Port());

    // The status thread's path: the text the printer last sent, applied.
    std::string text = input.ConsumeRandomLengthString(600);
    // ApplyDeviceStatus gets a buffer of its own, with the closing zero counted in its size.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    zemvimon::ApplyDeviceStatus(u"QV Printer", port, copy.data(), copy.size());

    // Each pass takes at least one byte for the choice, so the loop ends with the input.
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeBool())
            Bidi(input, session.Port());
        else
            PrinterData(input, session.Port());
    }
    // Asked last, so the ranges must hold for whatever state the status text and the requests left
    // on the port.
    const int pen = zemvimon::GetPenStatusCode(port);
    Require(pen >= 0 && pen <= 8, "pen status code out of range");
    const int duplex = zemvimon::GetDuplexUnitValue(port);
    Require(duplex >= -1 && duplex <= 1, "duplex value out of range");
    // This setting is static and would otherwise carry over into the next input run in the same
    // process.
    sim::PortMonitor::OverReportData(0);
    return 0;
}
