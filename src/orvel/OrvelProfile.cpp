#include "orvel/OrvelProfile.h"

const ModuleProfile& OrvelProfile() {
    static const ModuleProfile profile{"orvelmod"};
    return profile;
}
