// zemvi-wine-host: a Windows rendering host for the checks under Wine.  It
// loads each render module DLL from beside itself and drives it through the
// slot tables, as a host built by another compiler would; the modules'
// exceptions reach it in the system's model, through the tree's exception
// boundary, since no runtime is shared with them.  Prints
// one line per module and exits 0 only when every module passed.

#include <cstdio>
#include <exception>
#include <string>

#include "frame/RenderSlotCheck.h"
#include "tools/zemvi-render/ModuleLibrary.h"

int main() {
    int passed = 0;
    for (const char* name : {"orvel", "kestrin", "dalmor"}) {
        try {
            const ModuleLibrary library(name);
            const int dpi = std::string(name) == "orvel" ? 1200 : 600;
            bool ok = true;
            for (const std::string& failure : CheckRenderSlots(library.Factory(), dpi)) {
                std::printf("%smod: %s\n", name, failure.c_str());
                ok = false;
            }
            const long code = NullStreamErrorCode(library.Factory());
            if (code != 87) {
                std::printf("%smod: SetHost with a null stream gave %ld, not CZeltException 87\n", name, code);
                ok = false;
            }
            if (ok) {
                std::printf("%smod: every slot is its operation; SetHost(null stream) caught as CZeltException 87\n",
                            name);
                ++passed;
            }
        } catch (const std::exception& e) {
            std::printf("%smod: %s\n", name, e.what());
        }
    }
    std::printf("%d of 3 modules passed\n", passed);
    return passed == 3 ? 0 : 1;
}
