/*
 * Pins down what a host sees from each operation of a render module: the result or exception, the
 * pointers kept afterwards, and the calls that reach the job writer. One table runs operations
 * from different starting states, a second injects a job writer fault and checks whether it comes
 * back as a result or escapes. The remaining tests cover the last band, the lifetime of the job
 * writer and of the module, and the way from the base object to the render interface. The usual
 * order is SetHost, Attach, StartJob, StartPage, bands, EndPage, EndJob, and much of the first
 * table leaves a step out.
 */
#include <functional>
#include <string>
#include <vector>

#include "frame/ModuleFixture.h"

using win::HRESULT;

namespace {

// How far a module has come before the operation under test. Connected means both SetHost and
// Attach have run, and JobStarted adds StartJob to these.
enum class Before { Nothing, HostOnly, AttachOnly, Connected, JobStarted };

// One operation with its starting state and its outcome. The check looks at what the module holds
// afterwards; it runs after a throw as well, and may be null.
struct ContractCase {
    const char* name;
    Before before;
    std::function<HRESULT(RecordedModule&)> operation;
    long thrown;      // CZeltException code, or -1
    HRESULT result;   // when nothing is thrown
    std::function<void(const RecordedModule&)> check;
};

// Brings a fresh module to the given state by running the steps that state includes, host first,
// then source, then job. Nothing leaves the module untouched.
void Prepare(RecordedModule& m, Before before) {
    if (before == Before::HostOnly || before == Before::Connected || before == Before::JobStarted) {
        m.module->SetHost(&m.properties, &m.stream);
    }
    if (before == Before::AttachOnly || before == Before::Connected || before == Before::JobStarted) {
        m.module->Attach(&m.settings, &m.source);
    }
    if (before == Before::JobStarted) m.module->StartJob();
}

const std::vector<std::string>& Calls(const RecordedModule& m) { return m.log->calls; }

// Compares addresses, not contents, so it tells the first bag and stream from the other pair.
void ExpectHost(const RecordedModule& m, const CHostProperties* properties, const COutputStream* stream) {
    EXPECT_EQ(m.module->GetPropertyBag(), properties);
    EXPECT_EQ(m.module->GetOutputStream(), stream);
}

// What Detach leaves of a connected module.
void ExpectDetached(const RecordedModule& m) {
    EXPECT_EQ(m.module->GetRasterSource(), nullptr);
    EXPECT_EQ(m.module->GetPropertyBag(), nullptr);
    EXPECT_EQ(m.module->GetOutputStream(), &m.stream);
    // After a failing Attach this also shows that valid settings passed along with a null source
    // were not taken over: the module still has those of the earlier Attach.
    EXPECT_EQ(m.module->GetJobSettings(), &m.settings);
}

}  // namespace

class RenderModuleContract : public QuietPlatform {};

