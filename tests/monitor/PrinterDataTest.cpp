// Printer data by value name and control code, and the bidirectional schema
// answers, each from a device-ID read through the port monitor.
#include <cstring>

#include "language_monitor/DeviceStatus.h"
#include "language_monitor/MonitorEntry.h"
#include "monitor/MonitorHarness.h"
#include "platform/bidi.h"
#include "platform/modules.h"
#include "platform/spooler.h"

namespace montest {
namespace {

// Checks the monitor's answers to requests for printer data, by value name or control code, and
// for bidirectional schemas. The fixture opens a port on a simulated printer whose device-ID reply
// a test can replace; the monitor reads that reply through the port monitor and derives the duplex
// and pen answers from it. BidiRequest builds a request, Ask makes the raw call, and Get and
// GetOne check the response and unpack it. Response memory comes from the spooler's allocator, so
// the teardown checks that none is left outstanding.
const win::WString kDuplexSchema = u"/Printer/Installableoption/Duplexunit";
const win::WString kVersionSchema = u"/Communication/Version";
const win::WString kPenSchema = u"/Printer/PenStatus";

// A request container of the schemas asked for, as the spooler makes one.
class BidiRequest {
public:
    explicit BidiRequest(std::vector<win::WString> schemas) : schemas_(std::move(schemas)) {
        std::size_t entries = std::max<std::size_t>(1, schemas_.size());
        // The container type already includes one entry, so only the entries beyond the first are
        // added. With no schemas the block keeps room for one and Count is 0.
        std::size_t bytes = sizeof(win::BIDI_REQUEST_CONTAINER) + (entries - 1) * sizeof(win::BIDI_REQUEST_DATA);
        // Units of max_align_t give the block the alignment that the container needs. The division
        // rounds down, so one unit is added: with 16-byte units, 40 bytes become 40 / 16 + 1 = 3
        // units, or 48 bytes.
        block_.resize(bytes / sizeof(std::max_align_t) + 1);
        container()->Version = 1;
        container()->Count = static_cast<win::DWORD>(schemas_.size());
        win::BIDI_REQUEST_DATA* data = container()->aData;
        for (std::size_t i = 0; i < schemas_.size(); ++i) {
            // Numbered from 100 so that the request's own number cannot be confused with the index
            // that the response is expected to carry.
            data[i].dwReqNumber = static_cast<win::DWORD>(100 + i);
            data[i].pSchema = schemas_[i].data();
        }
    }
    win::BIDI_REQUEST_CONTAINER* container() { return reinterpret_cast<win::BIDI_REQUEST_CONTAINER*>(block_.data()); }

private:
    // The pSchema pointers in block_ lead into these strings, so they must stay unchanged for as
    // long as the request is in use.
    std::vector<win::WString> schemas_;
    std::vector<std::max_align_t> block_;
};

// One response entry, copied out so that it outlives the response container. The value stays 0
// unless the result is 0.
struct Answer {
    win::HRESULT result;
    win::WString schema;
    std::int32_t value;
};

class PrinterData : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        // This reply has the two-byte length prefix, which is why tests below take 2 off its size.
        printer_.options.deviceId = DeviceIdReply(VStatus({}), true);
        port_ = OpenPort(printer_);
        ASSERT_NE(port_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(win::FakeSpooler::BidiBlocksOutstanding(), 0) << "the spooler frees what it got";
        MonitorTest::TearDown();
    }
    // An empty name is passed as a null pointer, so u"" stands for a call without a value name.
    // The size is in bytes and the text that comes back is 8-bit, although the parameter is typed
    // as WCHAR; hence the cast.
    win::BOOL ReadByName(const win::WString& name, char* out, win::DWORD size, win::DWORD* returned,
                         win::DWORD controlId = 0) {
        win::WString copy = name;
        return table_->pfnGetPrinterDataFromPort(port_, controlId, name.empty() ? nullptr : copy.data(), nullptr, 0,
                                                 reinterpret_cast<win::WCHAR*>(out), size, returned);
    }
    win::BIDI_RESPONSE_CONTAINER* Ask(const win::WString& action, win::BIDI_REQUEST_CONTAINER* request,
                                      win::DWORD* result) {
        // Starting from a non-null address lets a null result prove that the entry point cleared
        // the pointer itself.
        auto* response = reinterpret_cast<win::BIDI_RESPONSE_CONTAINER*>(&printer_);  // anything but null
        *result = table_->pfnSendRecvBidiDataFromPort(port_, 0, action.c_str(), request, &response);
        return response;
    }
    // Sends one request for all the schemas and returns their answers in request order. The call
    // as a whole must succeed even when single entries fail, since those carry their own result; a
    // null container gives an empty list.
    std::vector<Answer> Get(const std::vector<win::WString>& schemas, const win::WString& action = u"Get") {
        BidiRequest request(schemas);
        win::DWORD result = 77;
        win::BIDI_RESPONSE_CONTAINER* response = Ask(action, request.container(), &result);
        EXPECT_EQ(result, 0u);
        std::vector<Answer> answers;
        if (response == nullptr) return answers;
        EXPECT_EQ(response->Version, 1u);
        EXPECT_EQ(response->Count, schemas.size());
        win::BIDI_RESPONSE_DATA* entries = response->aData;
        for (win::DWORD i = 0; i < response->Count; ++i) {
            EXPECT_EQ(entries[i].dwReqNumber, i) << "the index, not the request's own number";
            Answer answer{static_cast<win::HRESULT>(entries[i].dwResult),
                          entries[i].pSchema ? entries[i].pSchema : u"", 0};
            if (answer.result == 0) {
                EXPECT_EQ(entries[i].data.dwBidiType, win::BIDI_INT);
                answer.value = entries[i].data.u.iData;
            }
            answers.push_back(answer);
        }
        // Freed only now, because the schema strings copied above are read from the response's own
        // memory.
        win::FakeSpooler::FreeBidiResponse(response);
        return answers;
    }
    std::int32_t GetOne(const win::WString& schema) {
        auto answers = Get({schema});
        // -999 marks a failed or missing answer. It cannot be taken for a real one: the duplex
        // answers go down to -1 and the pen answers run from 0 to 8.
        return answers.size() == 1 && answers[0].result == 0 ? answers[0].value : -999;
    }
    sim::Printer printer_;
    win::HANDLE port_ = nullptr;
};

// ---------------------------------------------------------------- by value name

TEST_F(PrinterData, BothValueNamesReadTheDeviceIdWhileNoJobRuns) {
    // Skips the two prefix bytes, as the monitor must hand back the text alone.
    const std::string text(printer_.options.deviceId.begin() + 2, printer_.options.deviceId.end());
    for (const win::WString name : {u"QVSTSSTR", u"QVSTATUS"}) {
        char out[512] = {};
        win::DWORD returned = 0;
        ASSERT_TRUE(ReadByName(name, out, sizeof out, &returned));
        EXPECT_EQ(std::string(out), text);
        EXPECT_EQ(returned, text.size()) << "what the port gave, less the length prefix";
    }
    // Two reads by name make two equal device-ID queries: both names lead to the same request, and
    // the second read is not served from the first one's answer.
    EXPECT_EQ(sim::PortMonitor::DataRequests(),
              (std::vector<win::DWORD>{zemvimon::kQueryDeviceIdParallel, zemvimon::kQueryDeviceIdParallel}));
}

TEST_F(PrinterData, ValueNamesAreRefusedInAnyOtherCaseOrDuringAJob) {
    char out[512];
    win::DWORD returned = 0;
    // The match is exact: other letter case, a trailing space, an unknown name and no name at all
    // are refused. The empty request list below shows that none of them reached the port monitor.
    for (const win::WString name : {u"qvstatus", u"QVStatus", u"QVSTATUS ", u"OTHER", u""}) {
        win::SetLastError(0);
        EXPECT_FALSE(ReadByName(name, out, sizeof out, &returned));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(sim::PortMonitor::DataRequests().empty());

    // During a job even a correct name is refused as long as the control code is 0. The same name
    // with a nonzero code goes through, and the name works again once the job has ended.
    ASSERT_TRUE(StartDoc(port_));
    win::SetLastError(0);
    EXPECT_FALSE(ReadByName(u"QVSTATUS", out, sizeof out, &returned));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ReadByName(u"QVSTATUS", out, sizeof out, &returned, 0x16000C)) << "a control code still goes on";
    EXPECT_TRUE(EndDoc(port_));
    EXPECT_TRUE(ReadByName(u"QVSTATUS", out, sizeof out, &returned));
}

TEST_F(PrinterData, OtherRequestsGoToThePortMonitor) {
    char out[512];
    win::DWORD returned = 0;
    EXPECT_TRUE(ReadByName(u"", out, sizeof out, &returned, 0x1234));
    EXPECT_EQ(sim::PortMonitor::DataRequests(), (std::vector<win::DWORD>{0x1234}));
    // Without a device ID the read fails, and the caller sees that as ERROR_INVALID_PARAMETER.
    printer_.options.deviceId.clear();
    win::SetLastError(0);
    EXPECT_FALSE(ReadByName(u"", out, sizeof out, &returned, 0x1234));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(PrinterData, ABufferTooSmallGetsTheSizeNeededAndNothingWritten) {
    std::vector<char> out(20, 'x');
    win::DWORD returned = 0;
    win::SetLastError(0);
    EXPECT_FALSE(ReadByName(u"QVSTATUS", out.data(), static_cast<win::DWORD>(out.size()), &returned));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    // Minus 2 for the prefix and plus 1 for the terminating null. The size asked for is thus one
    // more than the count reported by a successful read, which leaves the null out.
    EXPECT_EQ(returned, printer_.options.deviceId.size() - 2 + 1);
    EXPECT_EQ(out, std::vector<char>(20, 'x'));
    // Exactly the reported size must be enough, with no spare byte.
    out.resize(returned);
    EXPECT_TRUE(ReadByName(u"QVSTATUS", out.data(), static_cast<win::DWORD>(out.size()), &returned));
}

// The port monitor's own handle is used to open a port that has none for the
// call, and the port is closed again after it.
TEST_F(MonitorTest, APortWithoutAHandleIsOpenedForTheReadAndClosedAfter) {
    sim::Printer printer;
    printer.options.deviceId = DeviceIdReply(VStatus({}), false);
    sim::PortMonitor::NoHandleOnNextOpen();
    win::HANDLE port = OpenPort(printer);
    ASSERT_NE(port, nullptr);
    char out[512] = {};
    win::DWORD returned = 0;
    win::WString name = u"QVSTSSTR";
    EXPECT_TRUE(table_->pfnGetPrinterDataFromPort(port, 0, name.data(), nullptr, 0,
                                                  reinterpret_cast<win::WCHAR*>(out), sizeof out, &returned));
    auto calls = sim::PortMonitor::Calls();
    ASSERT_GE(calls.size(), 3u);
    // Only the tail of the call list is compared: a temporary open by the port's name, then its
    // close as the last call, so that the borrowed handle does not stay open.
    EXPECT_EQ(calls[calls.size() - 2], "OpenPort USB001");
    EXPECT_EQ(calls.back(), "ClosePort");
}

// ---------------------------------------------------------------- bidirectional

TEST_F(PrinterData, EnumSchemaListsTheThreeSchemasAsText) {
    // Actions match in any letter case, unlike the value names. The request is null, since listing
    // the schemas needs none.
    for (const win::WString action : {u"EnumSchema", u"enumschema"}) {
        win::DWORD result = 77;
        win::BIDI_RESPONSE_CONTAINER* response = Ask(action, nullptr, &result);
        EXPECT_EQ(result, 0u);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->Version, 1u);
        ASSERT_EQ(response->Count, 3u);
        win::BIDI_RESPONSE_DATA* entries = response->aData;
        const win::WString expected[] = {kDuplexSchema, kVersionSchema, kPenSchema};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(entries[i].dwResult, 0u);
            // Every entry of the listing has number 0, while a Get response numbers its entries by
            // index.
            EXPECT_EQ(entries[i].dwReqNumber, 0u);
            EXPECT_EQ(entries[i].data.dwBidiType, win::BIDI_TEXT);
            EXPECT_EQ(win::WString(entries[i].data.u.sData), expected[i]);
        }
        win::FakeSpooler::FreeBidiResponse(response);
    }
}

