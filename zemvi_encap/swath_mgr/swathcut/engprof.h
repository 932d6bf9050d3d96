// The swath engine's module differences.  Engine code is compiled once and
// reads these values; each render module folder defines its own profile.
#pragma once

enum class EngineKind { Orvel, Kestrin, Dalmor };

struct DatabaseProfile;  // datfiles.h

struct EngineProfile {
    EngineKind kind;
    int maxPens;             // pens a sweep can hold: 28, 22, 7
    int inputPlanes;         // planes of a plane map: 6 (0..5), 4, 3
    int planeAll;            // plane id meaning "all planes" / end of a plane map
    int planeAllColour;      // plane id meaning "all colour planes" (-1: none)
    int storeTopBlankRows;   // blank rows the raster store keeps above page location 0
    const DatabaseProfile* database = nullptr;  // print-mode databases, keys and record layouts
};

const EngineProfile& OrvelEngineProfile();
const EngineProfile& KestrinEngineProfile();
const EngineProfile& DalmorEngineProfile();
