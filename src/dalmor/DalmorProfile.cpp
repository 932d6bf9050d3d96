#include "dalmor/DalmorProfile.h"

const ModuleProfile& DalmorProfile() {
    static const ModuleProfile profile{"dalmormod"};
    return profile;
}