TEST_F(PrinterData, GetAnswersEachSchemaAndFailsOnlyTheUnknownOnes) {
    // The unknown schema stands third, so the duplex answer after it shows that one failure does
    // not stop the entries that follow. The failed entry comes back without a schema string.
    auto answers = Get({kVersionSchema, u"/printer/penstatus", u"/Printer/Unknown", kDuplexSchema});
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[0].schema, kVersionSchema);
    EXPECT_EQ(answers[0].value, 1);
    EXPECT_EQ(answers[1].result, 0);
    EXPECT_EQ(answers[1].schema, kPenSchema) << "the table's own spelling";
    EXPECT_EQ(answers[2].result, win::E_FAIL);
    EXPECT_EQ(answers[2].schema, u"");
    EXPECT_EQ(answers[3].result, 0);
    EXPECT_TRUE(Get({}).empty());
}

TEST_F(PrinterData, TheDuplexUnitIsReadFromDigitThree) {
    struct Case {
        int digit3;
        bool prefix;
        std::int32_t value;
    };
    // The top bit of the hex digit decides: 0xA is 1010 and 8 is 1000, so both give 1, while 7 is
    // 0111 and 0 has no bits set, so both give 0. The rows mix replies with and without the
    // prefix, as both forms must be understood.
    for (const Case& c : {Case{0xA, true, 1}, Case{8, false, 1}, Case{7, true, 0}, Case{0, false, 0}}) {
        VStatusFields f;
        f.digits[2] = c.digit3;
        printer_.options.deviceId = DeviceIdReply(VStatus(f), c.prefix);
        EXPECT_EQ(GetOne(kDuplexSchema), c.value) << c.digit3;
    }
    printer_.options.deviceId = Bytes{'M', 'F', 'G', ':', 'Q', 'V', ';'};
    // The answer -1 comes as a success; a failed entry would make GetOne return -999. That keeps
    // "cannot tell" apart from 0, no duplex unit.
    EXPECT_EQ(GetOne(kDuplexSchema), -1) << "no status field";
    printer_.options.deviceId.clear();
    EXPECT_EQ(GetOne(kDuplexSchema), -1) << "no device ID";
}

