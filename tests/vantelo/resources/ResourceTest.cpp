/*
 * Checks how resources are named, sorted into kinds and stored as portable paths. A stored path
 * starts with "/" for the kind's working directory, "@/Polvane/" for the factory library or
 * "@/Bundle/<id>/" for a bundle; relativeToAbsolute turns it into a file and absoluteToRelative
 * turns it back. The fixture supplies the folders and the resolver behind these prefixes. The last
 * tests cover BundleScope, which changes how user files are stored for the current thread while it
 * is alive.
 */
#include "ResourceFixture.h"

#include <atomic>
#include <thread>

using namespace vantelo;
using vantelo::testing::ResourceFixture;

namespace
{
//==============================================================================
// Names

TEST(ResourceNames, EveryKindReadsBackFromItsNameExceptTheNamelessOne)
{
    for (auto type : Resource::Types)
    {
        auto const name = Resource::toString(type);
        // ProgramGeneric is written as an empty text, which reads back as Unknown, so this kind
        // cannot be restored from its name.
        EXPECT_EQ(Resource::fromString(name), type == Resource::ProgramGeneric ? Resource::Unknown : type) << type;
    }
    EXPECT_EQ(Resource::toString(Resource::ProgramGeneric), "");
    EXPECT_EQ(Resource::toString(17), "");
    EXPECT_EQ(Resource::toString(-1), "");
}

TEST(ResourceNames, NamesAndAliasesMapToKinds)
{
    struct Case
    {
        char const* name;
        Resource::Type type;
    };
    // Several names may lead to one kind: "program lh2" gives ProgramRH3 just as "program rh3"
    // does, and "recording" gives Audio. The match is exact, so a capital letter or a trailing
    // blank gives Unknown.
    for (auto const& c :
         { Case { "style", Resource::Style }, Case { "program lh1", Resource::ProgramLH1 },
           Case { "program rh3", Resource::ProgramRH3 }, Case { "program lh2", Resource::ProgramRH3 },
           Case { "audio loop", Resource::AudioLoop }, Case { "recording", Resource::Audio },
           Case { "chords progression", Resource::Pattern }, Case { "bundle", Resource::Bundle },
           Case { "", Resource::Unknown }, Case { "Style", Resource::Unknown }, Case { "AUDIO", Resource::Unknown },
           Case { "program", Resource::Program }, Case { "style ", Resource::Unknown } })
        EXPECT_EQ(Resource::fromString(c.name), c.type) << '"' << c.name << '"';
}

TEST(ResourceExtensions, ListsAreAppendedInTheKindsOrder)
{
    struct Case
    {
        Resource::Type type;
        juce::StringArray expected;
    };
    juce::StringArray const json { ".json", ".pjson" };
    juce::StringArray const audio { ".wav", ".ogg", ".flac", ".aiff" };
    std::vector<Case> const cases = {
        { Resource::Style, { ".mid", ".pmid", ".sty", ".prs" } },
        { Resource::Preset, json },
        { Resource::Program, json },
        { Resource::ProgramRH2, json },
        { Resource::ProgramGM, {} },
        { Resource::ProgramGeneric, {} },
        { Resource::Song, { ".yaml", ".pyaml", ".yml" } },
        { Resource::Audio, audio },
        { Resource::AudioLoop, audio },
        { Resource::Pattern, json },
        { Resource::Bank, json },
        { Resource::Lyrics, { ".*" } },
        { Resource::Pad, { ".mid", ".pmid", ".wav", ".ogg", ".flac", ".aiff" } },
        { Resource::Bundle, {} },
        { Resource::Unknown, {} },
    };
    for (auto const& c : cases)
    {
        // The entry already in the list shows that the call appends and does not clear. The arrays
        // are compared element by element, so the order of the extensions counts too.
        juce::StringArray found { "kept" };
        Resource::supportedFileExtensions(c.type, found);
        juce::StringArray expected { "kept" };
        expected.addArray(c.expected);
        EXPECT_EQ(found, expected) << c.type;
    }
}

//==============================================================================
// Working directories

TEST_F(ResourceFixture, WorkingDirectoriesComeFromTheirOptions)
{
    auto const user = getAppUserDirectory();
    struct Case
    {
        Resource::Type type;
        juce::File expected;
    };
    // Kinds may share or nest folders: ProgramRH1 uses the plain programs folder, while the GM and
    // generic maps lie below it. Unknown has no folder and gives an empty File.
    for (auto const& c :
         { Case { Resource::Style, user.getChildFile("styles") },
           Case { Resource::Preset, user.getChildFile("presets") },
           Case { Resource::ProgramRH1, user.getChildFile("programs") },
           Case { Resource::ProgramGM, user.getChildFile("programs/GM Maps") },
           Case { Resource::ProgramGeneric, user.getChildFile("programs/Generic Maps") },
           Case { Resource::Song, user.getChildFile("songs") }, Case { Resource::Audio, user.getChildFile("audio") },
           Case { Resource::AudioLoop, user.getChildFile("audio_loops") },
           Case { Resource::Pattern, user.getChildFile("patterns") },
           Case { Resource::Bank, user.getChildFile("banks") }, Case { Resource::Lyrics, user.getChildFile("lyrics") },
           Case { Resource::Pad, user.getChildFile("pads") }, Case { Resource::Bundle, user.getChildFile("bundles") },
           Case { Resource::Unknown, {} } })
        EXPECT_EQ(Resource::workingDirectory(c.type), c.expected) << c.type;

    // An empty or relative option gives no directory at all, and stored paths of that kind then
    // resolve to an empty File instead of to some other base folder.
    manager().setValue(Settings::Id::styles_directory, "");
    EXPECT_EQ(Resource::workingDirectory(Resource::Style), juce::File());
    manager().setValue(Settings::Id::styles_directory, "relative/styles");
    EXPECT_EQ(Resource::workingDirectory(Resource::Style), juce::File());
    EXPECT_EQ(Resource::relativeToAbsolute(Resource::Style, "/x.sty"), juce::File());
}

TEST_F(ResourceFixture, TypeOfAFileIsTheKindOfTheNearestWorkingDirectory)
{
    auto const user = getAppUserDirectory();
    // Puts the loops folder inside the audio folder, so that a loop lies below two working
    // directories and the nearer one has to win.
    manager().setValue(Settings::Id::audio_loops_directory, user.getChildFile("audio/loops").getFullPathName());
    struct Case
    {
        juce::String path; // below the user folder
        Resource::Type expected;
    };
    // Case is ignored, so "STYLES/Pop.sty" is a style. The working directory itself has no kind,
    // since only what lies below it counts. A file directly in programs is a plain Program,
    // although other kinds share that folder.
    for (auto const& c :
         { Case { "styles/Pop.sty", Resource::Style }, Case { "styles/Latin/Samba.sty", Resource::Style },
           Case { "STYLES/Pop.sty", Resource::Style }, Case { "programs/Piano.json", Resource::Program },
           Case { "programs/GM Maps/(0) Piano/(0) Grand.json", Resource::ProgramGM },
           Case { "programs/Generic Maps/x.json", Resource::ProgramGeneric },
           Case { "audio/take.wav", Resource::Audio }, Case { "audio/loops/beat_T120.wav", Resource::AudioLoop },
           Case { "bundles/Extra", Resource::Bundle }, Case { "styles", Resource::Unknown },
           Case { "notes.txt", Resource::Unknown } })
        EXPECT_EQ(Resource::type(user.getChildFile(c.path)), c.expected) << c.path;
    EXPECT_EQ(Resource::type(juce::File("/")), Resource::Unknown);
    EXPECT_EQ(Resource::type(juce::File()), Resource::Unknown);
}

TEST_F(ResourceFixture, FactoryFilesLieInAFactoryFolderOfTheWorkingDirectory)
{
    EXPECT_TRUE(Resource::isFactory(Resource::Style, styles().getChildFile("Factory/Pop.sty")));
    // The folder may sit at any depth and in any case, but it must be a folder: the file
    // Factory.sty two lines below does not count.
    EXPECT_TRUE(Resource::isFactory(Resource::Style, styles().getChildFile("Latin/FACTORY/Samba.sty")));
    EXPECT_FALSE(Resource::isFactory(Resource::Style, styles().getChildFile("Latin/Factory.sty")));
    EXPECT_FALSE(Resource::isFactory(Resource::Style, styles().getChildFile("Latin/Samba.sty")));
    // The file must also lie below the working directory of the kind asked for, and this one is in
    // the styles folder.
    EXPECT_FALSE(Resource::isFactory(Resource::Preset, styles().getChildFile("Factory/Pop.sty")));
}

//==============================================================================
// Stored paths

struct PathCase
{
    char const* name;
    Resource::Type type;
    juce::String stored;
    // A function and not a File, because the table is built before any fixture, and so any
    // temporary home, exists.
    std::function<juce::File(ResourceFixture const&)> file; // what the stored form names
    juce::String storedBack; // absoluteToRelative of that file

