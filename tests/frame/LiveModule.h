// A render module with its real job writer, driven by the scripted host, and
// the stream it writes read back packet by packet.
#pragma once

#include <string>
#include <vector>

#include "frame/ModuleFixture.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"
#include "zemvi_encap/ZemviPackets.h"

// The raster resolution a module's default print mode takes: a page at
// any other is refused.
inline int PrintModeDpi(const ModuleProfile& profile) { return &profile == &OrvelProfile() ? 1200 : 600; }

// SetHost and Attach receive the addresses of this object's own members, so a LiveModule has to
// stay where it was built. Tests change those members between calls to script the host.
struct LiveModule {
    explicit LiveModule(const ModuleProfile& profile = OrvelProfile()) : module(profile) {
        module.SetHost(&properties, &stream);
        module.Attach(&settings, &source);
        const int dpi = PrintModeDpi(profile);
        // Only group 1 gets data here; a test that wants colour sets source.groups itself.
        source.groups[1] = FakeGroup{.present = true, .horizontalResolution = dpi, .verticalResolution = dpi, .rows = 4};
    }
    // A failed ASSERT leaves only this function; the test that called it runs on.
    void Page() {
        ASSERT_EQ(module.StartPage(), 0);
        module.RenderBand(false);
        module.RenderBand(true);
        module.EndPage();
    }
    FakeProperties properties = FakeProperties::Basic();
    FakeRasterSource source;
    JobSettings settings;
    RecordingStream stream;
    // Declared last so that it is destroyed first, while the host objects it was given still
    // exist.
    CRenderModule module;
};

// Syncs are told apart by type before the command is read. Job and setting commands are split
// further by the first payload byte; -1 stands for an empty payload, a value no byte can have.
// Unknown commands come back with their number, so a failed comparison shows it.
inline std::string Kind(const ZemviPacket& p) {
    namespace command = zemvi::command;
    namespace operation = zemvi::operation;
    if (p.type == zemvi::kTypeSync) return "sync";
    if (p.type == zemvi::kTypeSyncComplete) return "sync complete";
    const int op = p.payload.empty() ? -1 : p.payload[0];
    switch (p.command) {
        case command::kJob:
            return op == operation::kJobStart ? "job start" : op == operation::kEndJob ? "end job" : "cmd 0";
        case command::kLoadPage: return "load page";
        case command::kEjectPage: return "eject page";
        case command::kLoadSweep: return "load sweep";
        case command::kSweepData: return "sweep data";
        case command::kComment: return "comment";
        case command::kJobSetup: return "command 11";
        case command::kSetting:
            return op == operation::kDateTime     ? "date"
                   : op == operation::kEndJobMode ? "end job mode"
                   : op == operation::kSweepPens  ? "sweep pens"
                                                  : "cmd 12";
        default: return "cmd " + std::to_string(p.command);
    }
}

inline std::vector<ZemviPacket> Parse(const std::vector<std::uint8_t>& bytes) {
    // A parse error fails the test but does not stop it, and the packets in the result are still
    // returned.
    ZemviParseResult parsed = ParseZemviStream(bytes);
    EXPECT_TRUE(parsed.ok) << parsed.error << " at " << parsed.errorOffset;
    return parsed.packets;
}

inline std::vector<std::string> Kinds(const std::vector<ZemviPacket>& packets) {
    std::vector<std::string> kinds;
    for (const ZemviPacket& p : packets) kinds.push_back(Kind(p));
    return kinds;
}
