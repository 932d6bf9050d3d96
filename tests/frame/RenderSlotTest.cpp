#include <gtest/gtest.h>

#include "frame/RenderSlotCheck.h"
#include "tools/zemvi-render/ModuleLibrary.h"

// Each shared library as a host of any compiler drives it: by slot number.
TEST(RenderSlots, EachSlotIsTheOperationOfItsNumber) {
    for (const char* name : {"orvel", "kestrin", "dalmor"}) {
        SCOPED_TRACE(name);
        const ModuleLibrary library(name);
        const int dpi = std::string(name) == "orvel" ? 1200 : 600;
        for (const std::string& failure : CheckRenderSlots(library.Factory(), dpi)) ADD_FAILURE() << failure;
        EXPECT_EQ(NullStreamErrorCode(library.Factory()), 87);
    }
}
