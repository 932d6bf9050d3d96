/*
 * Puts the computed engine behind the print-mode source interface. OpenUberPrintMode reads the
 * mode's description, the constructor builds the engine from it, and table and number queries then
 * go straight to the UPMD. Shinglers, records and conditions come from the engine, whose count of
 * failed checks is tested before and after the call. A check that fails during generation thus
 * turns the result into nullopt or kReadFault.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/ubersrc.h"

#include "zemvi_encap/swath_mgr/swathcut/config.h"

CUberModeSource::CUberModeSource(std::unique_ptr<UPMD> upmd, CPrintModeConfig& config, const PrintJobParams& job,
                                 const DerivedPrintParams& derived)
    : job_(job), derived_(derived), upmd_(std::move(upmd)) {
    // The engine gets the addresses of the members, not of the constructor's arguments. Both are
    // declared before upmd_, so they are built before it and destroyed after it.
    upmd_->BuildEngine(&config, &job_, &derived_);
}

bool CUberModeSource::IsValid() const {
    const CUberEngine* engine = upmd_->Engine();
    return engine != nullptr && engine->FailedChecks() == 0;
}

std::vector<StoreInfoEntry> CUberModeSource::GetStoreInfo() {
    int count = 0;
    std::unique_ptr<StoreInfoEntry[]> entries = upmd_->GetStoreInfo(count);
    if (entries == nullptr) return {};
    return {entries.get(), entries.get() + count};
}

std::vector<std::uint8_t> CUberModeSource::GetPlaneMap() {
    int count = 0;
    std::unique_ptr<std::uint8_t[]> map = upmd_->GetPlaneMap(count);
    if (map == nullptr) return {};
    return {map.get(), map.get() + count};
}

std::uint32_t CUberModeSource::GetSpecValue() { return static_cast<std::uint32_t>(upmd_->GetSpecValue()); }

int CUberModeSource::GetStateMachineNumber() { return upmd_->GetStateMachineNumber(); }

void CUberModeSource::GetDivisionOrderTable(int& rows, int& columns, DbView& table) {
    std::uint8_t r = 0;
    std::uint8_t c = 0;
    const std::uint8_t* order = nullptr;
    upmd_->GetDivisionOrderTable(r, c, order);
    rows = r;
    columns = c;
    // Widening r keeps the product in size_t; the largest table is 255 * 255 = 65025 bytes. The
    // span refers to the UPMD's bytes without copying them.
    table = order != nullptr ? DbView(std::span<const std::uint8_t>(order, std::size_t{r} * c)) : DbView();
}

std::optional<ShinglerList> CUberModeSource::BuildShinglers(int selector, const ShinglerBuildInputs& inputs) {
    if (!IsValid()) return std::nullopt;
    std::optional<ShinglerList> shinglers = Engine()->BuildShinglers(selector, inputs.deadNozzleTables);
    if (!IsValid()) return std::nullopt;
    return shinglers;
}

bool CUberModeSource::HasTransitionRecord(int id) { return IsValid() && Engine()->KnowsTransition(id); }

int CUberModeSource::GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer, int id) {
    if (!IsValid()) return kReadFault;
    const int type = Engine()->GetNextTransitionElement(params, status, trailer, id);
    // On kReadFault params, status and trailer may already have been written, so a caller has to
    // look at the returned type first.
    return IsValid() ? type : kReadFault;
}

int CUberModeSource::GetStateSequenceElement(ElementParams& params, int id) {
    if (!IsValid()) return kReadFault;
    const int type = Engine()->GetStateSequenceElement(params, id);
    return IsValid() ? type : kReadFault;
}

std::unique_ptr<UberPrintModeSource> OpenUberPrintMode(CPrintModeConfig& config, const PrintJobParams& job,
                                                       const DerivedPrintParams& derived) {
    auto upmd = std::make_unique<UPMD>("uber", config.GetDatFileSet());
    // Tested before the engine is computed, so a mode without uber data ends here with null.
    if (upmd->HasUberData() == 0) return nullptr;
    return std::make_unique<CUberModeSource>(std::move(upmd), config, job, derived);
}
