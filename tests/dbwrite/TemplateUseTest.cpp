// Templates used from templates: a use that comes back to its own template, a
// chain past the depth limit or an expansion past its size is refused at the
// line of the use, quickly, instead of crashing or running for minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace {

std::string Refusal(const std::string& text) {
    try {
        dbwrite::ParseDatabaseSource({{"src", text}});
    } catch (const dbwrite::SourceError& e) {
        return e.what();
    }
    return "";
}

// `levels` templates t0..t{levels-1}, each using the next `uses` times (with
// its argument doubled, when it takes one); the last holds a comment.
std::string Chain(int levels, int uses, const std::string& argument = "") {
    std::string text;
    for (int level = levels - 1; level >= 0; --level) {
        text += "template t" + std::to_string(level) + (argument.empty() ? "" : " A") + "\n";
        for (int i = 0; i < uses && level + 1 < levels; ++i)
            text += "use t" + std::to_string(level + 1) + (argument.empty() ? "" : " $A$A") + "\n";
        if (level + 1 == levels) text += "# leaf $A\n";
        text += "endtemplate\n";
    }
    return text;
}

TEST(TemplateUse, RefusedWithTheLineOfTheUse) {
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"itself", "template t\nuse t\nendtemplate\nmodule orvel\nuse t\n", "src:5: template 't' uses itself"},
        {"through another", "template a\nuse b\nendtemplate\ntemplate b\nuse a\nendtemplate\n\nuse a\n",
         "src:8: template 'a' uses itself"},
        {"too deep", Chain(30, 1) + "use t0\n", "src:91: templates are used more than 8 deep"},
        {"doubling", Chain(30, 2) + "use t0\n", "src:120: templates are used more than 8 deep"},
        {"too wide", Chain(4, 60) + "use t0\n", "src:190: a 'use' gives back more than 100000 lines"},
        {"growing arguments", Chain(8, 1, "x") + "use t0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
         "src:25: using template 't6' gives a line longer than 4096 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Refusal(c.text), c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(TemplateUse, ChainsWithinTheLimitsExpand) {
    // Eight deep, twice each: 128 uses of the innermost template; each use
    // in the text has its own bound.
    EXPECT_EQ(Refusal("module orvel\n" + Chain(8, 2) + "use t0\nuse t0\n"), "");
    EXPECT_EQ(Refusal("module orvel\n" + Chain(3, 40) + "use t0\nuse t0\n"), "");
    EXPECT_EQ(Refusal("module orvel\n" + Chain(7, 1, "x") + "use t0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"), "");
}

}  // namespace