TEST_F(RenderModuleContract, OperationsByPrecondition) {
    // Codes 87 and 13 are thrown, while other refusals come back as results: StartPage throws 87
    // without a host but returns 1 without a source, and StartJob without a host returns E_FAIL.
    // In rows that expect a throw the result column is not compared.
    const std::vector<ContractCase> cases = {
        // A failing SetHost stores nothing: the earlier bag and stream stay.
        {"SetHost null bag", Before::HostOnly,
         [](RecordedModule& m) { return m.module->SetHost(nullptr, &m.otherStream); }, 87, 0,
         [](const RecordedModule& m) { ExpectHost(m, &m.properties, &m.stream); }},
        {"SetHost null stream", Before::HostOnly,
         [](RecordedModule& m) { return m.module->SetHost(&m.otherProperties, nullptr); }, 87, 0,
         [](const RecordedModule& m) { ExpectHost(m, &m.properties, &m.stream); }},
        {"SetHost", Before::HostOnly,
         [](RecordedModule& m) { return m.module->SetHost(&m.otherProperties, &m.otherStream); }, -1, 0,
         [](const RecordedModule& m) { ExpectHost(m, &m.otherProperties, &m.otherStream); }},
        // A failing Attach detaches: source and bag go, settings and stream stay.
        {"Attach null source detaches", Before::Connected,
         [](RecordedModule& m) { return m.module->Attach(&m.otherSettings, nullptr); }, 87, 0,
         [](const RecordedModule& m) { ExpectDetached(m); }},
        {"Attach null settings detaches", Before::Connected,
         [](RecordedModule& m) { return m.module->Attach(nullptr, &m.otherSource); }, 87, 0,
         [](const RecordedModule& m) { ExpectDetached(m); }},
        {"Attach", Before::Connected,
         [](RecordedModule& m) { return m.module->Attach(&m.otherSettings, &m.otherSource); }, -1, 0,
         [](const RecordedModule& m) {
             // A second Attach replaces source and settings together and leaves the host's bag and
             // stream as they were.
             EXPECT_EQ(m.module->GetRasterSource(), &m.otherSource);
             EXPECT_EQ(m.module->GetJobSettings(), &m.otherSettings);
             ExpectHost(m, &m.properties, &m.stream);
         }},
        {"Detach keeps the stream, drops the bag", Before::Connected,
         [](RecordedModule& m) {
             // The lambda supplies the 0 itself, so this row is about the pointers left behind and
             // not about a result.
             m.module->Detach();
             return 0;
         },
         -1, 0, [](const RecordedModule& m) { ExpectDetached(m); }},
        {"StartPage before SetHost", Before::AttachOnly, [](RecordedModule& m) { return m.module->StartPage(); }, 87,
         0, nullptr},
        {"StartPage before Attach", Before::HostOnly, [](RecordedModule& m) { return m.module->StartPage(); }, -1, 1,
         nullptr},
        {"StartPage", Before::Connected, [](RecordedModule& m) { return m.module->StartPage(); }, -1, 0, nullptr},
        {"StartJob without host", Before::Nothing, [](RecordedModule& m) { return m.module->StartJob(); }, -1,
         win::E_FAIL, [](const RecordedModule& m) { EXPECT_FALSE(m.module->HasJobWriter()); }},
        {"StartJob makes the job writer", Before::Connected, [](RecordedModule& m) { return m.module->StartJob(); },
         -1, 0,
         [](const RecordedModule& m) {
             // The job writer comes into being in StartJob; the row above shows that a refused
             // StartJob makes none.
             EXPECT_TRUE(m.module->HasJobWriter());
             EXPECT_EQ(Calls(m), std::vector<std::string>{"StartJob"});
         }},
        {"EndJob without a job", Before::Connected, [](RecordedModule& m) { return m.module->EndJob(); }, -1, 0,
         [](const RecordedModule& m) {
             // Ending a job that never began is no error, and it must not touch the stream either.
             EXPECT_TRUE(Calls(m).empty());
             EXPECT_EQ(m.stream.CallCount(), 0u);
         }},
        {"a page without a job reads the host but sends nothing", Before::Connected,
         [](RecordedModule& m) {
             // Real rows are offered, so the silent stream comes from the absent job and not from
             // an empty band.
             m.source.groups[1] = FakeGroup{.present = true, .rows = 3};
             m.module->StartPage();
             m.module->RenderBand(true);
             return m.module->EndPage();
         },
         -1, 0,
         [](const RecordedModule& m) {
             EXPECT_FALSE(m.module->HasJobWriter());
             // Page set-up runs without a job writer too, so the geometry can be read although
             // nothing is sent.
             EXPECT_NE(m.module->GetPageInfo(), nullptr);
             EXPECT_EQ(m.stream.CallCount(), 0u);
         }},
        {"a page without a job still needs its properties", Before::Connected,
         [](RecordedModule& m) {
             // Skipping the job does not skip the checks: the first band still reads the media
             // property and throws 13 when it is gone.
             m.properties.Remove(HostProperty::Media);
             m.source.groups[1] = FakeGroup{.present = true};
             m.module->StartPage();
             return m.module->RenderBand(false);
         },
         13, 0, nullptr},
        {"RenderBand before Attach", Before::HostOnly, [](RecordedModule& m) { return m.module->RenderBand(false); },
         87, 0, nullptr},
        {"ProcessBand before Attach", Before::HostOnly, [](RecordedModule& m) { return m.module->ProcessBand(); },
         87, 0, nullptr},
        {"EndPage before SetHost", Before::AttachOnly, [](RecordedModule& m) { return m.module->EndPage(); }, 87, 0,
         nullptr},
        {"EndPage of a page without bands needs the empty-page properties", Before::JobStarted,
         [](RecordedModule& m) { return m.module->EndPage(); }, 87, 0,
         [](const RecordedModule& m) { EXPECT_EQ(Calls(m), std::vector<std::string>{"StartJob"}); }},
        {"Reserved slot 7", Before::Nothing, [](RecordedModule& m) { return m.module->ReservedSlot7(5); }, -1,
         win::E_FAIL, nullptr},
        {"Reserved slot 8", Before::Nothing,
         [](RecordedModule& m) {
             m.module->ReservedSlot8(5);
             return 0;
         },
         -1, 0, nullptr},
        {"Reserved slot 9", Before::Nothing, [](RecordedModule& m) { return m.module->ReservedSlot9(5); }, -1, 0,
         nullptr},
        {"Reserved slot 10", Before::Nothing, [](RecordedModule& m) { return m.module->ReservedSlot10(5); }, -1, 0,
         nullptr},
        {"Reserved slot 11", Before::Nothing, [](RecordedModule& m) { return m.module->ReservedSlot11(5); }, -1, 0,
         nullptr},
        {"ForwardToPeer without a peer", Before::Connected,
         [](RecordedModule& m) { return m.module->ForwardToPeer(1, 2); }, -1, win::E_FAIL, nullptr},
    };
    for (const ContractCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module for each row, since many operations change the pointers that later rows
        // would start from.
        RecordedModule m;
        Prepare(m, c.before);
        HRESULT result = 0;
        // ThrownCode gives -1 when nothing is thrown, which is what the thrown column holds for
        // such rows. After a throw the assignment has not happened and result is still 0.
        long thrown = ThrownCode([&] { result = c.operation(m); });
        EXPECT_EQ(thrown, c.thrown);
        if (c.thrown < 0) {
            EXPECT_EQ(result, c.result);
        }
        if (c.check) c.check(m);
    }
}