    // Makes GoogleTest print the case's name in messages instead of the raw bytes of the struct.
    friend void PrintTo(PathCase const& c, std::ostream* os) { *os << c.name; }
};

class PathRoundTrip : public ResourceFixture, public ::testing::WithParamInterface<PathCase>
{};

// Stored and storedBack differ where several spellings name one file: an empty text comes back as
// "/", backslashes become slashes and dot steps are folded away. An empty storedBack means that
// the file has no stored form for that kind, as with a style in the Polvane folder, which can be
// resolved but not written back.
std::vector<PathCase> const kPaths = {
    { "Empty", Resource::Style, "", [](auto& f) { return f.styles(); }, "/" },
    { "Root", Resource::Style, "/", [](auto& f) { return f.styles(); }, "/" },
    { "Folder", Resource::Style, "/Rock/", [](auto& f) { return f.styles().getChildFile("Rock"); }, "/Rock/" },
    { "File", Resource::Style, "/Rock/Beat.sty", [](auto& f) { return f.styles().getChildFile("Rock/Beat.sty"); },
      "/Rock/Beat.sty" },
    { "Backslashes", Resource::Style, "\\Rock\\Beat.sty",
      [](auto& f) { return f.styles().getChildFile("Rock/Beat.sty"); }, "/Rock/Beat.sty" },
    { "DotSteps", Resource::Style, "/Rock/./../Rock/Beat.sty",
      [](auto& f) { return f.styles().getChildFile("Rock/Beat.sty"); }, "/Rock/Beat.sty" },
    { "PolvaneProgram", Resource::Program, "@/Polvane/Programs/Polvane Audio/Piano.pjson",
      [](auto& f) { return f.polvane().getChildFile("Programs/Polvane Audio/Piano.pjson"); },
      "@/Polvane/Programs/Polvane Audio/Piano.pjson" },
    { "PolvaneRightHandProgram", Resource::ProgramRH2, "@/Polvane/Programs/Organ.pjson",
      [](auto& f) { return f.polvane().getChildFile("Programs/Organ.pjson"); }, "@/Polvane/Programs/Organ.pjson" },
    { "PolvaneIsForProgramsOnly", Resource::Style, "@/Polvane/Pop.sty",
      [](auto& f) { return f.polvane().getChildFile("Pop.sty"); }, "" },
    { "BundleStyle", Resource::Style, "@/Bundle/P1/Latin/Samba.sty",
      [](auto& f) { return f.bundleRoot().getChildFile("styles/Latin/Samba.sty"); }, "@/Bundle/P1/Latin/Samba.sty" },
    { "BundleProgram", Resource::Program, "@/Bundle/P1/Piano.json",
      [](auto& f) { return f.bundleRoot().getChildFile("programs/Piano.json"); }, "@/Bundle/P1/Piano.json" },
    { "BundleBackslashes", Resource::Pad, "@\\Bundle\\P1\\Hit.wav",
      [](auto& f) { return f.bundleRoot().getChildFile("pads/Hit.wav"); }, "@/Bundle/P1/Hit.wav" },
    { "UnknownBundle", Resource::Style, "@/Bundle/P2/Latin/Samba.sty", [](auto&) { return juce::File(); }, "" },
};

TEST_P(PathRoundTrip, StoredFormAndFileConvertBothWays)
{
    auto const& c = GetParam();
    auto const file = c.file(*this);
    file.getParentDirectory().createDirectory();
    // A juce::File holds no trailing slash, so the folder has to exist on disk for the conversion
    // to recognise it and end its stored form with "/".
    if (c.stored.endsWith("/"))
        file.createDirectory();
    EXPECT_EQ(Resource::relativeToAbsolute(c.type, c.stored), file);
    EXPECT_EQ(Resource::absoluteToRelative(c.type, file), c.storedBack);
    // An empty form is skipped because it would resolve to the kind's working directory, as the
    // first case shows, and not to this file.
    if (c.storedBack.isNotEmpty())
    {
        EXPECT_EQ(Resource::relativeToAbsolute(c.type, c.storedBack), file);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so the name of each case must keep to that.
INSTANTIATE_TEST_SUITE_P(Resource, PathRoundTrip, ::testing::ValuesIn(kPaths),
                         [](auto const& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ResourceFixture, FileOutsideEveryKnownFolderHasNoStoredForm)
{
    auto const outside = m_home.folder().getChildFile("Downloads/Beat.sty");
    EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, outside), "");
    EXPECT_FALSE(Resource::isContained(Resource::Style, outside));
    // A preset's folder is not the styles folder.
    EXPECT_EQ(Resource::absoluteToRelative(Resource::Preset, styles().getChildFile("Beat.sty")), "");
    // A folder next to the working directory that merely shares its name's start.
    EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, styles().getSiblingFile("styles2/x.sty")), "");
}

