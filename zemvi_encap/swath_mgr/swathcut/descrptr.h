// Base of every object that reads records out of a print-mode database.  A
// load answers a view of the record inside the database (empty when it is not
// there); records are never copied here.
#pragma once

#include <cstdint>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

// One field of a record as a field table describes it.
struct FieldDescription {
    const char* name;
    std::uint32_t kind;           // 0 scalar, 2 array
    std::uint32_t elementSize;    // 1, 2 or 4 bytes
    std::uint32_t displayFormat;  // 3: colour bit mask, shown in hexadecimal
    std::uint32_t offset;
    std::int32_t defaultValue;
    std::int32_t minimum;
    std::int32_t maximum;
    std::uint32_t count;
};

class CResourceDescriptor {
public:
    static constexpr int kNameLength = 64;
    static constexpr int kBaseNameLength = 32;

    CResourceDescriptor(const char* name, DatFileSet* datFiles);
    ~CResourceDescriptor() = default;
    CResourceDescriptor(const CResourceDescriptor&) = delete;
    CResourceDescriptor& operator=(const CResourceDescriptor&) = delete;

    // Base name: the name without folder and extension, cut to fit.
    static void MakeBaseName(char (&dest)[kBaseNameLength], const char* src);

    // A type-0 load chooses the print mode (and sets the job's resource
    // cursor); type 1 reads the common entry without touching the cursor;
    // every other type reads the chosen print mode.
    DbView Load(ResourceType type, std::uint32_t key);
    // As Load, with the view cut to the record's own bytes.
    DbView LoadRecord(ResourceType type, std::uint32_t key);
    // Modules that address records by name: "<prefix>_Selected" acts as type
    // 0 and "<prefix>_Features" as type 1.
    DbView Load(const char* name, std::uint32_t key);
    // As Load by name, with the view cut to the record's own bytes.
    DbView LoadRecord(const char* name, std::uint32_t key);

    // A name built by FormatResourceName fits the 64-character field; "Res
    // type string too long" when it does not.
    static bool ResourceNameFits(int length);

    // Zero-fills the record, then writes each field's default into each of
    // its elements; elements that would land outside the record are skipped.
    static void FillDefaults(std::span<const FieldDescription> fields, std::span<std::uint8_t> record);

    DatFileSet* GetDatFileSet() const { return datFiles_; }
    const char* Name() const { return name_; }
    const char* BaseName() const { return baseName_; }

protected:
    void SetBaseName(const char* baseName);
    // The set's module and database descriptions; null without a set.
    const EngineProfile* Profile() const { return datFiles_ != nullptr ? datFiles_->Profile() : nullptr; }
    const DatabaseProfile* Database() const { return datFiles_ != nullptr ? datFiles_->Database() : nullptr; }

private:
    char name_[kNameLength] = {};
    char baseName_[kBaseNameLength] = {};
    DatFileSet* datFiles_;
};

// Prints a resource name ("%s_PMSpec" and its prefix) into the name field,
// cut to fit and always terminated.  Answers the length of the whole name, so
// a name that was cut shows as kNameLength or more; negative on a format
// error.
[[gnu::format(printf, 2, 3)]] int FormatResourceName(char (&buffer)[CResourceDescriptor::kNameLength],
                                                      const char* format, ...);
