#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

const EngineProfile& OrvelEngineProfile() {
    static const EngineProfile profile{EngineKind::Orvel, 28, 6, 6, 7, 100};
    return profile;
}
