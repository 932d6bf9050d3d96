/*
 * Loads a mode's general and plane records as views, decodes them into an engine on request, and
 * forwards queries to it. Until BuildEngine succeeds, the queries here give empty results or leave
 * their output untouched.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/upmd.h"

UPMD::UPMD(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    const DbView general = Load(ResourceType::Dotmap, uberrec::kGeneralKey);
    // Without a full general record general_ stays empty, so HasUberData gives 0 and no plane is
    // loaded.
    if (!general.Has(0, uberrec::kGeneralSize)) return;
    general_ = general.Sub(0, uberrec::kGeneralSize);
    for (int p = 0; p < uberrec::kPlanes; ++p) {
        const DbView plane = Load(ResourceType::Dotmap, uberrec::kFirstPlaneKey + static_cast<std::uint32_t>(p));
        if (plane.Empty()) continue;
        if (!plane.Has(0, uberrec::kPlaneSize)) {
            // An absent plane is allowed, but one short record makes BuildEngine refuse the whole
            // mode.
            recordsFit_ = false;
            continue;
        }
        planes_[static_cast<std::size_t>(p)] = plane.Sub(0, uberrec::kPlaneSize);
    }
}

bool UPMD::BuildEngine(CPrintModeConfig* config, const PrintJobParams* job, const DerivedPrintParams* derived) {
    config_ = config;
    if (HasUberData() == 0 || !recordsFit_ || config == nullptr || job == nullptr) return false;
    wrapper_ = std::make_unique<CUberEngineWrapper>(DecodeUberFile(general_, planes_), config, job, derived);
    return HasEngine();
}

std::unique_ptr<StoreInfoEntry[]> UPMD::GetStoreInfo(int& count) const {
    count = 0;
    return HasEngine() ? wrapper_->Engine().GetStoreInfo(count) : nullptr;
}

void UPMD::GetDivisionOrderTable(std::uint8_t& rows, std::uint8_t& columns, const std::uint8_t*& table) const {
    rows = 0;
    columns = 0;
    table = nullptr;
    if (HasEngine()) wrapper_->Engine().GetDivisionOrderTable(rows, columns, table);
}

void UPMD::GetJobSetupInfo(PrintModeJobInfo& out) const {
    // Without a usable engine, out keeps whatever the caller put there.
    if (HasEngine()) wrapper_->Engine().GetJobSetupInfo(out);
}
