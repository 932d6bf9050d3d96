/*
 * Hands the shared code this module's fixed settings, with its job-writer maker and engine
 * profile, as one constant table. It is built on the first call and lasts until the program ends,
 * so references to it stay valid.
 */
#include "dalmor/DalmorProfile.h"

#include "dalmor/CDalmorJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

const ModuleProfile& DalmorProfile() {
    static const ModuleProfile profile{
        .moduleName = "dalmormod",
        .planeSlots = 7,
        .countPlanesBySpan = true,
        .formatCodeLayout2WithoutGroup0 = 1,
        .formatCodeLayout4 = 1,
        .sixPlaneFormatCode = false,
        .jobWriterModel = 0,
        .jobWriterMode = 1,
        .jobOptionsDefaults = false,
        .makeJobWriter = MakeDalmorJobWriter,
        .blankRowsByContent = true,
        .planeDataByExtents = true,
        .engineProfile = DalmorEngineProfile,
    };
    return profile;
}
