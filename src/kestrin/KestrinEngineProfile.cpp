#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

const EngineProfile& KestrinEngineProfile() {
    static const EngineProfile profile{EngineKind::Kestrin, 22, 4, 4, 5, 100};
    return profile;
}
