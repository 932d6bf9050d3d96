/*
 * Runs two print elements over the same store, first before second, and joins their sweeps into
 * one. The first sweep supplies the speeds, direction and flag, while position and pen kind may
 * come from the second.
 */
#include "dalmor/CPrintCompositeElement.h"

#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

CPrintCompositeElement::CPrintCompositeElement(std::unique_ptr<CDalmorPrintElement> first,
                                               std::unique_ptr<CDalmorPrintElement> second, bool blackFirst,
                                               Position position, const CPrintModeConfig* config)
    : first_(std::move(first)), second_(std::move(second)), blackFirst_(blackFirst), position_(position),
      config_(config) {}

std::unique_ptr<CSweep> CPrintCompositeElement::Execute(CMachineCutter& cutter, CRasterInputStore& store,
                                                        int& status) {
    int ignored = 0;
    std::unique_ptr<CSweep> a = first_->Execute(cutter, store, ignored);
    std::unique_ptr<CSweep> b = second_->Execute(cutter, store, ignored);
    // The statuses of the two parts are dropped; the caller gets this element's own.
    status = GetStatus();
    // If neither part printed, b is null too, so the result is null.
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    SweepInfo first;
    SweepInfo second;
    a->GetInfo(first);
    b->GetInfo(second);
    ZASSERT(first.carriageSpeed == second.carriageSpeed && first.direction == second.direction, 0, "Should be equal!");
    ZASSERT(!blackFirst_ || first.penCount == 1, 0, "Should be 1");
    // Six pens occur when the second part is itself a merged colour and photo sweep, 3 + 3.
    ZASSERT(second.penCount == 3 || (blackFirst_ && second.penCount == 6), 0, "Should be 3");
    SweepMotion motion{first.carriageSpeed, first.returnSpeed, first.direction, first.position, first.penKind};
    if (position_ == Position::First) {
        ZASSERT(first.position == second.position, 0, "Should be equal!");
    } else if (second.position <= first.position) {
        // With the first at 500 and the second at 300, the merged sweep stands at 300 with the
        // second's pen kind.
        motion.position = second.position;
        motion.penKind = second.penKind;
    }
    const std::array<CSweep*, 2> parts = blackFirst_ ? std::array{b.get(), a.get()} : std::array{a.get(), b.get()};
    std::unique_ptr<CSweep> merged = CSweep::Merge(cutter, parts, motion, config_, first.flag, 0);
    ZASSERT(merged != nullptr, 0, "new failed");
    return merged;
}