TEST_F(ResourceFixture, ClimbingOutWithDotDotResolvesOutsideAndIsNotContained)
{
    // The styles folder is Documents/vantelo/styles, so two steps up reach Documents. The
    // conversion follows the steps without holding them back; whether the result is still inside
    // is a separate question that the caller has to put to isContained.
    auto const escaped = Resource::relativeToAbsolute(Resource::Style, "/../../x");
    EXPECT_EQ(escaped, m_home.folder().getChildFile("Documents/x"));
    EXPECT_FALSE(Resource::isContained(Resource::Style, escaped));
    // Steps beyond the root of the file system are dropped, so a surplus of ".." still gives an
    // absolute path.
    EXPECT_EQ(Resource::relativeToAbsolute(Resource::Style, "/../../../../../../../../../../etc/passwd"),
              juce::File("/etc/passwd"));
    EXPECT_FALSE(Resource::isContained(Resource::Style, juce::File("/etc/passwd")));

    struct Case
    {
        Resource::Type type;
        juce::String stored;
        bool contained;
    };
    // What counts is the resolved file, not the spelling: "/Rock/../Pop.sty" stays inside, and "/"
    // is the folder itself, which counts as contained. "Polvane Audio2" only begins like the
    // library's folder and lies next to it. From bundles/P1/styles, two steps up lead to
    // bundles/x, outside the bundle.
    for (auto const& c :
         { Case { Resource::Style, "/", true }, Case { Resource::Style, "/Rock/../Pop.sty", true },
           Case { Resource::Style, "/..", false }, Case { Resource::Program, "@/Polvane/Programs/Piano.pjson", true },
           Case { Resource::Program, "@/Polvane/../Polvane Audio2/x", false },
           Case { Resource::Style, "@/Bundle/P1/Latin/Samba.sty", true },
           Case { Resource::Style, "@/Bundle/P1/../../x", false } })
        EXPECT_EQ(Resource::isContained(c.type, Resource::relativeToAbsolute(c.type, c.stored)), c.contained)
            << c.stored;
}

