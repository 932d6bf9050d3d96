// Print-mode records written from readable descriptions: the PMSpec records
// (plane map, state machine, store info, division order), Transition records
// (a condition and a stream of element records, by name) and Shingler records
// (entries with stored masks generated from a pattern, or a parameter record
// for the firmware masker).  Each Add... call appends the records to a
// sub-table of a DatabaseSource; BuildDatabase lays them out as usual.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace dbwrite {

struct StoreInfoDesc {
    std::uint16_t rowValue = 0;
    std::uint16_t horizontalResolution = 600;
    std::uint16_t verticalResolution = 600;
    std::uint8_t divisions = 1;
    std::uint8_t plane = 0;
};

struct PmSpecDesc {
    std::vector<std::uint8_t> planeMap;  // print order, end markers included
    std::uint8_t stateMachine = 2;
    std::uint32_t specValue = 0;
    std::vector<StoreInfoDesc> storeInfo;
    std::uint8_t divisionRows = 0;       // 0 x 0: key 2 shares the store info
    std::uint8_t divisionColumns = 0;
    std::vector<std::uint8_t> divisionOrder;
};

// Key 3 of a PMSpec sub-table: the store info entries.
Record& AddStoreInfo(SubTable& table, const std::vector<StoreInfoDesc>& entries);

// Keys 1, 2 and 3 of a PMSpec sub-table (dalmor: its 36-byte form, keys 1 and 3).
void AddPmSpec(SubTable& table, const PmSpecDesc& spec, Module module = Module::Orvel);

struct ElementDesc {
    std::uint32_t type = 23;
    std::uint32_t status = 2;  // 0 continue, 1 yield, 2 finished
    std::vector<std::int32_t> params;
    std::optional<std::vector<std::int32_t>> trailer;  // the six words of the print types
};

struct TransitionDesc {
    std::uint32_t id = 0;
    std::uint32_t conditionType = 3;
    std::vector<std::int32_t> conditionParams;  // at most nine are stored
    std::optional<std::uint32_t> conditionCount;  // the stored count when it is to differ
    std::vector<ElementDesc> elements;
};

// In the module's layout: dalmor's print types carry five trailer words.
void AddTransition(SubTable& table, const TransitionDesc& transition, Module module = Module::Orvel);
// The record as written: the print types first..last carry the trailer.
struct TransitionLayout {
    std::uint32_t firstTrailerType;
    std::uint32_t lastTrailerType;
    std::size_t trailerWords;
    const char* trailerWordsText;  // for messages
    const char* (*elementName)(std::uint32_t type);
};
void WriteTransition(SubTable& table, const TransitionDesc& transition, const TransitionLayout& layout);

// What the module's readers would refuse in a transition written so far.
void CheckTransition(const TransitionDesc& transition, Module module);

// Names of element types, condition types and statuses in the text form.
// Element types are the module's: kestrin numbers "Unknown" 20 and "Empty"
// 21 and has no modifier elements.
std::optional<std::uint32_t> ElementTypeByName(std::string_view name, Module module = Module::Orvel);
std::optional<std::uint32_t> ConditionTypeByName(std::string_view name);
std::optional<std::uint32_t> StatusByName(std::string_view name);
const char* ElementTypeName(std::uint32_t type);
const char* ConditionTypeName(std::uint32_t type);

// How a stored mask is made: pixel (row, column) fires on pass p when
// Pattern(row, column) mod passes == p.  Full fires on every pass.
enum class MaskPattern { Full, Columns, Rows, Checkerboard };
std::optional<MaskPattern> MaskPatternByName(std::string_view name);

struct ShinglerEntryDesc {
    std::uint32_t kind = 1;     // 1..3 stored, 4 generated
    std::uint8_t levelCount = 1;
    std::uint8_t maskType = 2;  // the second level count: levels of the packed mask
    std::uint8_t subSweeps = 1;
    std::uint8_t penId = 0;
    std::int16_t valueA = 0;
    std::int16_t rowShift = 0;
    std::int16_t valueD = 0;    // packing unit
    bool sharesMasks = false;
    std::int16_t replacementEnable = 0;
    std::int16_t replacerFlags = 0;
    std::int16_t valueB = 0;
    std::int16_t r24 = 0;
    std::int16_t r26 = 0;
    std::vector<std::uint8_t> levels{1};
    // Entries that own masks: the masks of every pass.
    std::uint16_t maskRows = 0;
    std::uint16_t maskColumns = 0;
    MaskPattern pattern = MaskPattern::Full;
    std::int32_t maskValueA = -1;
    std::int32_t maskValueB = -1;
    std::vector<std::uint32_t> maskerParameters;  // kind 4: the parameter record's words
    std::vector<std::uint8_t> maskerRecord;       // kind 4: the record's bytes, in place of the words
};

struct ShinglerDesc {
    std::uint32_t selector = 0;
    std::uint32_t kind = 1;  // 1 normal, 2 empty (kestrin: 6)
    bool empty = false;
    std::uint16_t passes = 1;
    std::int16_t headerValue10 = 0;
    std::uint16_t maskResolution = 600;
    std::uint16_t secondMaskResolution = 600;
    std::int16_t headerValue22 = 0;
    std::vector<ShinglerEntryDesc> entries;
};

// In the module's layout: kestrin's entries are 20 bytes (kind, level count,
// mask type, sub-sweeps, value A, row shift, pen, alignment unit, whether
// the entry has level records) and its empty selector is constructor type 6.
void AddShingler(SubTable& table, const ShinglerDesc& shingler, Module module = Module::Orvel);


// The packed form of a one-byte-a-pixel mask: per sub-sweep, column by
// column, the rows of that sub-sweep at the mask type's bits per pixel; a
// second half with the columns mirrored; groups of `unit` bytes of the second
// half reversed when unit is not 0.
std::vector<std::uint8_t> PackMask(std::span<const std::uint8_t> pixels, int rows, int columns, int maskType,
                                   int subSweeps, int unit);

// The pass on which a pattern fires a pixel.
int PatternPass(MaskPattern pattern, int row, int column, int passes);

}  // namespace dbwrite
