// The uber route of a print mode: an uber description in the print mode's
// Dotmap slot, from which the uber engine computes records of the resource
// route's shapes.  The uber engine implements this; the opener answers null
// when the chosen print mode has no uber description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"
#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

class CPrintModeConfig;

class UberPrintModeSource {
public:
    virtual ~UberPrintModeSource() = default;

    // False when the description was refused: the print mode is not there.
    virtual bool IsValid() const = 0;

    virtual std::vector<StoreInfoEntry> GetStoreInfo() = 0;
    virtual std::vector<std::uint8_t> GetPlaneMap() = 0;
    virtual std::uint32_t GetSpecValue() = 0;
    virtual int GetStateMachineNumber() = 0;
    virtual void GetDivisionOrderTable(int& rows, int& columns, DbView& table) = 0;
    virtual std::optional<ShinglerList> BuildShinglers(int selector, const ShinglerBuildInputs& inputs) = 0;
    virtual bool HasTransitionRecord(int id) = 0;
    virtual int GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer, int id) = 0;
    virtual int GetStateSequenceElement(ElementParams& params, int id) = 0;
};

// Opens the uber description of the chosen print mode and runs the uber
// engine over it (with the job's parameters, which the opener carries).
using UberPrintModeOpener = std::function<std::unique_ptr<UberPrintModeSource>(CPrintModeConfig& config)>;
