// zemvi-wine-host: a Windows rendering host for the checks under Wine.  It
// loads a render module DLL from beside itself and drives it through the
// slot tables, as a host built by another compiler would; the modules'
// exceptions reach it in the system's model, through the tree's exception
// boundary, since no runtime is shared with them.  Checks the module named
// by its argument, in a process of its own; prints what failed, or one line
// that the module passed.

#include <cstdio>
#include <exception>
#include <string>

#include "frame/RenderSlotCheck.h"
#include "tools/zemvi-render/ModuleLibrary.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: zemvi-wine-host orvel|kestrin|dalmor\n");
        return 2;
    }
    const std::string name = argv[1];
    bool ok = true;
    try {
        const ModuleLibrary library(name);
        // The checks that throw come before any job: see RenderSlotCheck.h.
        const long code = NullStreamErrorCode(library.Factory());
        if (code != 87) {
            std::printf("%smod: SetHost with a null stream gave %ld, not CZeltException 87\n", name.c_str(), code);
            ok = false;
        }
        for (const std::string& failure : CheckRenderSlots(library.Factory(), name == "orvel" ? 1200 : 600)) {
            std::printf("%smod: %s\n", name.c_str(), failure.c_str());
            ok = false;
        }
    } catch (const std::exception& e) {
        std::printf("%smod: %s\n", name.c_str(), e.what());
        ok = false;
    }
    if (ok) {
        std::printf("%smod: every slot is its operation; SetHost(null stream) caught as CZeltException 87\n",
                    name.c_str());
    }
    return ok ? 0 : 1;
}
