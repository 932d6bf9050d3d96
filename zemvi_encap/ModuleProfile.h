// What sets one render module apart from the others.  Shared code is compiled
// once and asks the profile; each module folder under src/ defines its own.
#pragma once

#include <memory>
#include <string_view>

class CZemviJobWriterBase;
struct EngineProfile;
struct ModuleProfile;

using JobWriterMaker = std::unique_ptr<CZemviJobWriterBase> (*)(const ModuleProfile& profile, int model,
                                                                 int mode);

struct ModuleProfile {
    std::string_view moduleName;  // "orvelmod", "kestrinmod", "dalmormod"

    // Plane table, pen map and raster formats: 18 slots, or 7 (ids 0 to 6),
    // where a format counts its planes as the span of its ids.
    int planeSlots;
    bool countPlanesBySpan;

    // Raster-format codes that differ: layout 2 without group 0, layout 4,
    // and whether a six-plane page may take code 10.
    int formatCodeLayout2WithoutGroup0;
    int formatCodeLayout4;
    bool sixPlaneFormatCode;

    // The job writer: its printer model and mode, whether an all-zero
    // options record takes the defaults, and the class that is made.
    int jobWriterModel;
    int jobWriterMode;
    bool jobOptionsDefaults;
    JobWriterMaker makeJobWriter;

    // Band intake stores all-zero lines empty and holds rows of them as blank
    // rows; band lists count a colour or third-group plane as having data
    // only when its lines' data extents are not empty.
    bool blankRowsByContent = false;
    bool planeDataByExtents = false;
    // Sweep data: two-level planes whose mask parameter word asks for it take
    // the two-mask formula.
    bool twoMaskPath = true;
    // The swath engine behind page set-up; none: pages have no print mode
    // and yield no sweeps.
    const EngineProfile& (*engineProfile)() = nullptr;
};
