/*
 * Supplies the constant settings, job writer factory included, that describe this module to the
 * shared code.
 */
#include "kestrin/KestrinProfile.h"

#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

// The shared job writer: its sweep-data coder stays off in this module.
const ModuleProfile& KestrinProfile() {
    // Built on the first call and shared by later ones. Designated initializers must keep the
    // order in which ModuleProfile declares its members.
    static const ModuleProfile profile{
        .moduleName = "kestrinmod",
        .planeSlots = 7,
        .countPlanesBySpan = true,
        .formatCodeLayout2WithoutGroup0 = 1,
        .formatCodeLayout4 = 1,
        .sixPlaneFormatCode = false,
        .jobWriterModel = 0,
        .jobWriterMode = 1,
        .jobOptionsDefaults = false,
        .makeJobWriter = MakeZemviJobWriter,
        .blankRowsByContent = true,
        .planeDataByExtents = true,
        .twoMaskPath = false,
        .engineProfile = KestrinEngineProfile,
    };
    return profile;
}