TEST_F(ResourceFixture, BundleScopeRewritesUserFilesButNotFactoryFiles)
{
    auto const user = styles().getChildFile("Latin/Samba.sty");
    auto const factory = styles().getChildFile("Factory/Pop.sty");
    auto const polvane = m_resources.getChildFile("Polvane Audio/Programs/Piano.pjson");
    {
        // P9 is not registered with the resolver, so the scope's id is written into the path
        // without being looked up.
        Resource::BundleScope scope("P9");
        EXPECT_EQ(Resource::bundleScope(), "P9");
        EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, user), "@/Bundle/P9/Latin/Samba.sty");
        // Factory files and library files keep their usual form inside a scope; only the user's
        // own files are stored as part of the bundle.
        EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, factory), "/Factory/Pop.sty");
        EXPECT_EQ(Resource::absoluteToRelative(Resource::Program, polvane), "@/Polvane/Programs/Piano.pjson");
        {
            // Scopes nest: the inner id applies until its block ends, then the outer one is back.
            Resource::BundleScope inner("P10");
            EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, user), "@/Bundle/P10/Latin/Samba.sty");
        }
        EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, user), "@/Bundle/P9/Latin/Samba.sty");
    }
    EXPECT_EQ(Resource::bundleScope(), "");
    EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, user), "/Latin/Samba.sty");
}