// A job writer call made to fail, and what the module operation makes of it. Without an HRESULT
// the fault is a std::bad_alloc; with one, the module can return that value.
struct RoutingCase {
    const char* name;
    const char* failingOperation;
    std::optional<unsigned int> hresult;
    std::function<HRESULT(RecordedModule&)> operation;
    HRESULT result;
    bool passesThrough;  // the exception reaches the host
};

// Which operations turn exceptions into results and which let them through.
TEST_F(RenderModuleContract, ExceptionRouting) {
    // Sets the group after the page is started, which is early enough because rows are first taken
    // from the source by a band call.
    auto startedPage = [](RecordedModule& m) {
        m.StartJobAndPage();
        m.source.groups[1] = FakeGroup{.present = true, .rows = 2};
    };
    // The page started by a blank band, so that the next band call is the
    // first to hand rows to the job writer.
    auto pageAfterBlankBand = [&](RecordedModule& m) {
        startedPage(m);
        // Without data the band starts the page but calls no AddRasters. With data, the injected
        // fault would already escape from the RenderBand below, before the operation under test is
        // reached.
        m.source.groups[1].hasData = false;
        m.module->RenderBand(false);
        m.source.groups[1].hasData = true;
    };
    // FlushBand and ProcessBand meet the same fault from the same state: the first turns it into
    // E_FAIL, the second lets it through. The helpers are captured by reference, so the table must
    // not outlive this function.
    const std::vector<RoutingCase> cases = {
        {"StartJob returns a thrown HRESULT", "StartJob", 0x8007000Eu, [](RecordedModule& m) {
             m.Connect();
             return m.module->StartJob();
         }, static_cast<HRESULT>(0x8007000Eu), false},
        {"StartJob turns anything else into E_FAIL", "StartJob", std::nullopt, [](RecordedModule& m) {
             m.Connect();
             return m.module->StartJob();
         }, win::E_FAIL, false},
        {"EndJob returns a thrown HRESULT", "EndJob", 0x80070020u, [](RecordedModule& m) {
             m.Connect();
             // The fault names EndJob alone, so the job starts normally and EndJob has something
             // to end.
             m.module->StartJob();
             return m.module->EndJob();
         }, static_cast<HRESULT>(0x80070020u), false},
        {"EndJob turns anything else into E_FAIL", "EndJob", std::nullopt, [](RecordedModule& m) {
             m.Connect();
             m.module->StartJob();
             return m.module->EndJob();
         }, win::E_FAIL, false},
        {"FlushBand turns a failure into E_FAIL", "AddRasters", std::nullopt, [&](RecordedModule& m) {
             pageAfterBlankBand(m);
             return m.module->FlushBand();
         }, win::E_FAIL, false},
        {"FlushBand returns a thrown HRESULT", "AddRasters", 0x8007000Eu, [&](RecordedModule& m) {
             pageAfterBlankBand(m);
             return m.module->FlushBand();
         }, static_cast<HRESULT>(0x8007000Eu), false},
        {"ProcessBand passes a band failure on", "AddRasters", std::nullopt, [&](RecordedModule& m) {
             pageAfterBlankBand(m);
             return m.module->ProcessBand();
         }, 0, true},
        {"RenderBand passes a band failure on", "AddRasters", std::nullopt, [&](RecordedModule& m) {
             // Passing false matters: on the last band the same fault would arrive as code 13, as
             // LastBandFailureBecomesInvalidData shows.
             startedPage(m);
             return m.module->RenderBand(false);
         }, 0, true},
        {"EndPage passes a page failure on", "EndPage", std::nullopt, [&](RecordedModule& m) {
             startedPage(m);
             // The last band goes through, as the fault waits for the job writer's EndPage.
             m.module->RenderBand(true);
             return m.module->EndPage();
         }, 0, true},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedModule m(OrvelProfile(), RecordingJobWriter::Fault{c.failingOperation, c.hresult});
        bool passed = false;
        HRESULT result = 0;
        try {
            result = c.operation(m);
        } catch (const std::bad_alloc&) {
            passed = true;
        }
        EXPECT_EQ(passed, c.passesThrough);
        // After an escape no result was returned, and the 0 in those rows is not compared.
        if (!c.passesThrough) {
            EXPECT_EQ(result, c.result);
        }
    }
}

