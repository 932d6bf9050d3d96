// Hosts that call the render interface out of order: whatever the order, the
// stream a module writes stays well formed, and the calls that would break it
// are refused with the call-order guards' error.

#include <string>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "frame/LiveModule.h"
#include "kestrin/KestrinProfile.h"

using win::HRESULT;

namespace {

// Empty when the packets form whole jobs: each job opens with its syncs and
// job start (and command 11 where the module sends it); every load page is ejected before anything but its sweeps
// follows; nothing but a new job's opening follows an end job.  A job opened
// again before its end is an abandoned job, not a fault.
std::string StreamFault(const std::vector<std::string>& kinds) {
    // The state is what the packets so far allow next. A normal job runs kOutside, kOpening,
    // kInJob, then kInPage and back for each page, then kEnding and kOutside again. The first
    // packet that does not fit its state ends the walk.
    enum { kOutside, kOpening, kInJob, kInPage, kEnding } state = kOutside;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string& k = kinds[i];
        // Syncs are not counted: once one sync has opened the job, any mix of the two kinds may
        // follow until the job start.
        const bool opening = k == "sync" || k == "sync complete";
        const std::string fault = k + " at packet " + std::to_string(i);
        switch (state) {
            case kOutside:
                // Only a plain sync opens a job, so an end job sent twice is caught here: the
                // first pair has already led back to kOutside.
                if (k != "sync") return fault + " outside a job";
                state = kOpening;
                break;
            case kOpening:
                if (k == "job start") state = kInJob;
                else if (!opening) return fault + " inside the job's opening";
                break;
            case kInJob:
                // A page can only begin here, so a second load page without an eject between them
                // is reported from kInPage. A sync here abandons the job and begins a new opening.
                if (k == "load page") state = kInPage;
                else if (k == "end job") state = kEnding;
                else if (opening) state = kOpening;
                else if (k != "comment" && k != "date" && k != "command 11") return fault + " outside a page";
                break;
            case kInPage:
                if (k == "eject page") state = kInJob;
                else if (k != "load sweep" && k != "sweep pens" && k != "sweep data") return fault + " inside a page";
                break;
            case kEnding:
                // End job and end job mode form a pair: nothing may come between them, and the job
                // counts as closed only after the second.
                if (k != "end job mode") return fault + " after the end job";
                state = kOutside;
                break;
        }
    }
    // An empty list never leaves kOutside and passes. A stream cut off anywhere else fails, even
    // when each of its packets was in order.
    return state == kOutside ? "" : "the stream ends inside a job";
}

enum class Op { StartJob, StartPage, Band, LastBand, ProcessBand, FlushBand, EndPage, EndJob };

// One host call and its expected outcome. A bare {Op::Band} means that the call throws nothing and
// returns 0.
struct Step {
    Op op;
    long thrown = -1;      // CZeltException code, or -1
    HRESULT result = 0;    // when nothing is thrown
};

// The host's calls of one good page.
const std::vector<Step> kPage = {{Op::StartPage}, {Op::Band}, {Op::LastBand}, {Op::EndPage}};

// Joins the parts in order into one flat list, so that whole pages such as kPage can be mixed with
// single steps.
std::vector<Step> Steps(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const std::vector<Step>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

HRESULT Call(CRenderModule& module, Op op) {
    switch (op) {
        case Op::StartJob: return module.StartJob();
        case Op::StartPage: return module.StartPage();
        case Op::Band: return module.RenderBand(false);
        case Op::LastBand: return module.RenderBand(true);
        case Op::ProcessBand: return module.ProcessBand();
        case Op::FlushBand: return module.FlushBand();
        case Op::EndPage: return module.EndPage();
        case Op::EndJob: return module.EndJob();
    }
    return 0;
}

struct OrderCase {
    const char* name;
    std::vector<Step> steps;
};

}  // namespace

class CallOrder : public QuietPlatform {};

