/*
 * Answers questions about a print mode from one of two sources, chosen once in the constructor. On
 * the uber route each query is forwarded to upmd_; on the resource route PMSpec queries go to
 * pmsd_, while transitions and shinglers need pmm_ and selectors_, which exist only between their
 * Create and Delete calls. UberRoute is set only when upmd_ is non-null, so the forwarding calls
 * need no test of their own.
 */
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"

namespace {

// Static, so the reference that Rules() returns stays valid when there is no engine profile.
const MachineRules kDefaultRules{};

// Wraps a config getter that fills a buffer, so that a name can be passed on in one expression.
// The last character is forced to zero, so the name is terminated even if the getter fills the
// whole buffer. The array is a temporary: its data() is good only until the end of the calling
// statement.
template <void (CPrintModeConfig::*Get)(char (&)[CPrintModeConfig::kResourceNameLength]) const>
std::array<char, CPrintModeConfig::kResourceNameLength> NameOf(const CPrintModeConfig& config) {
    std::array<char, CPrintModeConfig::kResourceNameLength> name{};
    char buffer[CPrintModeConfig::kResourceNameLength] = {};
    (config.*Get)(buffer);
    std::copy(std::begin(buffer), std::end(buffer), name.begin());
    name.back() = '\0';
    return name;
}

}  // namespace

// The opener is tried first, and pmsd_ is made only if it yields nothing. With a null config
// neither source exists, IsValid() is false and the route stays ResourceRoute.
CPrintModeAbstraction::CPrintModeAbstraction(CPrintModeConfig* config, const UberPrintModeOpener& uber)
    : config_(config) {
    if (config_ == nullptr) return;
    if (uber) upmd_ = uber(*config_);
    if (upmd_) {
        route_ = UberRoute;
        return;
    }
    pmsd_ = std::make_unique<PMSD>(NameOf<&CPrintModeConfig::GetPMSDName>(*config_).data(), config_->GetDatFileSet());
}

CPrintModeAbstraction::~CPrintModeAbstraction() = default;

bool CPrintModeAbstraction::IsValid() const {
    if (route_ == UberRoute) return upmd_ != nullptr && upmd_->IsValid();
    return pmsd_ != nullptr && pmsd_->IsValid();
}

const MachineRules& CPrintModeAbstraction::Rules() const {
    const DatFileSet* files = config_ != nullptr ? config_->GetDatFileSet() : nullptr;
    return files != nullptr && files->Profile() != nullptr ? files->Profile()->machine : kDefaultRules;
}

std::vector<StoreInfoEntry> CPrintModeAbstraction::GetStoreInfo() {
    if (route_ == UberRoute) return upmd_->GetStoreInfo();
    ZASSERT(pmsd_ != nullptr, 0, "can't find pmf");
    // Checked before the count is read, so a mode without usable records gives an empty list.
    if (!IsValid()) return {};
    std::vector<StoreInfoEntry> entries(static_cast<std::size_t>(pmsd_->GetStoreInfoCount()));
    pmsd_->CopyStoreInfo(entries);
    return entries;
}

std::vector<std::uint8_t> CPrintModeAbstraction::GetPlaneMap() {
    if (route_ == UberRoute) return upmd_->GetPlaneMap();
    if (!IsValid()) return {};
    std::vector<std::uint8_t> map(static_cast<std::size_t>(pmsd_->GetPlaneMapLength()));
    pmsd_->GetPlaneMap(map);
    return map;
}

std::uint32_t CPrintModeAbstraction::GetSpecValue() {
    if (route_ == UberRoute) return upmd_->GetSpecValue();
    return IsValid() ? pmsd_->GetSpecValue() : 0;
}

int CPrintModeAbstraction::GetStateMachineNumber() {
    if (route_ == UberRoute) return upmd_->GetStateMachineNumber();
    return IsValid() ? pmsd_->GetStateMachineNumber() : 0;
}

void CPrintModeAbstraction::GetDivisionOrderTable(int& rows, int& columns, DbView& table) {
    if (route_ == UberRoute) return upmd_->GetDivisionOrderTable(rows, columns, table);
    // The outputs are cleared first, so an invalid mode leaves zero rows and columns and an empty
    // view instead of the caller's old values.
    rows = columns = 0;
    table = {};
    if (IsValid()) pmsd_->GetDivisionOrderTable(rows, columns, table);
}

// Does nothing on the uber route, where upmd_ answers the transition queries itself, so callers
// can create and delete without asking for the route. A second call replaces the earlier reader.
void CPrintModeAbstraction::CreatePMM() {
    if (route_ == UberRoute || config_ == nullptr) return;
    pmm_ = std::make_unique<PMM>(NameOf<&CPrintModeConfig::GetPMMName>(*config_).data(), config_->GetDatFileSet(),
                                 Rules());
}

void CPrintModeAbstraction::DeletePMM() { pmm_.reset(); }

void CPrintModeAbstraction::CreateShingleSelectorDescriptor() {
    if (route_ == UberRoute || config_ == nullptr) return;
    selectors_ = std::make_unique<ShingleSelectorDescriptor>(
        NameOf<&CPrintModeConfig::GetShingleSelectorName>(*config_).data(), config_->GetDatFileSet(),
        Rules().shingleSelectors, Rules().firstShingleSelector);
}

void CPrintModeAbstraction::DeleteShingleSelectorDescriptor() { selectors_.reset(); }

// On the resource route CreateShingleSelectorDescriptor must have run; without the descriptor the
// result is nullopt, not an empty list.
std::optional<ShinglerList> CPrintModeAbstraction::BuildShinglers(int selector, const ShinglerBuildInputs& inputs) {
    if (route_ == UberRoute) return upmd_->BuildShinglers(selector, inputs);
    ZASSERT(selectors_ != nullptr, 0, "misconfigured");
    if (selectors_ == nullptr) return std::nullopt;
    return selectors_->BuildShinglers(selector, inputs);
}

// A missing reader simply means there is no record here, whereas the two element getters below
// assert and return kReadFault.
bool CPrintModeAbstraction::HasTransitionRecord(int id) {
    if (route_ == UberRoute) return upmd_->HasTransitionRecord(id);
    return pmm_ != nullptr && pmm_->HasRecord(id);
}

int CPrintModeAbstraction::GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer,
                                                    int id) {
    if (route_ == UberRoute) return upmd_->GetNextTransitionElement(params, status, trailer, id);
    ZASSERT(pmm_ != nullptr, 0, "misconfigured");
    return pmm_ != nullptr ? pmm_->GetNextTransitionElement(params, status, trailer, id) : kReadFault;
}

int CPrintModeAbstraction::GetStateSequenceElement(ElementParams& params, int id) {
    if (route_ == UberRoute) return upmd_->GetStateSequenceElement(params, id);
    ZASSERT(pmm_ != nullptr, 0, "misconfigured");
    return pmm_ != nullptr ? pmm_->GetStateSequenceElement(params, id) : kReadFault;
}
