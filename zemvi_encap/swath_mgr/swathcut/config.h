// The engine's view of the printer's heads and of the print-mode database:
// the Features record (native resolutions, print-head planes, pens), which
// planes have pens installed, the job's dead-nozzle tables, and the choice of
// a print mode by NameID with its fallback chain.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/features.h"

struct DeadNozzleTable;  // nozzle replacer

// The job writer's mode word carries the print-mode variant in its low byte
// and the job kind in bits 8 to 15 (job kinds of 5 and above mean 0).
struct ModeWordParts {
    int variant;
    int jobKind;
};
ModeWordParts SplitModeWord(std::uint32_t mode);

class CPrintModeConfig : public CResourceDescriptor {
public:
    static constexpr int kMaxPlanes = FeaturesRecord::kMaxPlanes;
    static constexpr int kMaxPenIds = static_cast<int>(FeaturesRecord::kMaxPenIds);
    static constexpr int kResourceNameLength = 64;
    static constexpr int kProbePenSet = 5;

    // Loads the Features record through the set's databases.  Without a
    // usable Features record HasFeatures() is false and every accessor
    // answers 0; page set-up must then refuse the page.
    CPrintModeConfig(const char* name, DatFileSet* datFiles);
    ~CPrintModeConfig() = default;

    bool HasFeatures() const { return hasFeatures_; }
    const FeaturesRecord& Features() const { return features_; }
    int PlaneCount() const { return features_.planeCount; }

    std::uint16_t GetNativeHorizontalResolution() const { return features_.nativeHorizontalResolution; }
    std::uint16_t GetNativeVerticalResolution() const { return features_.nativeVerticalResolution; }
    std::uint16_t GetFeaturesFlags() const { return features_.flags; }

    // Plane accessors: a plane outside the module's planes answers 0 (the
    // plane id and linked plane answer "none").
    std::uint16_t GetPlaneNozzleCount(int plane) const { return PlaneOrEmpty(plane).nozzleCount; }
    std::uint16_t GetPlaneNpi(int plane) const { return PlaneOrEmpty(plane).npi; }
    std::uint16_t GetPlanePenPartitions(int plane) const { return PlaneOrEmpty(plane).penPartitions; }
    std::uint16_t GetPlaneNozzleOffset(int plane) const { return PlaneOrEmpty(plane).nozzleOffset; }
    std::uint16_t GetPlaneResolution(int plane) const { return PlaneOrEmpty(plane).resolution; }
    std::uint16_t GetPlaneAuxValue(int plane) const { return PlaneOrEmpty(plane).auxValue; }
    std::uint8_t GetPlaneColumnCount(int plane) const { return PlaneOrEmpty(plane).columns; }
    std::uint8_t GetPlaneAddressModes(int plane) const { return PlaneOrEmpty(plane).addressModes; }
    std::uint8_t GetPlaneLinkedAddressModes(int plane) const { return PlaneOrEmpty(plane).linkedAddressModes; }
    std::uint8_t GetPlaneLinkedPlane(int plane) const { return PlaneOrEmpty(plane).linkedPlane; }
    // Copies the plane's pen ids (at most six) and answers their count.
    int GetPlanePens(int plane, std::span<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> ids) const;
    int GetPlanePenCount(int plane) const { return PlaneOrEmpty(plane).penCount; }
    // Plane id of the first plane listing the pen; the module's "all planes"
    // id when none does.
    std::uint8_t GetPlaneOfPen(std::uint32_t penId) const;

    // Pen-group layout.
    std::uint16_t GetBlackNpi() const { return features_.groupNpi[0]; }
    std::uint16_t GetColorNpi() const { return features_.groupNpi[1]; }
    std::uint16_t GetPhotoNpi() const { return features_.groupNpi[2]; }
    std::uint16_t GetBlackPenPartitions() const { return features_.groupPenPartitions[0]; }
    std::uint16_t GetColorPenPartitions() const { return features_.groupPenPartitions[1]; }
    std::uint16_t GetPhotoPenPartitions() const { return features_.groupPenPartitions[2]; }

    void SetPlanesInstalled(std::span<const std::uint16_t> flags);
    bool IsPlaneInstalled(int plane) const;

    // With a non-zero flag the tables stay as they were (and `tables` may be
    // empty); otherwise the first 28 are taken, missing ones as null.
    void SetDeadNozzleTables(std::int16_t noTables, std::span<const DeadNozzleTable* const> tables);
    void GetDeadNozzleTables(std::span<const DeadNozzleTable*, kMaxPenIds> tables) const;
    std::int16_t GetNoDeadNozzleTables() const { return noDeadNozzleTables_; }
    void SetNozzleReplacementOff(std::int16_t off) { nozzleReplacementOff_ = off; }
    std::int16_t GetNozzleReplacementOff() const { return nozzleReplacementOff_; }

    void GetPMSDName(char (&out)[kResourceNameLength]) const { CopyName(0, out); }
    void GetShingleSelectorName(char (&out)[kResourceNameLength]) const { CopyName(1, out); }
    void GetQuoName(char (&out)[kResourceNameLength]) const { CopyName(2, out); }
    void GetPMMName(char (&out)[kResourceNameLength]) const { CopyName(3, out); }
    void GetMediaSpeedName(char (&out)[kResourceNameLength]) const { CopyName(4, out); }
    void GetUPMDName(char (&out)[kResourceNameLength]) const { CopyName(5, out); }

    void ApplyDumbDoubleAddressing();

    std::uint16_t MakeNameId(int variant, int media, int quality, int jobKind, int penSet) const;
    int ProbePenSet() const;
    // 1 when a print mode was found (the job's resource cursor then holds its
    // directory entry), else 0.  Inputs outside the module's ranges find none.
    int FindDatResource(int variant, int media, int quality, int jobKind, int penSet = 0);
    // True while the job's resource cursor holds a chosen print mode.
    bool HasPrintMode() const;

private:
    const FeaturesPlane& PlaneOrEmpty(int plane) const;
    void CopyName(int slot, char (&out)[kResourceNameLength]) const;
    DbView LoadSelected(std::uint16_t key);
    bool InputsInRange(int variant, int media, int quality, int jobKind, int penSet) const;

    FeaturesRecord features_;
    bool hasFeatures_ = false;
    std::array<std::array<char, kResourceNameLength>, 6> names_{};
    std::array<std::uint16_t, kMaxPlanes> installed_{};
    std::int16_t noDeadNozzleTables_ = 1;
    std::array<const DeadNozzleTable*, kMaxPenIds> deadNozzleTables_{};
    std::int16_t nozzleReplacementOff_ = 0;
    char featuresName_[kResourceNameLength] = {};
    char selectedName_[kResourceNameLength] = {};
};
