#include "kestrin/KestrinProfile.h"

const ModuleProfile& KestrinProfile() {
    static const ModuleProfile profile{"kestrinmod"};
    return profile;
}
