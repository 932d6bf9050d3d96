// Owns a computed print mode: its uber file and the engine built from it.
#pragma once

#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

class CUberEngineWrapper {
public:
    // Builds and initialises the engine; see Engine().IsUsable().
    CUberEngineWrapper(std::unique_ptr<UberFile> file, CPrintModeConfig* config, const PrintJobParams* job,
                       const DerivedPrintParams* derived);
    CUberEngineWrapper(const CUberEngineWrapper&) = delete;
    CUberEngineWrapper& operator=(const CUberEngineWrapper&) = delete;

    CUberEngine& Engine() { return *engine_; }
    const CUberEngine& Engine() const { return *engine_; }
    const UberFile& File() const { return *file_; }

    // The identity map of the six planes, ended by 6.
    static std::unique_ptr<std::uint8_t[]> GetPlaneMap(int& count);
    static int GetSpecValue() { return 0; }

private:
    CPrintModeConfig* config_;
    std::unique_ptr<UberFile> file_;
    const PrintJobParams* job_;
    std::unique_ptr<CUberEngine> engine_;
};
