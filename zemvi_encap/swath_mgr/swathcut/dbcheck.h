// The whole-database check.  A database is checked once, before anything
// reads it: the module's compiled-in databases when a module object opens
// them, an override file before it replaces them, and every database the
// database writer writes, so that the writer never makes what a module
// refuses.  The check reads each byte of the tables region a bounded number
// of times, whatever the file holds.
#pragma once

#include <cstddef>
#include <string>

#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"

struct DatabaseProfile;  // datfiles.h

struct DatabaseCheck {
    bool ok = false;
    std::string problem;            // why the database was refused; empty when ok
    std::size_t subTableBytesRead = 0;  // count words and pairs read: at most the tables region's size
};

// What it checks:
// - the first directory entry is the common entry (key 0), and its slot 0
//   sub-table holds a usable Features record under key 1: native resolutions
//   of 1200 or 2400, and for every plane or pen group with pens nozzles per
//   inch that divide the native vertical resolution (a nozzle pitch of a
//   whole number of page locations, at least one), besides the Features
//   record's own range checks;
// - every slot offset is -1 or names a sub-table on a 4-byte boundary whose
//   pairs lie inside; sub-tables do not overlap; every record offset lies
//   inside, on a 4-byte boundary;
// - a print mode (an entry with a non-zero key) has its own MediaSpeed and
//   Quo sub-tables, never the common one (a load would read the Features
//   record as its record), and its records of known size fit;
// - an override file holds at least one print mode: without one, every page
//   would fail.
DatabaseCheck CheckDatabase(const DatTable& table, const DatabaseProfile& profile, bool asOverride);

// CheckDatabase(...).ok
bool ValidateDatabase(const DatTable& table, const DatabaseProfile& profile, bool asOverride);