TEST_F(PrinterData, ThePenStatusCodeComesFromTheTwoPens) {
    struct Case {
        int penCount, code, kind1, kind2;
        std::int32_t expected;
    };
    // With code 17 the pen count decides: 2 gives 8 and 1 gives 6. With code 0 and one pen the
    // answer is 0, though the same kinds give 3 with two pens. With two pens the ordered pair of
    // kinds decides: 1 and 0 give 2, 0 and 2 give 1, 3 and 0 give 4, 3 and 2 give 5. The pair 2
    // and 2 gives 0.
    const Case cases[] = {
        {2, 17, 1, 2, 8}, {1, 17, 1, 2, 6}, {1, 0, 1, 2, 0}, {2, 0, 1, 2, 3}, {2, 0, 1, 0, 2},
        {2, 0, 0, 2, 1},  {2, 0, 3, 0, 4},  {2, 0, 3, 2, 5}, {2, 0, 2, 2, 0},
    };
    for (const Case& c : cases) {
        VStatusFields f;
        f.penCount = c.penCount;
        f.code = c.code;
        // Both levels stay at 100, so the answers can differ only through the count, the code and
        // the kinds.
        f.pen1 = PenWord(c.kind1, 100);
        f.pen2 = PenWord(c.kind2, 100);
        printer_.options.deviceId = DeviceIdReply(VStatus(f), true);
        EXPECT_EQ(GetOne(kPenSchema), c.expected) << c.penCount << " " << c.code << " " << c.kind1 << c.kind2;
    }
    // Unlike the duplex answer, which is -1 in both cases, this one separates them: a reply
    // without a status field gives 7, but no reply at all gives 0, the same value as for two pens
    // of kind 2.
    printer_.options.deviceId = Bytes{'M', 'F', 'G', ':', 'Q', 'V', ';'};
    EXPECT_EQ(GetOne(kPenSchema), 7) << "no status field";
    printer_.options.deviceId.clear();
    EXPECT_EQ(GetOne(kPenSchema), 0) << "no device ID";
}