TEST_F(ResourceFixture, WithoutAResolverBundlePathsResolveToNothing)
{
    Resource::setBundleResolver(nullptr);
    EXPECT_EQ(Resource::relativeToAbsolute(Resource::Style, "@/Bundle/P1/Latin/Samba.sty"), juce::File());
    // The bundle lies outside the styles folder, so without a resolver there is no prefix left
    // that could describe the file.
    EXPECT_EQ(Resource::absoluteToRelative(Resource::Style, bundleRoot().getChildFile("styles/Latin/Samba.sty")), "");
}

TEST_F(ResourceFixture, BundleScopeIsPerThread)
{
    auto const user = styles().getChildFile("Latin/Samba.sty");
    // The two flags make the threads overlap: conversions on the second thread start only once the
    // scope is open, and the scope stays open until they are finished. Without them the scope
    // could open too late or close too early, and the test would prove nothing.
    std::atomic<bool> scoped { false }, done { false };
    std::atomic<int> seenBundle { 0 }, conversions { 0 }, scopedMisses { 0 };

    std::thread exporter([&] {
        Resource::BundleScope scope("P1");
        // Set after the scope is constructed, so the other thread cannot start counting before
        // there is a scope that could leak.
        scoped = true;
        // Keeps converting while the other thread works, which checks that the scope also holds on
        // its own thread.
        while (!done)
            if (!Resource::absoluteToRelative(Resource::Style, user).startsWith("@/Bundle/P1/"))
                ++scopedMisses;
    });
    std::thread remote([&] {
        while (!scoped)
            std::this_thread::yield();
        // None of the 2000 results may carry a bundle prefix, since this thread never opened a
        // scope.
        for (int i = 0; i < 2000; ++i, ++conversions)
            if (Resource::absoluteToRelative(Resource::Style, user).startsWith("@/Bundle"))
                ++seenBundle;
        done = true;
    });
    remote.join();
    exporter.join();
    // The counters are read after both joins, when no thread can change them any more. The first
    // check confirms that the loop really ran to its end.
    EXPECT_EQ(conversions.load(), 2000);
    EXPECT_EQ(seenBundle.load(), 0);
    EXPECT_EQ(scopedMisses.load(), 0);
}
} // namespace
