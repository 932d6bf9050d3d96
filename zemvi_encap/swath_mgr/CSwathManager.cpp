#include "zemvi_encap/swath_mgr/CSwathManager.h"

CSwathManager::CSwathManager(int model, int mode) : model_(model), mode_(mode) {}

void CSwathManager::SetupPage(const PageSetup&) {
    if (pageOpen_) ReleasePage();
    pageRecord_ = PageRecord{};
    rowCounter_ = 0;
    bandRows_ = 0;
    pageOpen_ = true;
}

void CSwathManager::AddRasters(CRasterBandList& list) {
    // No sweep can use the bands yet, so they go as soon as they are counted.
    const auto count = static_cast<std::uint32_t>(list.Count());
    std::vector<std::unique_ptr<CRasterBand>> bands = list.TakeBands();
    rowCounter_ += count;
    bandRows_ += count;
}

void CSwathManager::AddBlankRows(std::uint32_t count) { rowCounter_ += count; }

void CSwathManager::EndOfPage() {}

std::optional<ReadySweep> CSwathManager::NextSweep() { return std::nullopt; }

void CSwathManager::ReleasePage() {
    rowCounter_ = 0;
    bandRows_ = 0;
    pageOpen_ = false;
}
