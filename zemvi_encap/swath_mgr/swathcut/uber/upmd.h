// The descriptor of a computed print mode: finds the mode's uber records in
// the Dotmap slot, says whether the mode is computed at all, builds the
// engine once and answers the print-mode queries from it.  The records stay
// in the database; the descriptor only keeps views of them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/uberwrap.h"

class UPMD : public CResourceDescriptor {
public:
    UPMD(const char* name, DatFileSet* datFiles);

    // 1 when the mode has a general record, else 0.
    int HasUberData() const { return general_.Empty() ? 0 : 1; }
    static std::uint8_t* ExpandPlaneMask(std::uint32_t mask, std::uint8_t* out) { return ::ExpandPlaneMask(mask, out); }

    // Computes the engine; false when the records cannot describe a print
    // mode (a record too short, or a value the engine cannot work with), in
    // which case the mode is to be treated as not there.
    bool BuildEngine(CPrintModeConfig* config, const PrintJobParams* job, const DerivedPrintParams* derived);
    bool HasEngine() const { return wrapper_ != nullptr && wrapper_->Engine().IsUsable(); }

    // Queries; before a usable engine is built they answer nothing.
    std::unique_ptr<StoreInfoEntry[]> GetStoreInfo(int& count) const;
    std::unique_ptr<std::uint8_t[]> GetPlaneMap(int& count) const { return CUberEngineWrapper::GetPlaneMap(count); }
    int GetSpecValue() const { return CUberEngineWrapper::GetSpecValue(); }
    int GetStateMachineNumber() const { return HasEngine() ? wrapper_->Engine().GetStateMachineNumber() : 0; }
    void GetDivisionOrderTable(std::uint8_t& rows, std::uint8_t& columns, const std::uint8_t*& table) const;
    void GetJobSetupInfo(PrintModeJobInfo& out) const;

    // The engine behind the queries, for the transition and shingler builders.
    CUberEngine* Engine() const { return HasEngine() ? &wrapper_->Engine() : nullptr; }
    // The decoded description once BuildEngine ran (also when the engine refused it).
    const UberFile* GetUberFile() const { return wrapper_ != nullptr ? &wrapper_->File() : nullptr; }

private:
    DbView general_;
    std::array<DbView, uberrec::kPlanes> planes_{};
    bool recordsFit_ = true;
    CPrintModeConfig* config_ = nullptr;
    std::unique_ptr<CUberEngineWrapper> wrapper_;
};
