// A render module driven by the scripted host, with the platform stand-ins
// set to a quiet machine: no printers, no version, a fixed clock and GUID.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "frame/FakeHost.h"
#include "orvel/OrvelProfile.h"
#include "platform/guid.h"
#include "platform/local_time.h"
#include "platform/printers.h"
#include "platform/version_info.h"
#include "support/RecordingStream.h"
#include "zemvi_encap/CRenderModule.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/JobStartSettings.h"

class QuietPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        winspool::RemoveAllPrinters();
        win::ClearFileVersions();
        win::SetModuleFileName(u"/opt/host/render-host");
        win::SetFileVersion(u"/opt/host/render-host", std::nullopt);
        win::SetLocalClock([](std::tm* out) {
            *out = std::tm{};
            out->tm_year = 126;
            out->tm_mon = 11;
            out->tm_mday = 14;
            out->tm_hour = 9;
            out->tm_min = 5;
            out->tm_sec = 7;
            return true;
        });
        win::SetGuidSource([] { return win::GUID{0xCAFEF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}; });
        SetJobStartPrinterName(u"");
    }
    void TearDown() override {
        winspool::RemoveAllPrinters();
        win::ClearFileVersions();
        win::SetModuleFileName(u"");
        win::SetLocalClock({});
        win::SetGuidSource({});
        SetJobStartPrinterName(u"");
    }

    static void InstallFixedPrinter(const win::WString& port, std::optional<std::uint32_t> compression) {
        winspool::InstalledPrinter printer{kDefaultJobStartPrinter, port, {}};
        if (compression) printer.data[u"CompressionLevel"] = winspool::DwordValue(*compression);
        winspool::InstallPrinter(printer);
    }
};

// The module with a recording job writer in place of the real one.
struct RecordedModule {
    explicit RecordedModule(const ModuleProfile& profile = OrvelProfile(),
                            std::optional<RecordingJobWriter::Fault> fault = std::nullopt)
        : log(std::make_shared<RecordingJobWriter::Log>()),
          module(std::make_unique<CRenderModule>(profile, [log = log, fault] {
              return fault ? std::make_unique<RecordingJobWriter>(log, *fault)
                           : std::make_unique<RecordingJobWriter>(log);
          })) {}

    void Connect() {
        module->SetHost(&properties, &stream);
        module->Attach(&settings, &source);
    }
    void StartJobAndPage() {
        Connect();
        ASSERT_EQ(module->StartJob(), 0);
        ASSERT_EQ(module->StartPage(), 0);
    }

    FakeProperties properties = FakeProperties::Basic();
    FakeRasterSource source;
    JobSettings settings;
    RecordingStream stream;
    // A second host, for calls that replace (or must not replace) the first.
    FakeProperties otherProperties = FakeProperties::Basic();
    FakeRasterSource otherSource;
    JobSettings otherSettings;
    RecordingStream otherStream;
    std::shared_ptr<RecordingJobWriter::Log> log;
    std::unique_ptr<CRenderModule> module;
};

// The code of the CZeltException an operation throws, or -1 when it returns.
template <typename F>
long ThrownCode(F&& operation) {
    try {
        operation();
    } catch (const CZeltException& e) {
        return static_cast<long>(e.GetErrorCode());
    }
    return -1;
}
