/*
 * Turns one text per input into sorted directory keys. RuleOf picks the module's weights and
 * limits, and ExpandNameIds multiplies out the lists one input at a time, starting from the single
 * key 1.
 */
#include "tools/zemvi-dbwrite/NameIdKeys.h"

#include <algorithm>
#include <array>

namespace dbwrite {
namespace {

// A factor is the previous factor times the previous input's value count, so distinct combinations
// get distinct keys: in orvel 32 * (9 + 1) = 320. Changing a limit means recomputing the later
// factors.
struct NameIdRule {
    std::size_t inputs;
    std::array<std::uint32_t, 5> factor;
    std::array<std::int64_t, 5> last;  // each input runs from 0
    std::array<const char*, 5> name;
};

const NameIdRule& RuleOf(Module module) {
    static const NameIdRule orvel{5, {1, 32, 320, 1920, 9600}, {31, 9, 5, 4, 3},
                                  {"variant", "media", "quality", "job kind", "pen set"}};
    static const NameIdRule kestrin{5, {1, 8, 72, 360, 1800}, {7, 8, 4, 4, 3},
                                    {"variant", "media", "quality", "job kind", "pen set"}};
    static const NameIdRule dalmor{4, {1, 4, 28, 140, 0}, {3, 6, 4, 4, 0},
                                   {"variant", "media", "quality", "job kind", ""}};
    switch (module) {
    case Module::Kestrin: return kestrin;
    case Module::Dalmor: return dalmor;
    case Module::Orvel: break;
    }
    return orvel;
}

}  // namespace

std::size_t NameIdInputs(Module module) { return RuleOf(module).inputs; }

std::vector<std::uint32_t> ExpandNameIds(Module module, const std::vector<std::string>& inputs,
                                         const std::function<std::int64_t(const std::string&)>& number) {
    const NameIdRule& rule = RuleOf(module);
    if (inputs.size() != rule.inputs) {
        throw SourceError(std::string(ModuleName(module)) + " keys take " + std::to_string(rule.inputs) + " inputs");
    }
    std::vector<std::uint32_t> ids{1};
    for (std::size_t i = 0; i < rule.inputs; ++i) {
        // A list of values and ranges, or the input's whole range.
        std::vector<std::int64_t> values;
        const std::string& text = inputs[i];
        // The <= gives an empty text or a trailing comma one last empty part, which goes to
        // number() like other parts.
        for (std::size_t from = 0; from <= text.size();) {
            const std::size_t comma = std::min(text.find(',', from), text.size());
            const std::string part = text.substr(from, comma - from);
            from = comma + 1;
            std::int64_t first = 0;
            std::int64_t last = rule.last[i];
            if (part != "*") {
                const std::size_t dots = part.find("..");
                // Without dots substr takes the whole part, so "3" gives the range 3..3.
                first = number(part.substr(0, dots));
                last = dots == std::string::npos ? first : number(part.substr(dots + 2));
            }
            if (first < 0 || last > rule.last[i] || first > last) {
                throw SourceError(std::string("the ") + rule.name[i] + " '" + part + "' is not within 0.." +
                                  std::to_string(rule.last[i]));
            }
            for (std::int64_t v = first; v <= last; ++v) values.push_back(v);
        }
        std::vector<std::uint32_t> next;
        for (std::uint32_t id : ids) {
            // In dalmor, variant "0..1" turns {1} into {1, 2}, and media "2" then adds 2 * 4,
            // giving {9, 10}.
            for (std::int64_t v : values) next.push_back(id + static_cast<std::uint32_t>(v) * rule.factor[i]);
        }
        ids = std::move(next);
    }
    // Later inputs vary fastest but weigh more, so keys come out unordered, such as 1, 5, 2, 6. A
    // value listed twice keeps its duplicate keys.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace dbwrite
