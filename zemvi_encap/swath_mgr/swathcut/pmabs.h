// Where a print mode's description comes from: the resource records of the
// print-mode database (PMSpec, Shingler, Transition), or the uber engine
// behind an uber description.  The print data builder, the factory and the
// sequence builders ask through here and never know which.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"
#include "zemvi_encap/swath_mgr/swathcut/pmspecd.h"
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"
#include "zemvi_encap/swath_mgr/swathcut/upmdsrc.h"

class CPrintModeConfig;

class CPrintModeAbstraction {
public:
    enum Route : std::int16_t { ResourceRoute = 0, UberRoute = 1 };

    // Without an opener, or when it finds no uber description, the resource
    // route reads the chosen print mode's PMSpec records.
    explicit CPrintModeAbstraction(CPrintModeConfig* config, const UberPrintModeOpener& uber = {});
    ~CPrintModeAbstraction();
    CPrintModeAbstraction(const CPrintModeAbstraction&) = delete;
    CPrintModeAbstraction& operator=(const CPrintModeAbstraction&) = delete;

    // False when the resource route's PMSpec records are missing or broken:
    // the print mode is not there.
    bool IsValid() const;
    Route GetRoute() const { return route_; }
    const MachineRules& Rules() const;

    std::vector<StoreInfoEntry> GetStoreInfo();
    std::vector<std::uint8_t> GetPlaneMap();
    std::uint32_t GetSpecValue();
    int GetStateMachineNumber();
    void GetDivisionOrderTable(int& rows, int& columns, DbView& table);

    // The transition reader and the shingle selector descriptor live only
    // while a machine is built.
    void CreatePMM();
    void DeletePMM();
    void CreateShingleSelectorDescriptor();
    void DeleteShingleSelectorDescriptor();

    std::optional<ShinglerList> BuildShinglers(int selector, const ShinglerBuildInputs& inputs);
    bool HasTransitionRecord(int id);
    int GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer, int id);
    int GetStateSequenceElement(ElementParams& params, int id);

    CPrintModeConfig* GetConfig() const { return config_; }

private:
    CPrintModeConfig* config_;
    std::unique_ptr<PMSD> pmsd_;
    std::unique_ptr<PMM> pmm_;
    std::unique_ptr<ShingleSelectorDescriptor> selectors_;
    std::unique_ptr<UberPrintModeSource> upmd_;
    Route route_ = ResourceRoute;
};
