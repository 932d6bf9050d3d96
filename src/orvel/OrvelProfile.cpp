/*
 * Describes the Orvel module in one object, built on the first call and shared by later ones; job
 * writer and engine profile are given as functions, so neither runs here.
 */
#include "orvel/OrvelProfile.h"

#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

const ModuleProfile& OrvelProfile() {
    static const ModuleProfile profile{
        .moduleName = "orvelmod",
        .planeSlots = 18,
        .countPlanesBySpan = false,
        .formatCodeLayout2WithoutGroup0 = 0,
        .formatCodeLayout4 = 0,
        .sixPlaneFormatCode = true,
        .jobWriterModel = 2,
        .jobWriterMode = 1,
        .jobOptionsDefaults = true,
        .makeJobWriter = MakeZemviJobWriter,
        .engineProfile = OrvelEngineProfile,
    };
    return profile;
}
