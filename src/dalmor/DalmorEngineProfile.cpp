#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

const EngineProfile& DalmorEngineProfile() {
    static const EngineProfile profile{EngineKind::Dalmor, 7, 3, 3, -1, 0};
    return profile;
}
