// The manifest that asks for common controls 6, and the version block.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "ZeltuiModule.h"
#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

using namespace zeltui_test;

namespace {

// The manifest sits under id 2, the id Windows uses for the manifest of a DLL. Resource throws
// when it is absent, which fails the test before any text is compared.
std::string ManifestText() {
    const PeResource& r = Resource(kRtManifest, 2);
    return {r.data.begin(), r.data.end()};
}

// The attributes of the first element of a kind whose attributes match.
bool HasElement(const std::string& xml, const std::string& element, std::initializer_list<std::string> attributes) {
    // The \b keeps a longer element name from matching, and [^>]* captures everything up to the
    // first '>', line breaks included.
    const std::regex tag("<" + element + "\\b([^>]*)>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1];
        bool all = true;
        // Plain substring search, so attribute order is free, but all of them must occur in one
        // and the same element.
        for (const std::string& a : attributes) all = all && body.find(a) != std::string::npos;
        if (all) return true;
    }
    return false;
}

TEST(Manifest, NamesThePlaceholderAssemblyAndAsksForCommonControls6OnAmd64) {
    const std::string xml = ManifestText();
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\""));
    EXPECT_TRUE(HasElement(xml, "assemblyIdentity",
                           {"version=\"5.1.0.0\"", "processorArchitecture=\"amd64\"",
                            "name=\"YourCompanyName.YourDivision.YourApp\"", "type=\"win32\""}));
    EXPECT_NE(xml.find("<description>Your app description here</description>"), std::string::npos);
    const std::size_t dependency = xml.find("<dependency>");
    ASSERT_NE(dependency, std::string::npos);
    // Searching only from <dependency> on keeps an identity placed before it from satisfying this
    // check.
    EXPECT_TRUE(HasElement(xml.substr(dependency), "assemblyIdentity",
                           {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                            "processorArchitecture=\"amd64\"", "publicKeyToken=\"6595b64144ccf1df\""}));
}

// VS_VERSIONINFO: the fixed information after the key, then one string table
// for US English in Unicode.
TEST(Version, CarriesTheDriverFileVersionInUsEnglish) {
    const PeResource& r = Resource(kRtVersion, 1);
    const DbView view(r.data);
    // The block begins with its own length, which must cover the whole resource.
    ASSERT_EQ(view.U16(0), r.data.size());
    std::u16string key;
    // The key follows three 16-bit fields, hence byte 6. Its 15 characters and terminator take 32
    // bytes, ending at 38, and padding to a multiple of four puts the fixed information at 40.
    for (std::size_t at = 6; view.U16(at) != 0 && at < 40; at += 2) key.push_back(static_cast<char16_t>(view.U16(at)));
    EXPECT_EQ(key, u"VS_VERSION_INFO");
    constexpr std::size_t kFixed = 40;
    ASSERT_EQ(view.U32(kFixed), 0xFEEF04BDu);
    EXPECT_EQ(view.U32(kFixed + 8), 0x00010000u) << "file version 1.0";
    EXPECT_EQ(view.U32(kFixed + 12), 0x00000000u) << "file version .0.0";

    std::u16string rest;
    // The fixed information is 52 bytes long, so this starts at 92. Nested block headers are read
    // as characters too, which is why the checks below search instead of comparing.
    for (std::size_t at = kFixed + 52; at + 1 < r.data.size(); at += 2) rest.push_back(static_cast<char16_t>(view.U16(at)));
    EXPECT_NE(rest.find(u"StringFileInfo"), std::u16string::npos);
    EXPECT_NE(rest.find(u"040904b0"), std::u16string::npos) << "US English, Unicode";
    EXPECT_NE(rest.find(u"1.0.0.0"), std::u16string::npos);
}

}  // namespace