// Runs each sequence against all three profiles and checks two things: the outcome of every single
// call, and the packets left in the stream at the end. A refused call must therefore also leave
// the stream unharmed, since the steps after it carry on with the same module.
TEST_F(CallOrder, StreamStaysWellFormed) {
    const Step job{Op::StartJob}, end{Op::EndJob};
    const Step refused{Op::EndPage, 87};
    // The guards answer in two ways: refuse expects a thrown exception with code 87, while fails
    // expects a normal return of E_FAIL.
    auto refuse = [](Op op) { return Step{op, 87}; };
    auto fails = [](Op op) { return Step{op, -1, win::E_FAIL}; };
    // Every sequence ends with its last job closed, because StreamFault rejects an open one. The
    // cases also fix where leniency stops: a second StartPage is refused once a band has been
    // rendered but accepted after a mere ProcessBand, and a band without StartPage is accepted at
    // the start of a new job but refused after an EndPage in the same job.
    const std::vector<OrderCase> cases = {
        {"in order", Steps({{job}, kPage, kPage, {end}})},
        {"EndPage twice", Steps({{job}, kPage, {refused}, {end}})},
        {"StartPage inside a page",
         Steps({{job, {Op::StartPage}, {Op::Band}, refuse(Op::StartPage), {Op::LastBand}, {Op::EndPage}, end}})},
        {"RenderBand after EndPage", Steps({{job}, kPage, {refuse(Op::Band), refuse(Op::LastBand)}, {end}})},
        {"ProcessBand after EndPage", Steps({{job}, kPage, {refuse(Op::ProcessBand)}, {end}})},
        {"FlushBand after EndPage", Steps({{job}, kPage, {fails(Op::FlushBand)}, {end}})},
        {"a page after EndJob",
         Steps({{job}, kPage, {end, refuse(Op::StartPage), refuse(Op::Band), refuse(Op::EndPage)}})},
        {"bands after EndJob", Steps({{job}, kPage, {end, refuse(Op::Band), refuse(Op::ProcessBand)}})},
        {"EndJob inside a page",
         Steps({{job, {Op::StartPage}, {Op::Band}, fails(Op::EndJob), {Op::LastBand}, {Op::EndPage}, end}})},
        {"EndJob twice", Steps({{job}, kPage, {end, end}})},
        {"StartJob inside a page",
         Steps({{job, {Op::StartPage}, {Op::Band}, fails(Op::StartJob), {Op::LastBand}, {Op::EndPage}, end}})},
        {"ProcessBand before the page started", Steps({{job, {Op::StartPage}, {Op::ProcessBand}}, kPage, {end}})},
        {"a job's first page without StartPage",
         Steps({{job}, kPage, {end, job, {Op::Band}, {Op::LastBand}, {Op::EndPage}, end}})},
        {"StartJob between pages restarts the job", Steps({{job}, kPage, {job}, kPage, {end}})},
    };
    for (const ModuleProfile* profile : {&OrvelProfile(), &KestrinProfile(), &DalmorProfile()}) {
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(std::string(profile->moduleName) + ": " + c.name);
            // A new module and stream for each case, so no state or packets carry over from the
            // one before.
            LiveModule m(*profile);
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                // When the call throws, the assignment never happens and this 0 remains, which
                // matches the default result of a step that expects 87.
                HRESULT result = 0;
                EXPECT_EQ(ThrownCode([&] { result = Call(m.module, step.op); }), step.thrown) << "step " << i;
                EXPECT_EQ(result, step.result) << "step " << i;
            }
            EXPECT_EQ(StreamFault(Kinds(Parse(m.stream.Bytes()))), "");
        }
    }
}

// The checker itself finds the faults the guards keep out.
TEST(StreamFault, NamesTheFirstBrokenPacket) {
    // These five packets take indexes 0 to 4, so the body of each job below starts at packet 5. In
    // load page, eject page, eject page, the surplus eject is therefore packet 7.
    const std::vector<std::string> opening = {"sync", "sync complete", "sync", "sync complete", "job start"};
    auto job = [&](std::vector<std::string> body) {
        std::vector<std::string> all = opening;
        all.insert(all.end(), body.begin(), body.end());
        return all;
    };
    EXPECT_EQ(StreamFault(job({"load page", "eject page", "end job", "end job mode"})), "");
    EXPECT_EQ(StreamFault(job({"load page", "eject page", "eject page", "end job", "end job mode"})),
              "eject page at packet 7 outside a page");
    EXPECT_EQ(StreamFault(job({"load page", "load page", "eject page", "end job", "end job mode"})),
              "load page at packet 6 inside a page");
    EXPECT_EQ(StreamFault(job({"end job", "end job mode", "load page", "eject page"})),
              "load page at packet 7 outside a job");
    EXPECT_EQ(StreamFault(job({"load page", "end job", "end job mode"})), "end job at packet 6 inside a page");
    EXPECT_EQ(StreamFault(job({"load page", "eject page"})), "the stream ends inside a job");
}