// A failure on the last band comes back from RenderBand as invalid data.
TEST_F(RenderModuleContract, LastBandFailureBecomesInvalidData) {
    RecordedModule m(OrvelProfile(), RecordingJobWriter::Fault{"AddRasters", std::nullopt});
    m.StartJobAndPage();
    m.source.groups[1] = FakeGroup{.present = true, .rows = 2};
    // The std::bad_alloc has become a CZeltException with code 13 on its way out, unlike on an
    // earlier band, where it passes unchanged.
    EXPECT_EQ(ThrownCode([&] { m.module->RenderBand(true); }), 13);
}

TEST_F(RenderModuleContract, JobWriterIsMadeOnceAndServesEveryJob) {
    int made = 0;
    auto log = std::make_shared<RecordingJobWriter::Log>();
    // The factory counts its calls and shares one log among the writers it makes. It holds both by
    // reference, so they are declared ahead of the module and outlive it.
    CRenderModule module(OrvelProfile(), [&] {
        ++made;
        return std::make_unique<RecordingJobWriter>(log);
    });
    FakeProperties properties = FakeProperties::Basic();
    RecordingStream stream;
    module.SetHost(&properties, &stream);
    // No Attach has run: a job needs the host alone, and a source first matters for pages.
    EXPECT_EQ(module.StartJob(), 0);
    EXPECT_EQ(module.EndJob(), 0);
    EXPECT_EQ(module.StartJob(), 0);
    // The first StartJob makes the writer and EndJob keeps it, so the second job finds it in
    // place.
    EXPECT_EQ(made, 1);
}

TEST_F(RenderModuleContract, EngineOptionReachesTheJobWriterAsWordZero) {
    RecordedModule m;
    m.Connect();
    // Set ahead of StartJob, the call in which the job writer is given its options. The five other
    // words must stay 0.
    m.module->SetEngineOption(16);
    m.module->StartJob();
    EXPECT_EQ(m.log->options.words, (std::array<std::uint32_t, 6>{16, 0, 0, 0, 0, 0}));
}

TEST_F(RenderModuleContract, ReleaseDeletesTheObject) {
    RecordedModule m;
    m.Connect();
    // The smart pointer has to give up the object first, because Release deletes it and a second
    // delete would follow when the fixture object goes away.
    EXPECT_EQ(m.module.release()->Release(), 0);
}

// The host reaches the render interface by the layout convention.
TEST_F(RenderModuleContract, FactoryObjectLayout) {
    CRenderModuleBase* base = CreateRenderModule(OrvelProfile());
    ASSERT_NE(base, nullptr);
    auto* module = static_cast<CRenderModule*>(base);
    // The interface may lie at another address than the base, so the expected pointer comes from a
    // cast through the full class, which lets the language work out the offset.
    EXPECT_EQ(RenderApiOf(base), static_cast<CRenderApi*>(module));
    // A call through the interface shows that the pointer reaches working functions and does not
    // merely compare equal.
    EXPECT_EQ(RenderApiOf(base)->ReservedSlot7(0), win::E_FAIL);
    // Has to be the last use, as Release deletes the object and leaves base and module dangling.
    EXPECT_EQ(RenderApiOf(base)->Release(), 0);
}
