// The uber route as the print-mode abstraction sees it: the mode's uber
// description, its engine computed for the job, and the records and
// shinglers of the resource route's shapes generated from it.  A mode whose
// engine failed a check while it was computed, or while its records or
// shinglers were made, is refused rather than printed from doubtful values.
#pragma once

#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/upmdsrc.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/upmd.h"

class CUberModeSource : public UberPrintModeSource {
public:
    // Computes the engine at once; see IsValid.
    CUberModeSource(std::unique_ptr<UPMD> upmd, CPrintModeConfig& config, const PrintJobParams& job,
                    const DerivedPrintParams& derived);

    bool IsValid() const override;
    std::vector<StoreInfoEntry> GetStoreInfo() override;
    std::vector<std::uint8_t> GetPlaneMap() override;
    std::uint32_t GetSpecValue() override;
    int GetStateMachineNumber() override;
    void GetDivisionOrderTable(int& rows, int& columns, DbView& table) override;
    std::optional<ShinglerList> BuildShinglers(int selector, const ShinglerBuildInputs& inputs) override;
    bool HasTransitionRecord(int id) override;
    int GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer, int id) override;
    int GetStateSequenceElement(ElementParams& params, int id) override;

    CUberEngine* Engine() const { return upmd_->Engine(); }

private:
    PrintJobParams job_;
    DerivedPrintParams derived_;
    std::unique_ptr<UPMD> upmd_;
};

// The opener of the module's profile: the uber route of the chosen print
// mode, or null when its directory entry carries no uber description.
std::unique_ptr<UberPrintModeSource> OpenUberPrintMode(CPrintModeConfig& config, const PrintJobParams& job,
                                                       const DerivedPrintParams& derived);
