// The printer's status field: found in a device-ID text, parsed, and mapped
// to the spooler's port status with the status library's texts.
#include <cstring>
#include <ostream>
#include <random>

#include "language_monitor/DeviceStatus.h"
#include "language_monitor/PortEntry.h"
#include "monitor/MonitorHarness.h"
#include "platform/debugout.h"
#include "platform/modules.h"
#include "platform/spooler.h"

namespace montest {
namespace {

using zemvimon::DeviceStatus;

// Shares its directory with kStatusLibrary and differs in the file name. That is what lets the
// monitor find the library: it keeps the driver's directory and puts the library's name behind it.
const win::WString kDriverPath = u"C:\\Drivers\\QV\\zemvidrv.dll";
const win::WString kStatusLibrary = u"C:\\Drivers\\QV\\Vostrel.DLL";
const win::WString kNoToner = u"Replace the cartridge";
const win::WString kTonerLow = u"Ink is low";

// String block 236 holds ids 3760-3775: 3772 is entry 12, 3774 entry 14.
Bytes StringBlock(const std::vector<win::WString>& entries) {
    // An entry is its length in UTF-16 units, low byte first, then the units themselves, also low
    // byte first and without a terminator. "Ink is low" becomes 0A 00 and 20 bytes of text, 22 in
    // all. An empty entry still takes its two length bytes, so later entries keep their index.
    Bytes block;
    for (const win::WString& entry : entries) {
        block.push_back(static_cast<std::uint8_t>(entry.size()));
        block.push_back(static_cast<std::uint8_t>(entry.size() >> 8));
        for (char16_t c : entry) {
            block.push_back(static_cast<std::uint8_t>(c));
            block.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    return block;
}

// Entries 0 to 11 are empty and take two bytes apiece, so entry 12 starts at byte 24. The test
// with the cut block computes its size from this layout and must change if an earlier entry gets a
// text.
Bytes StatusStrings() {
    std::vector<win::WString> entries(16);
    entries[12] = kNoToner;
    entries[14] = kTonerLow;
    return StringBlock(entries);
}

// Gives a test an open port on a simulated printer, a driver path and a status library with
// English texts. The module table and the spooler are reached through static calls, so what a test
// changes there outlives the fixture object unless it is put back.
class DeviceStatusTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        win::FakeSpooler::SetDriverPath(kDriverPath);
        win::ModuleTable::Undefine(kStatusLibrary);
        win::ModuleTable::DefineResource(kStatusLibrary, win::RT_STRING, 236, 1033, StatusStrings());
        win::ModuleTable::SetUserUILanguage(1033);
        // A fatal failure here keeps the test body from running, so tests may use port_ without
        // checking it. The handle is the port entry itself, which lets them read and set its flags
        // directly.
        handle_ = OpenPort(printer_);
        ASSERT_NE(handle_, nullptr);
        port_ = static_cast<zemvimon::PortEntry*>(handle_);
    }
    void TearDown() override {
        win::ModuleTable::Undefine(kStatusLibrary);
        // Set back because a test may have switched to another language.
        win::ModuleTable::SetUserUILanguage(1033);
        MonitorTest::TearDown();
    }
    // What the spooler was told by this status, when it was told anything.
    std::vector<win::SpoolerCall> Apply(const VStatusFields& fields) {
        // The spooler's call list keeps growing during a test, so the count taken first marks
        // where the calls made by this status begin. An empty result means the spooler was not
        // told.
        std::size_t before = win::FakeSpooler::Calls("SetPortW").size();
        // The fields are encoded to text and parsed again, so a mapping test also depends on the
        // parse reading the right positions.
        zemvimon::SetPortStatusFromDevice(u"QV Printer", port_, zemvimon::ParseVStatus(VStatus(fields)));
        auto calls = win::FakeSpooler::Calls("SetPortW");
        return {calls.begin() + static_cast<long>(before), calls.end()};
    }
    sim::Printer printer_;
    win::HANDLE handle_ = nullptr;
    zemvimon::PortEntry* port_ = nullptr;
};

// The remaining fields keep their defaults, which give no status by themselves: the row Code0
// expects status 0.
VStatusFields Code(int code) {
    VStatusFields f;
    f.code = code;
    return f;
}

// A pen word carries the pen's kind in bits 24 to 26 and its level in the low byte. penCount
// decides whether pen2 is looked at.
VStatusFields Pens(int penCount, std::uint32_t pen1, std::uint32_t pen2, int code = 0) {
    VStatusFields f;
    f.penCount = penCount;
    f.pen1 = pen1;
    f.pen2 = pen2;
    f.code = code;
    return f;
}

// The value 9 in the first digit reports an open door whatever the code says, so a code can be
// passed along to test which of the two wins.
VStatusFields DoorDigit(int code) {
    VStatusFields f;
    f.digits[0] = 9;
    f.code = code;
    return f;
}

// What a status does to the port's kErrorShown flag. The mapping test sets the flag beforehand, so
// Set and Unchanged both expect it on afterwards, and Cleared expects it off.
enum class Shown { Set, Cleared, Unchanged };

// One status and what the spooler must hear of it. A null text means that the call carries no
// text; otherwise the pointer refers to one of the constants above.
struct MappingCase {
    const char* name;
    VStatusFields fields;
    win::DWORD status, severity;
    Shown errorShown;
    const win::WString* text;
};

// Lets a failing case print its name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const MappingCase& c) { return out << c.name; }

constexpr win::DWORD kError = win::PORT_STATUS_TYPE_ERROR, kWarning = win::PORT_STATUS_TYPE_WARNING;

// The rows fix the order of precedence: door digit, then paper out, then an empty pen, then a low
// one. Pen limits follow from the class, 7 - level / 14: level 13 gives 7, which is empty; 14
// gives 6 and 41 gives 5, which are low; 42 gives 4, which is no status. An empty pen of kind 0 is
// ignored, while a low one of kind 0 still counts. A second pen counts when the printer has two.
const MappingCase kMapping[] = {
    {"DoorDigit", DoorDigit(0), win::PORT_STATUS_DOOR_OPEN, kError, Shown::Set, nullptr},
    {"DoorDigitBeatsPaperOut", DoorDigit(9), win::PORT_STATUS_DOOR_OPEN, kError, Shown::Set, nullptr},
    {"Code21", Code(0x15), win::PORT_STATUS_DOOR_OPEN, kError, Shown::Set, nullptr},
    {"Code9", Code(9), win::PORT_STATUS_PAPER_OUT, kError, Shown::Set, nullptr},
    {"Code9BeatsEmptyPen", Pens(2, PenWord(1, 0), PenWord(2, 0), 9), win::PORT_STATUS_PAPER_OUT, kError, Shown::Set,
     nullptr},
    {"Code14", Code(14), win::PORT_STATUS_PAPER_JAM, kError, Shown::Set, nullptr},
    {"Code16", Code(16), win::PORT_STATUS_PAPER_JAM, kError, Shown::Set, nullptr},
    {"Code3", Code(3), win::PORT_STATUS_OFFLINE, kError, Shown::Set, nullptr},
    {"Code19", Code(19), win::PORT_STATUS_OFFLINE, kError, Shown::Set, nullptr},
    {"Code11", Code(11), win::PORT_STATUS_PAPER_PROBLEM, kWarning, Shown::Set, nullptr},
    {"Code13", Code(13), win::PORT_STATUS_PAPER_PROBLEM, kWarning, Shown::Set, nullptr},
    {"Code6", Code(6), win::PORT_STATUS_USER_INTERVENTION, kWarning, Shown::Cleared, nullptr},
    {"Code10", Code(10), win::PORT_STATUS_USER_INTERVENTION, kWarning, Shown::Cleared, nullptr},
    {"Code4", Code(4), win::PORT_STATUS_OFFLINE, kWarning, Shown::Cleared, nullptr},
    {"Code8", Code(8), win::PORT_STATUS_OFFLINE, kWarning, Shown::Cleared, nullptr},
    {"Code5PrinterCancelled", Code(5), 0, kWarning, Shown::Unchanged, nullptr},
    {"Code20PrinterCancelled", Code(20), 0, kWarning, Shown::Unchanged, nullptr},
    {"EmptyPen1Level5", Pens(2, PenWord(1, 5), PenWord(2, 100)), win::PORT_STATUS_NO_TONER, kWarning, Shown::Cleared,
     &kNoToner},
    {"EmptyPen1Level13", Pens(1, PenWord(3, 13), 0), win::PORT_STATUS_NO_TONER, kWarning, Shown::Cleared, &kNoToner},
    {"EmptyPenOfKind0IsNoStatus", Pens(2, PenWord(0, 5), PenWord(2, 100)), 0, 0, Shown::Cleared, nullptr},
    {"EmptyPen2", Pens(2, PenWord(1, 100), PenWord(2, 0)), win::PORT_STATUS_NO_TONER, kWarning, Shown::Cleared,
     &kNoToner},
    {"EmptyPen2OfAOnePenPrinter", Pens(1, PenWord(1, 100), PenWord(2, 0)), 0, 0, Shown::Cleared, nullptr},
    {"LowPenLevel14", Pens(2, PenWord(1, 14), PenWord(2, 100)), win::PORT_STATUS_TONER_LOW, kWarning, Shown::Cleared,
     &kTonerLow},
    {"LowPenLevel27", Pens(2, PenWord(1, 27), PenWord(2, 100)), win::PORT_STATUS_TONER_LOW, kWarning, Shown::Cleared,
     &kTonerLow},
    {"LowPenLevel41OfKind0", Pens(2, PenWord(0, 41), PenWord(2, 100)), win::PORT_STATUS_TONER_LOW, kWarning,
     Shown::Cleared, &kTonerLow},
    {"LowPen2Level28", Pens(2, PenWord(1, 100), PenWord(2, 28)), win::PORT_STATUS_TONER_LOW, kWarning, Shown::Cleared,
     &kTonerLow},
    {"PenLevel42IsNoStatus", Pens(2, PenWord(1, 42), PenWord(2, 100)), 0, 0, Shown::Cleared, nullptr},
    {"EmptyBeatsLow", Pens(2, PenWord(1, 20), PenWord(2, 3)), win::PORT_STATUS_NO_TONER, kWarning, Shown::Cleared,
     &kNoToner},
    {"Code0", Code(0), 0, 0, Shown::Cleared, nullptr},
    {"Code2", Code(2), 0, 0, Shown::Cleared, nullptr},
};

// Combines the port fixture with the table, so every row runs on a newly opened port and no status
// carries over from the row before.
class StatusMapping : public DeviceStatusTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(StatusMapping, GivesThePortStatusSeverityAndText) {
    const MappingCase& c = GetParam();
    // A document must be open because the test later reads the flags of port_->jobs.
    ASSERT_TRUE(StartDoc(handle_));
    port_->lastPortStatus = 99;  // whatever came before differs
    // Set first so that a status which clears the flag can be seen to do so.
    port_->flags |= zemvimon::kErrorShown;
    auto calls = Apply(c.fields);
    // One call is expected even for status 0, since the remembered status was just made different.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, u"USB001");
    EXPECT_EQ(calls[0].level, 3u);
    EXPECT_EQ(calls[0].status, c.status);
    EXPECT_EQ(calls[0].severity, c.severity);
    EXPECT_EQ(calls[0].hadText, c.text != nullptr);
    if (c.text) {
        EXPECT_EQ(calls[0].text, *c.text);
    }
    EXPECT_EQ((port_->flags & zemvimon::kErrorShown) != 0, c.errorShown != Shown::Cleared);
    // Codes 5 and 20 must mark the cancel on the port and on its job. Any other code must leave
    // both marks off.
    bool cancelled = c.fields.code == 5 || c.fields.code == 20;
    EXPECT_EQ((port_->flags & zemvimon::kPrinterCancelled) != 0, cancelled);
    EXPECT_EQ((port_->jobs->flags & zemvimon::kPrinterCancelled) != 0, cancelled);
    // Takes the mark off the port before the document ends; the job keeps its own.
    port_->flags &= ~zemvimon::kPrinterCancelled;
    EXPECT_TRUE(EndDoc(handle_));
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusMapping, ::testing::ValuesIn(kMapping), CaseName());

TEST_F(DeviceStatusTest, TheSpoolerHearsOnlyOfChanges) {
    // The comparison is made on the mapped port status, not on the printer's code. A new port
    // starts at 0, so door open is news once; code 21 maps to door open too and stays silent. Code
    // 0 is a change back to 0, and code 1 after it maps to 0 again.
    EXPECT_EQ(Apply(DoorDigit(0)).size(), 1u);
    EXPECT_TRUE(Apply(DoorDigit(0)).empty());
    EXPECT_TRUE(Apply(Code(21)).empty()) << "another cause of the same status";
    EXPECT_EQ(Apply(Code(0)).size(), 1u);
    EXPECT_TRUE(Apply(Code(1)).empty());
}

TEST_F(DeviceStatusTest, WithoutSetPortTheStatusIsRememberedButNotPublished) {
    win::ModuleTable::RemoveExport(u"spoolss.dll", "SetPortW");
    EXPECT_TRUE(Apply(Code(9)).empty());
    // SetPortW must work again for the last check. The status remembered in the port entry is
    // untouched by this, so the second paper out is silent because it is no change, not because
    // the call is unavailable.
    win::FakeSpooler::Reset();
    EXPECT_TRUE(Apply(Code(9)).empty()) << "paper out was remembered";
    EXPECT_EQ(Apply(Code(0)).size(), 1u);
}

TEST_F(DeviceStatusTest, APrinterCancelAfterAnErrorCountsTheCancelDown) {
    ASSERT_TRUE(StartDoc(handle_));
    // With a cancel pending and a countdown of 1, a single counted cancel brings the countdown to
    // 0.
    zemvimon::DeviceCancelPending = 1;
    zemvimon::CancelCountdown = 1;
    EXPECT_TRUE(Apply(Code(5)).empty()) << "0 after 0 is no change";
    EXPECT_EQ(zemvimon::CancelCountdown.load(), 1);
    // Paper out moves the remembered status away from 0. The cancel that follows maps to 0, which
    // is now a change, and the countdown goes from 1 to 0.
    Apply(Code(9));
    Apply(Code(5));
    EXPECT_EQ(zemvimon::CancelCountdown.load(), 0);
    Apply(Code(9));
    Apply(Code(20));
    EXPECT_EQ(zemvimon::CancelCountdown.load(), 0) << "code 20 marks the cancel but does not count";
    port_->flags &= ~zemvimon::kPrinterCancelled;
    EXPECT_TRUE(EndDoc(handle_));
}

// The status library is read for its strings only, from the driver's own
// directory, and never by a path that had to be cut or guessed.
TEST_F(DeviceStatusTest, StatusTextsComeFromTheLibraryBesideTheDriver) {
    // Level 20 gives class 6, a low pen, so entry 14 is the text looked up.
    EXPECT_EQ(Apply(Pens(2, PenWord(1, 20), PenWord(2, 100)))[0].text, kTonerLow);
    EXPECT_EQ(win::ModuleTable::LastLoadFlags(kStatusLibrary),
              win::LOAD_LIBRARY_AS_DATAFILE | win::LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    EXPECT_EQ(win::ModuleTable::LoadedCount(kStatusLibrary), 0) << "freed after use";
    auto linkedCalls = win::FakeSpooler::Calls("GetPrinterDriverW");
    ASSERT_FALSE(linkedCalls.empty());
    EXPECT_TRUE(linkedCalls[0].linked);

    struct Case {
        const char* name;
        win::WString driverPath;
    };
    // None of these paths gives a full directory to look in. The last one is 259 characters and
    // fits a 260-character path buffer with its terminator, but its directory part of 254 plus the
    // 11 of Vostrel.DLL makes 265, which does not.
    const Case unusable[] = {
        {"NoDriver", u""},
        {"RelativePath", u"zemvidrv.dll"},
        {"NoDirectory", u"C:zemvidrv.dll"},
        {"TooLongOnceJoined", u"C:\\" + win::WString(250, u'd') + u"\\x.dll"},
    };
    for (const Case& c : unusable) {
        win::FakeSpooler::SetDriverPath(c.driverPath);
        // Returns the remembered status to 0. Without it the second round would report no toner
        // after no toner, and no call would be made.
        Apply(Code(0));
        auto calls = Apply(Pens(2, PenWord(1, 3), PenWord(2, 100)));
        ASSERT_EQ(calls.size(), 1u) << c.name;
        // A text that cannot be found must not hold back the status itself.
        EXPECT_EQ(calls[0].status, win::PORT_STATUS_NO_TONER) << c.name;
        EXPECT_FALSE(calls[0].hadText) << c.name;
    }
}

TEST_F(DeviceStatusTest, StringBlocksAreReadWithinTheirSizeAndInAFallbackLanguage) {
    win::ModuleTable::SetUserUILanguage(1031);  // no block in it: the neutral, then 1033
    EXPECT_EQ(Apply(Pens(2, PenWord(1, 1), PenWord(2, 100)))[0].text, kNoToner);

    // A block cut inside entry 12's text, and one that claims more than it holds.
    Bytes cut = StatusStrings();
    // Twelve empty entries take 24 bytes and the length of entry 12 takes 2, so 6 bytes remain for
    // its text. The length still says 21 characters, but the block holds 3.
    cut.resize(12 * 2 + 2 + 6);
    Bytes overlong = StringBlock(std::vector<win::WString>(12));
    // Here entry 12 claims 65535 characters and the block holds one.
    overlong.insert(overlong.end(), {0xFF, 0xFF, 'a', 0});
    for (const Bytes& block : {cut, overlong}) {
        win::ModuleTable::DefineResource(kStatusLibrary, win::RT_STRING, 236, 1033, block);
        Apply(Code(0));
        auto calls = Apply(Pens(2, PenWord(1, 1), PenWord(2, 100)));
        ASSERT_EQ(calls.size(), 1u);
        // Three characters is the most that either block holds. A shorter text or none at all also
        // passes; what matters is that nothing beyond the block is returned.
        EXPECT_LE(calls[0].text.size(), 3u);
    }
}

// ---------------------------------------------------------------- the status field

struct KeyCase {
    const char* name;
    std::string text;
    const char* value;  // null: no status field
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

// Fields end at a semicolon, and the key is what stands before the first colon. It must be exactly
// VSTATUS or S. A field without a colon stops the walk but keeps a match found earlier, so
// "S:1;NOCOLON;VSTATUS:2;" gives 1. An empty value is still a found field and differs from null.
const KeyCase kKeys[] = {
    {"VStatus", "MFG:QV;VSTATUS:0123;MDL:X;", "0123"},
    {"ShortKey", "MFG:QV;S:77;", "77"},
    {"LastMatchWins", "VSTATUS:11;S:22;", "22"},
    {"LastMatchWinsTheOtherWay", "S:22;VSTATUS:11", "11"},
    {"KeyStatusIsNotIt", "STATUS:5;", nullptr},
    {"KeyVIsNotIt", "V:5;", nullptr},
    {"CaseCounts", "vstatus:5;", nullptr},
    {"LeadingSpaceIsAnotherKey", " VSTATUS:5;", nullptr},
    {"FieldWithoutColonEndsTheWalk", "S:1;NOCOLON;VSTATUS:2;", "1"},
    {"NoColonAnywhere", "just text", nullptr},
    {"EmptyValue", "VSTATUS:;", ""},
    {"ValueAtTheEnd", "MFG:QV;VSTATUS:ABC", "ABC"},
    {"ColonInsideTheValue", "S:a:b;", "a:b"},
    {"Empty", "", nullptr},
};

class FindKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FindKey, FindsTheLastStatusFieldAndCutsItsValue) {
    const KeyCase& c = GetParam();
    // The search needs a writable copy because it ends the value inside the text it is given. The
    // pointer it returns leads into this vector and is good as long as the vector lives. The size
    // passed includes the terminator.
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back(0);
    const char* value = zemvimon::FindP1284Key(text.data(), text.size());
    if (c.value == nullptr) {
        EXPECT_EQ(value, nullptr);
    } else {
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FindKey, ::testing::ValuesIn(kKeys), CaseName());

TEST(FindKeyMessages, TellTheDebuggerWhatWasFound) {
    // Empties the debug log first, so that the comparison sees the messages of this one search.
    win::DebugOutput::Take();
    char text[] = "MFG:QV;VSTATUS:0A;X:1";
    zemvimon::FindP1284Key(text, sizeof text);
    // The value is logged before it is cut, which is why the message runs on to the end of the
    // text: "0A;X:1" instead of "0A".
    EXPECT_EQ(win::DebugOutput::Take(),
              (std::vector<std::string>{"_FindP1284Key\n", "_VSTATUS Found!\n", "0A;X:1", ">\n"}));
    char none[] = "MFG:QV";
    zemvimon::FindP1284Key(none, sizeof none);
    EXPECT_EQ(win::DebugOutput::Take(), (std::vector<std::string>{"_FindP1284Key\n"}));
}

TEST(FindKeyBounds, StopsAtTheSizeGivenWithoutATerminator) {
    char text[8] = {'S', ':', '1', '2', '3', '4', '5', '6'};  // no terminator
    char* value = zemvimon::FindP1284Key(text, sizeof text);
    // Compares the address and does not read the value as a string, since the array was given no
    // terminator to stop at.
    ASSERT_EQ(value, text + 2);
}

// ---------------------------------------------------------------- the parse

TEST(ParseVStatus, ReadsBackWhatTheEncoderWrote) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(12345);
    for (int i = 0; i < 2000; ++i) {
        VStatusFields f;
        f.version = static_cast<int>(random() % 256);
        for (int& digit : f.digits) digit = static_cast<int>(random() % 16);
        f.code = static_cast<int>(random() % 256);
        f.penCount = static_cast<int>(random() % 16);
        // All 32 bits are random, so the parse must pick kind and level out of a word whose other
        // bits are set as well.
        f.pen1 = static_cast<std::uint32_t>(random());
        f.pen2 = static_cast<std::uint32_t>(random());
        DeviceStatus s = zemvimon::ParseVStatus(VStatus(f));
        ASSERT_EQ(s.version, f.version);
        for (int d = 0; d < 12; ++d) ASSERT_EQ(s.digits[d], f.digits[static_cast<std::size_t>(d)]);
        ASSERT_EQ(s.statusCode, f.code);
        ASSERT_EQ(s.penCount, f.penCount);
        ASSERT_EQ(s.pens[0].kind, static_cast<int>(f.pen1 >> 24 & 7));
        ASSERT_EQ(s.pens[0].level, static_cast<int>(f.pen1 & 0xFF));
        ASSERT_EQ(s.pens[1].kind, static_cast<int>(f.pen2 >> 24 & 7));
        // The class falls as the level rises, in steps of 14: level 0 gives 7 and level 100 gives
        // 0. Levels from 112 up give negative classes, down to -11 at 255, so the class must stay
        // signed.
        ASSERT_EQ(s.pens[1].penClass, 7 - static_cast<int>(f.pen2 & 0xFF) / 14);
    }
}

TEST(ParseVStatus, ShortValuesLowerCaseAndStrayCharacters) {
    // Positions are fixed: version at 0 and 1, the twelve digits at 2 to 13, the code at 16 and
    // 17, the pen count at 18 and the first pen word from 19. Missing characters read as 0. That
    // gives an absent pen class 7, yet its kind is 0, so it is not reported as empty.
    DeviceStatus empty = zemvimon::ParseVStatus("");
    EXPECT_EQ(empty.statusCode, 0);
    EXPECT_EQ(empty.pens[0].penClass, 7) << "level 0";

    DeviceStatus cut = zemvimon::ParseVStatus("0190000000000000151");  // ends after the pen count
    EXPECT_EQ(cut.digits[0], 9);
    EXPECT_EQ(cut.statusCode, 0x15);
    EXPECT_EQ(cut.penCount, 1);
    EXPECT_EQ(cut.pens[0].level, 0);

    // Six of the pen word's eight digits are present. "0100f0" is read as the number 0x0100F0, so
    // the 1 does not reach the kind bits and the kind is 0.
    DeviceStatus lower = zemvimon::ParseVStatus("ff00a000000000000b20100f0");
    EXPECT_EQ(lower.version, 0xFF);
    EXPECT_EQ(lower.digits[2], 0xA);
    EXPECT_EQ(lower.statusCode, 0x0B);
    EXPECT_EQ(lower.pens[0].kind, 0);
    EXPECT_EQ(lower.pens[0].level, 0xF0) << "a pen word cut short is read from what there is";

    // A character that is no hex digit counts as 0 and keeps its place, so the fields behind it do
    // not shift.
    DeviceStatus stray = zemvimon::ParseVStatus("zz9-0000000000--g1");
    EXPECT_EQ(stray.version, 0);
    EXPECT_EQ(stray.digits[0], 9);
    EXPECT_EQ(stray.statusCode, 0x01) << "'g' counts as 0";
}

// ---------------------------------------------------------------- the read

TEST_F(DeviceStatusTest, ADeviceIdReadDropsTheLengthPrefix) {
    struct Case {
        const char* name;
        Bytes reply;
        std::string text;
        win::DWORD returned;
    };
    // The same text with and without the two length bytes in front. Both must give the same text
    // and the same count.
    Bytes plain = DeviceIdReply(VStatus({}), false), prefixed = DeviceIdReply(VStatus({}), true);
    const std::string text(plain.begin(), plain.end());
    // The count returned is in bytes of the reply and does not stop at a zero: "AB", a zero and
    // "C" read as the string "AB" but count 4.
    const Case cases[] = {
        {"Plain", plain, text, static_cast<win::DWORD>(plain.size())},
        {"Prefixed", prefixed, text, static_cast<win::DWORD>(plain.size())},
        {"ZeroInside", {'A', 'B', 0, 'C'}, "AB", 4},
    };
    for (const Case& c : cases) {
        printer_.options.deviceId = c.reply;
        char out[2000];
        win::DWORD returned = 0;
        ASSERT_TRUE(zemvimon::ReadDeviceId(port_, nullptr, 0, out, sizeof out, &returned)) << c.name;
        EXPECT_EQ(std::string(out), c.text) << c.name;
        EXPECT_EQ(returned, c.returned) << c.name;
    }
    EXPECT_EQ(sim::PortMonitor::DataRequests().back(), zemvimon::kQueryDeviceIdParallel);
}

TEST_F(DeviceStatusTest, ADeviceIdReadNeverWritesPastTheBuffersItIsGiven) {
    printer_.options.deviceId = Bytes(5000, 'A');  // more than the read's own 1300 bytes
    // The port monitor now claims far more bytes than it delivered, so neither the claimed count
    // nor the size of the reply may be used as a length unchecked.
    sim::PortMonitor::OverReportData(100000);
    std::vector<char> out(1400, 'x');
    win::DWORD returned = 0;
    ASSERT_TRUE(zemvimon::ReadDeviceId(port_, nullptr, 0, out.data(), 1400, &returned));
    EXPECT_EQ(std::string(out.data()), std::string(1300, 'A'));
    EXPECT_EQ(returned, 1400u) << "the caller reads back no more than its buffer holds";
    // The setting is static and would distort the reads that follow.
    sim::PortMonitor::OverReportData(0);

    printer_.options.deviceId = DeviceIdReply(VStatus({}), true);
    char small[16];
    std::memset(small, 'x', sizeof small);
    // Cleared so that the error code checked below must come from this call. When the buffer is
    // too small, the count returned is the size needed including the terminator, whereas after a
    // success the terminator is not counted.
    win::SetLastError(0);
    EXPECT_FALSE(zemvimon::ReadDeviceId(port_, nullptr, 0, small, sizeof small, &returned));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, printer_.options.deviceId.size() - 2 + 1) << "the text and its terminator";
    EXPECT_EQ(small[0], 'x') << "nothing written";

    EXPECT_FALSE(zemvimon::ReadDeviceId(port_, nullptr, 0, nullptr, 100, &returned));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(zemvimon::ReadDeviceId(port_, nullptr, 0, small, 0, &returned));

    // No bytes, a lone byte, and a length prefix with no text behind it: the length of 2 covers
    // just the prefix. A read without text must fail instead of returning an empty string.
    for (const Bytes& nothing : {Bytes{}, Bytes{0}, Bytes{0x00, 0x02}}) {
        printer_.options.deviceId = nothing;
        EXPECT_FALSE(zemvimon::ReadDeviceId(port_, nullptr, 0, small, sizeof small, &returned));
    }
}

// ---------------------------------------------------------------- bounded fuzzing

// Any bytes at all, at any length, through the field search and the parse:
// the sanitizer build watches every access.
TEST(DeviceStatusFuzz, AnyTextParsesWithinItsBounds) {
    std::mt19937 random(777);
    // Three of four characters come from this set, which makes real keys, colons and semicolons
    // frequent enough to reach the parse. Purely random bytes would rarely spell a key.
    const char alphabet[] = "VSTAU:;0123456789abcdefABCDEFxyz \x80\xff";
    for (int i = 0; i < 20000; ++i) {
        std::size_t size = random() % 600;
        std::vector<char> text(size);
        for (char& c : text)
            c = random() % 4 ? alphabet[random() % (sizeof alphabet - 1)] : static_cast<char>(random());
        // About half the texts end in a zero. The others may have none, so the search has to rely
        // on the size.
        if (!text.empty() && random() % 2) text.back() = 0;
        if (char* value = zemvimon::FindP1284Key(text.data(), text.size())) {
            // The length is counted up to the end of the buffer, because strlen could run past a
            // value that has no terminator.
            std::size_t length = 0;
            while (value + length < text.data() + text.size() && value[length] != 0) ++length;
            zemvimon::DeviceStatus s = zemvimon::ParseVStatus(std::string_view(value, length));
            // The code is made of two hex digits, and a stray character counts as 0, so it cannot
            // leave 0 to 255.
            ASSERT_GE(s.statusCode, 0);
            ASSERT_LE(s.statusCode, 255);
        }
    }
    win::DebugOutput::Take();
}

TEST_F(DeviceStatusTest, AnyDeviceIdReplyIsReadWithinItsBounds) {
    std::mt19937 random(4242);
    for (int i = 0; i < 3000; ++i) {
        // Up to 1499 bytes, so some replies exceed the 1300 bytes that one read takes.
        Bytes reply(random() % 1500);
        for (auto& b : reply) b = static_cast<std::uint8_t>(random() % 3 ? "S:;VSTATUS0123A"[random() % 15] : random());
        printer_.options.deviceId = reply;
        sim::PortMonitor::OverReportData(random() % 3 == 0 ? static_cast<win::DWORD>(random() % 5000) : 0);
        // The size is 1 to 1400, so a failed read here comes from the reply or from too small a
        // buffer, not from a size of zero.
        std::vector<char> out(1 + random() % 1400);
        win::DWORD returned = 0;
        if (zemvimon::ReadDeviceId(port_, nullptr, 0, out.data(), static_cast<win::DWORD>(out.size()), &returned)) {
            // After a successful read the terminator must lie inside the buffer; the text is then
            // applied in place with the buffer's full size.
            ASSERT_LT(std::strlen(out.data()), out.size());
            zemvimon::ApplyDeviceStatus(u"QV Printer", port_, out.data(), out.size());
        }
    }
    // Ends the false counts for later tests, and the messages the rounds left in the debug log are
    // dropped as well.
    sim::PortMonitor::OverReportData(0);
    win::DebugOutput::Take();
}

}  // namespace
}  // namespace montest
