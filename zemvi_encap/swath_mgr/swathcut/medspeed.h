// The print mode's MediaSpeed records: the media speed record (key 1), the
// dry-time record (key 2), the media-speed table (key 3) and keys 4 and 5.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/recimage.h"

// 136 bytes; a default-constructed record holds the defaults a database copy
// replaces (modules with a shorter stored record keep the defaults behind it).
class MediaSpeedRecord : public RecordImage<136> {
public:
    MediaSpeedRecord();
};

// 248 bytes, zero by default.
class MediaDryTimeRecord : public RecordImage<248> {};

class CMediaSpeedDescriptor : public CResourceDescriptor {
public:
    struct SpeedTable {
        DbView entries;      // from the first entry to the end of the database
        std::uint8_t count;  // byte 94 of the media speed record
    };

    CMediaSpeedDescriptor(const char* name, DatFileSet* datFiles);
    ~CMediaSpeedDescriptor() = default;

    bool HasMediaSpeedRecord() const { return !speed_.Empty(); }
    bool HasMediaDryTimeRecord() const { return !dryTime_.Empty(); }

    // Copy the stored bytes over `out`; false, with `out` unchanged, when the
    // print mode has no such record.
    bool GetMediaSpeedRecord(MediaSpeedRecord& out) const;
    bool GetMediaDryTimeRecord(MediaDryTimeRecord& out) const;
    // Empty with count 0 when the print mode has no table or byte 94 is 0.
    SpeedTable GetMediaSpeedTable() const;

private:
    void LoadRecords();

    DbView speed_;
    DbView dryTime_;
    DbView table_;
    std::size_t speedSize_ = MediaSpeedRecord::kSize;
    std::size_t dryTimeSize_ = MediaDryTimeRecord::kSize;
};
