/*
 * Ties a decoded uber file to the engine initialised from it, and holds both for the same
 * lifetime.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/uberwrap.h"

CUberEngineWrapper::CUberEngineWrapper(std::unique_ptr<UberFile> file, CPrintModeConfig* config,
                                       const PrintJobParams* job, const DerivedPrintParams* derived)
    : config_(config), file_(std::move(file)), job_(job), engine_(std::make_unique<CUberEngine>()) {
    // Use file_ here: the file parameter has been moved from and is null.
    engine_->Init(file_.get(), config_, job_, derived);
}

std::unique_ptr<std::uint8_t[]> CUberEngineWrapper::GetPlaneMap(int& count) {
    auto map = std::make_unique<std::uint8_t[]>(7);
    for (std::uint8_t i = 0; i < 7; ++i) map[i] = i;
    count = 7;
    return map;
}
