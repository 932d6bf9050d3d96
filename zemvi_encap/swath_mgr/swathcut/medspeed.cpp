/*
 * Loads a print mode's media speed and dry-time records once, at construction, and then copies
 * them out on request. Loading drops any record shorter than the size the database profile names,
 * so an empty view is the single sign of a missing record that the getters test.
 */
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

MediaSpeedRecord::MediaSpeedRecord() {
    Set32(12, 1);
    Set32(16, 1);
    Set8(52, 4);
    Set8(53, 4);
    Set8(54, 4);
    Set8(55, 1);
    Set8(57, 2);
    Set8(58, 60);
    Set8(60, 2);
    Set8(61, 1);
    Set8(68, 1);
    Set32(80, 0x0FFFFFFF);
    Set8(123, 4);
    Set32(124, 96000);
    Set8(128, 1);
    Set8(129, 1);
}

CMediaSpeedDescriptor::CMediaSpeedDescriptor(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    LoadRecords();
}

void CMediaSpeedDescriptor::LoadRecords() {
    const DatabaseProfile* db = Database();
    if (db != nullptr && db->resourcesByName) {
        // Loading by name fetches no table, so table_ stays empty and GetMediaSpeedTable reports
        // count 0.
        speed_ = Load("sorvalen_MediaSpeed", 1);
        dryTime_ = Load("sorvalen_MediaSpeed", 2);
    } else {
        speed_ = Load(ResourceType::MediaSpeed, 1);
        dryTime_ = Load(ResourceType::MediaSpeed, 2);
        table_ = Load(ResourceType::MediaSpeed, 3);
    }
    if (db != nullptr) {
        // The sizes must be set before the length checks below; without a profile the full record
        // sizes apply.
        speedSize_ = db->mediaSpeedSize;
        dryTimeSize_ = db->mediaDryTimeSize;
    }
    // A record shorter than the module's record is not there.
    if (!speed_.Has(0, speedSize_)) speed_ = {};
    if (!dryTime_.Has(0, dryTimeSize_)) dryTime_ = {};
    ZASSERT(!speed_.Empty(), 0, "Couldn't load MediaSpeed Resource");
    ZASSERT(!dryTime_.Empty(), 0, "Couldn't load MediaDryTime Resource");
}

bool CMediaSpeedDescriptor::GetMediaSpeedRecord(MediaSpeedRecord& out) const {
    ZASSERT(!speed_.Empty(), 0, "doh, invalid ptr");
    // The emptiness test comes first, so a missing record leaves the caller's defaults in out.
    return !speed_.Empty() && out.CopyFrom(speed_, speedSize_);
}

bool CMediaSpeedDescriptor::GetMediaDryTimeRecord(MediaDryTimeRecord& out) const {
    ZASSERT(!dryTime_.Empty(), 0, "doh,invalid ptr");
    return !dryTime_.Empty() && out.CopyFrom(dryTime_, dryTimeSize_);
}

CMediaSpeedDescriptor::SpeedTable CMediaSpeedDescriptor::GetMediaSpeedTable() const {
    const std::uint8_t count = speed_.U8(94);
    // The count comes from the speed record and the entries from a separate resource, so both must
    // be present.
    if (count == 0 || table_.Empty()) return {DbView{}, 0};
    return {table_, count};
}