TEST_F(PrinterData, OtherActionsGetNoContainer) {
    BidiRequest request({kVersionSchema});
    // An action the monitor does not know is no error: the result must change from the marker 77
    // to 0 and the response must become null.
    for (const win::WString action : {u"GetAll", u"Set", u""}) {
        win::DWORD result = 77;
        EXPECT_EQ(Ask(action, request.container(), &result), nullptr);
        EXPECT_EQ(result, 0u);
    }
}

// A missing allocator or request is said so, never reported as success.
TEST_F(PrinterData, WhatCannotBeAnsweredIsAnError) {
    BidiRequest request({kVersionSchema});
    win::DWORD result = 0;
    // Get cannot work without a request, while EnumSchema accepts a null one.
    EXPECT_EQ(Ask(u"Get", nullptr, &result), nullptr);
    EXPECT_EQ(result, win::ERROR_INVALID_PARAMETER);

    for (const char* name : {"RouterAllocBidiResponseContainer", "RouterAllocBidiMem"}) {
        // Puts back the export removed in the round before, so that only one of the two allocator
        // functions is missing each time.
        win::FakeSpooler::Reset();
        win::ModuleTable::RemoveExport(u"spoolss.dll", name);
        win::SetLastError(0);
        EXPECT_EQ(Ask(u"Get", request.container(), &result), nullptr) << name;
        EXPECT_EQ(result, win::ERROR_PROC_NOT_FOUND) << name;
        EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND) << name;
    }
    win::FakeSpooler::Reset();

    // The first allocation is the container itself. Without it there is nowhere to put single
    // results, so the whole call fails.
    win::FakeSpooler::FailBidiAllocation(1);
    EXPECT_EQ(Ask(u"Get", request.container(), &result), nullptr);
    EXPECT_EQ(result, win::ERROR_NOT_ENOUGH_MEMORY);
    win::FakeSpooler::FailBidiAllocation(2);  // the schema copy
    // The container exists this time, so the call succeeds and only the entry reports the lack of
    // memory.
    auto answers = Get({kVersionSchema});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, win::E_OUTOFMEMORY);

    // Begins with the signature but was never opened as a port, so the call must be refused
    // without handing out a container.
    win::DWORD notAPort[8] = {0x4F4A};
    win::BIDI_RESPONSE_CONTAINER* response = nullptr;
    EXPECT_EQ(table_->pfnSendRecvBidiDataFromPort(notAPort, 0, u"Get", request.container(), &response),
              win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(response, nullptr);
}

}  // namespace
}  // namespace montest
