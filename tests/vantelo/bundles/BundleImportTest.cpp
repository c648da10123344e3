#include "vantelo/bundles/BundleImport.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "kormi/ui/MsgBox.h"
#include "ombrix/ipc/ipc.h"
#include "support/MessageLoop.h"
#include "support/ui/RecordingServices.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/ZipBytes.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace vantelo;

namespace
{
namespace bundle_import_test
{
/** A sampler that names its maps and samples folders (kind 2 and 1) and nothing else. */
class FolderSampler : public ombrix::ipc::client
{
public:
    void get_working_directory(char* buffer, int size) override { ombrix::ipc::copyText("", buffer, size); }
    void get_directory_of(int code, char* buffer, int size) override
    {
        if (m_unterminated)
        {
            std::memset(buffer, '/', (size_t) size); // fills the buffer, no end
            return;
        }
        auto const it = m_folders.find(code);
        ombrix::ipc::copyText(it != m_folders.end() ? it->second.toRawUTF8() : "", buffer, size);
    }
    void set_instrument(char const*) override {}
    bool import_native(char const*, char const*, double*) override { return true; }
    void oinst_file(char* buffer, int size) const override { ombrix::ipc::copyText("", buffer, size); }
    bool bundle_begin(char const*, int) override { return false; }
    bool bundle_next_file(char*, int, int&) override { return false; }
    void* bundle_create_stream(int, char const*, long long&, char const*) override { return nullptr; }
    void bundle_end() override {}
    long long bundle_stream_get_total_length(void*) override { return 0; }
    long long bundle_stream_get_position(void*) override { return 0; }
    bool bundle_stream_set_position(void*, long long) override { return false; }
    bool budle_stream_is_exhausted(void*) override { return true; }
    int budle_stream_read(void*, void*, int) override { return 0; }
    void budle_stream_delete(void*) override {}

    std::map<int, juce::String> m_folders;
    bool m_unterminated = false;
};

using Entries = std::vector<std::pair<juce::String, juce::String>>;

/** A zip of text entries; a name starting with "@link:" adds a symbolic-link entry named after the rest. */
juce::File makeZip(juce::File const& file, Entries const& entries)
{
    file.getParentDirectory().createDirectory();
    juce::ZipFile::Builder b;
    auto const links = file.getSiblingFile(file.getFileName() + ".links");
    for (auto const& [name, text] : entries)
    {
        if (name.startsWith("@link:"))
        {
            links.createDirectory();
            auto const link =
                links.getChildFile("l" + juce::String(links.getNumberOfChildFiles(juce::File::findFiles)));
            juce::File("/etc").createSymbolicLink(link, true);
            b.addFile(link, 0, name.fromFirstOccurrenceOf("@link:", false, false));
            continue;
        }
        b.addEntry(new juce::MemoryInputStream(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), true), 9,
                   name, juce::Time(2020, 0, 1, 0, 0));
    }
    file.deleteFile();
    juce::FileOutputStream out(file);
    b.writeToStream(out, nullptr);
    return file;
}

/** Every file and folder below root (links not followed) with its bytes, except what skip says. */
std::map<juce::String, juce::String> tree(juce::File const& root, std::function<bool(juce::File const&)> const& skip)
{
    std::map<juce::String, juce::String> result;
    for (auto const& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFilesAndDirectories,
                                                           juce::File::FollowSymlinks::no))
    {
        auto const f = entry.getFile();
        if (skip(f))
            continue;
        result[f.getRelativePathFrom(root)] = f.isSymbolicLink() ? "link"
                                              : f.isDirectory()  ? "dir"
                                                                 : f.loadFileAsString();
    }
    return result;
}

/*  A temporary home with a bundles folder, sampler folders reported by a fake sampler,
    and the default SoundFont folder of the application's user folder.
*/
class BundleImportTest : public ::testing::Test
{
protected:
    BundleImportTest()
    {
        m_sampler.m_folders[2] = m_maps.getFullPathName();
        m_sampler.m_folders[1] = m_samples.getFullPathName();
        m_bundles.createDirectory();
        m_maps.createDirectory();
        m_samples.createDirectory();
    }

    std::unique_ptr<BundleImport> importer(juce::File const& file, juce::String const& name = "Strings")
    {
        auto i = std::make_unique<BundleImport>();
        i->m_file = file;
        i->m_name = name;
        i->m_pSamplerClient = &m_sampler;
        return i;
    }

    juce::File bundleFile(juce::String const& name, Entries const& entries)
    {
        return makeZip(m_home.folder().getChildFile("in").getChildFile(name), entries);
    }

    /** Outside what an import may write (and the bundle files the test made). */
    std::map<juce::String, juce::String> outside()
    {
        auto const in = m_home.folder().getChildFile("in");
        return tree(m_home.folder(), [in](juce::File const& f) { return f == in || f.isAChildOf(in); });
    }

    testing_support::TempHome m_home;
    juce::File m_bundles = m_home.folder().getChildFile("bundles");
    juce::File m_maps = m_home.folder().getChildFile("sampler/maps");
    juce::File m_samples = m_home.folder().getChildFile("sampler/samples");
    juce::File m_fonts = getAppUserDirectory().getChildFile("soundfonts");
    Settings::AutoReinstate m_bundlesDirectory { Settings::Id::bundles_directory, m_bundles.getFullPathName() };
    FolderSampler m_sampler;
};

TEST_F(BundleImportTest, EntriesGoToTheirFoldersAndTheInfoGetsTheName)
{
    m_fonts.createDirectory();
    m_fonts.getChildFile("Piano.sf2").replaceWithText("the piano I had");
    // Padded, so that the rewrite is shorter than what it replaces.
    juce::String const info = "{\"id\": \"B1\", \"name\": \"Strings\"" + juce::String::repeatedString(" ", 400) + "}";
    auto const file = bundleFile("Strings Pack.vbnl", {
                                                          { "styles/Latin/Samba.sty", "samba" },
                                                          { "__SAMPLER__/__MAPS__/Strings/a.osamp", "map" },
                                                          { "__SAMPLER__/__SAMPLES__/a.ospl", "sample" },
                                                          { "__SAMPLER__/readme.txt", "readme" },
                                                          { "soundfonts/Piano.sf2", "a new piano" },
                                                          { "soundfonts/Organ.sf2", "organ" },
                                                          { "soundfontsX/a", "x" },
                                                          { "info.json", info },
                                                      });
    Bundles registry;
    auto i = importer(file, "Strings 2");
    i->run(nullptr);
    ASSERT_EQ(i->m_error, "");
    EXPECT_TRUE(i->m_soundFontsInstalled);

    auto const folder = m_bundles.getChildFile("Strings Pack");
    EXPECT_EQ(folder.getChildFile("styles/Latin/Samba.sty").loadFileAsString(), "samba");
    EXPECT_EQ(folder.getChildFile("soundfontsX/a").loadFileAsString(), "x");
    EXPECT_EQ(m_maps.getChildFile("Strings/a.osamp").loadFileAsString(), "map");
    EXPECT_EQ(m_samples.getChildFile("a.ospl").loadFileAsString(), "sample");
    EXPECT_EQ(m_fonts.getChildFile("Piano.sf2").loadFileAsString(), "the piano I had");
    EXPECT_EQ(m_fonts.getChildFile("Organ.sf2").loadFileAsString(), "organ");
    for (auto const& f : { folder.getChildFile("__SAMPLER__"), m_maps.getChildFile("readme.txt"),
                           m_samples.getChildFile("readme.txt"), folder.getChildFile("soundfonts") })
        EXPECT_FALSE(f.exists()) << f.getFullPathName();

    auto const written = folder.getChildFile("info.json").loadFileAsString();
    juce::var json;
    ASSERT_TRUE(kormi::parseJSON(written, json).wasOk()) << written;
    EXPECT_EQ(json["distinctive_name"].toString(), "Strings 2");
    EXPECT_EQ(json["id"].toString(), "B1");
    EXPECT_EQ(written, juce::JSON::toString(json)) << "no tail of the longer text";
    ASSERT_EQ(registry.m_bundles.count("B1"), 1u);
    EXPECT_EQ(registry.m_bundles.at("B1")->m_distinctiveName, "Strings 2");
    // Nothing is left beside the installed folder.
    EXPECT_EQ(m_bundles.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(BundleImportTest, HostileEntriesFailTheImportAndTouchNothingOutside)
{
    m_fonts.createDirectory();
    for (auto const* hostile : { "__SAMPLER__/__MAPS__/../../evil", "__SAMPLER__/__SAMPLES__/../../../evil",
                                 "soundfonts/../../evil", "/abs", "styles/../../evil", "../evil", "@link:styles/link" })
    {
        SCOPED_TRACE(hostile);
        // A good entry first, so a failure must also undo what it wrote.
        auto const file = bundleFile("Evil.vbnl", { { "__SAMPLER__/__MAPS__/good.osamp", "map" },
                                                    { "soundfonts/Good.sf2", "font" },
                                                    { hostile, "evil" },
                                                    { "info.json", "{\"id\": \"E\", \"name\": \"Evil\"}" } });
        auto const before = outside();
        auto i = importer(file);
        i->run(nullptr);
        EXPECT_NE(i->m_error, "");
        EXPECT_EQ(outside(), before);
    }
}

TEST_F(BundleImportTest, EntryNamesThatAreNotUtf8FailTheImportAndTheNextImportWorks)
{
    m_fonts.createDirectory();
    auto const in = m_home.folder().getChildFile("in");
    in.createDirectory();
    for (auto const& bad : testing_support::malformedNameBytes())
    {
        for (auto const& name : { bad, "__SAMPLER__/__MAPS__/" + bad, "soundfonts/" + bad })
        {
            SCOPED_TRACE(juce::String(kormi::textFromBytes(name.data(), name.size())).toStdString());
            auto const file = in.getChildFile("Bad.vbnl");
            auto const bytes = testing_support::zipBytes(
                { { "styles/good.sty", "good" }, { name, "bad" }, { "info.json", R"({"id": "X", "name": "X"})" } });
            ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
            EXPECT_EQ(BundleImport::readName(file), "X");
            auto const before = outside();
            auto i = importer(file);
            i->run(nullptr);
            EXPECT_TRUE(i->m_error.contains("not UTF-8")) << i->m_error;
            EXPECT_TRUE(kormi::isWellFormed(i->m_error));
            EXPECT_EQ(outside(), before);
        }
    }
    // The same archive with a good name in its place installs.
    auto const file = in.getChildFile("Good.vbnl");
    auto const bytes = testing_support::zipBytes({ { "styles/good.sty", "good" },
                                                   { "styles/\xC3\xA9t\xC3\xA9.sty", "summer" },
                                                   { "info.json", R"({"id": "G", "name": "G"})" } });
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    auto i = importer(file);
    i->run(nullptr);
    EXPECT_EQ(i->m_error, "");
    EXPECT_EQ(m_bundles.getChildFile("Good/styles")
                  .getChildFile(juce::String::fromUTF8("\xC3\xA9t\xC3\xA9.sty"))
                  .loadFileAsString(),
              "summer");
}

TEST_F(BundleImportTest, ASamplerFolderThatIsNoFolderFailsTheImport)
{
    auto const file = bundleFile("S.vbnl", { { "styles/a.sty", "a" },
                                             { "__SAMPLER__/__SAMPLES__/a.ospl", "sample" },
                                             { "info.json", "{\"id\": \"S\", \"name\": \"S\"}" } });
    auto const plainFile = m_home.folder().getChildFile("plain.txt");
    plainFile.replaceWithText("a file, not a folder");
    struct Case
    {
        char const* what;
        juce::String folder;
        bool unterminated;
        char const* error;
    };
    Case const cases[] = {
        { "unterminated", {}, true, "Native sampler has no folder for its files" },
        { "relative", "sampler/samples", false, "Native sampler has no folder for its files" },
        { "empty", "", false, "Native sampler has no folder for its files" },
        { "a file", plainFile.getFullPathName(), false, "Native sampler has no folder for its files" },
    };
    for (auto const& k : cases)
    {
        SCOPED_TRACE(k.what);
        m_sampler.m_folders[1] = k.folder;
        m_sampler.m_unterminated = k.unterminated;
        auto const before = outside();
        auto i = importer(file);
        i->run(nullptr);
        EXPECT_EQ(i->m_error, k.error);
        EXPECT_EQ(outside(), before);
    }
    // No sampler at all: said so, nothing installed.
    auto i = importer(file);
    i->m_pSamplerClient = nullptr;
    i->run(nullptr);
    EXPECT_EQ(i->m_error, "Native sampler is not available");
    EXPECT_FALSE(m_bundles.getChildFile("S").exists());
}

TEST_F(BundleImportTest, ALaterFailureLeavesNothingInstalledAndNoRescan)
{
    Entries entries;
    for (int n = 0; n < 8; ++n)
        entries.push_back({ "styles/s" + juce::String(n) + ".sty", "style" });
    entries.insert(entries.begin() + 2, { "__SAMPLER__/__SAMPLES__/early.ospl", "sample" });
    entries.push_back({ "info.json", "{\"id\": \"F\", \"name\": \"Fails\"}" });
    entries.push_back({ "styles/s0.sty/below", "a file where a file is" }); // the tenth entry cannot be written
    ASSERT_EQ(entries.size(), 11u);
    std::swap(entries[9], entries[10]);
    auto const file = bundleFile("Fails.vbnl", entries);

    Bundles registry;
    auto const before = outside();
    auto i = importer(file);
    i->run(nullptr);
    EXPECT_TRUE(i->m_error.startsWith("Failed to unpack styles/s0.sty/below")) << i->m_error;
    EXPECT_EQ(outside(), before);
    EXPECT_FALSE(m_samples.getChildFile("early.ospl").exists());
    EXPECT_TRUE(registry.m_bundles.empty());
}

TEST_F(BundleImportTest, NamesFoldersAndArchivesThatCannotBeABundle)
{
    struct Case
    {
        char const* fileName;
        bool zip;
        char const* error;
    };
    Case const cases[] = {
        { ".vbnl", true, "Not a valid Vantelo bundle" },      { "..vbnl", true, "Not a valid Vantelo bundle" },
        { "...vbnl", true, "Not a valid Vantelo bundle" },    { "Empty.vbnl", false, "Not a valid Vantelo bundle" },
        { "Text.vbnl", false, "Not a valid Vantelo bundle" },
    };
    for (auto const& k : cases)
    {
        SCOPED_TRACE(k.fileName);
        auto const file = m_home.folder().getChildFile("in").getChildFile(k.fileName);
        file.getParentDirectory().createDirectory();
        if (k.zip)
            makeZip(file, { { "styles/a.sty", "a" }, { "info.json", "{\"id\": \"Q\", \"name\": \"Q\"}" } });
        else if (juce::String(k.fileName) == "Empty.vbnl")
            makeZip(file, {});
        else
            file.replaceWithText("not a zip");
        auto const before = outside();
        EXPECT_EQ(BundleImport::folderFor(file, m_bundles) == juce::File(), k.zip);
        auto i = importer(file);
        i->run(nullptr);
        EXPECT_EQ(i->m_error, k.error);
        EXPECT_EQ(outside(), before);
    }
    EXPECT_EQ(BundleImport::folderFor(juce::File("/x/Organ Pack.vbnl"), m_bundles),
              m_bundles.getChildFile("Organ Pack"));

    // The name: "distinctive_name", else "name", else nothing; only a root "info.json" counts.
    struct NameCase
    {
        Entries entries;
        char const* name;
    };
    NameCase const names[] = {
        { { { "info.json", R"({"name": "N", "distinctive_name": "D"})" } }, "D" },
        { { { "INFO.JSON", R"({"name": 7})" } }, "7" },
        { { { "extra/info.json", R"({"name": "N"})" } }, "" },
        { { { "info.json", "not json" } }, "" },
    };
    for (auto const& n : names)
        EXPECT_EQ(BundleImport::readName(bundleFile("n.vbnl", n.entries)), n.name);
}

/*  The command over a registry with Organ and Organ 2 installed: the questions asked,
    what each answer does, and the messages shown.
*/
TEST_F(BundleImportTest, QuestionsDecideWhatTheCommandReplaces)
{
    testing_support::withDesktopWindows([this] {
        auto install = [this](char const* folder, char const* id, char const* name) {
            auto const f = m_bundles.getChildFile(folder);
            f.createDirectory();
            f.getChildFile("info.json")
                .replaceWithText(juce::String("{\"id\": \"") + id + "\", \"name\": \"" + name + "\"}");
            f.getChildFile("old.txt").replaceWithText("old");
        };
        install("Other", "X1", "Organ");
        install("Other Two", "X2", "Organ 2");
        Bundles registry;
        registry.reset();
        // A browser that exists is rebuilt after a successful import only.
        m_home.folder().getChildFile("banks").createDirectory();
        Settings::AutoReinstate banksDirectory(Settings::Id::banks_directory,
                                               m_home.folder().getChildFile("banks").getFullPathName());
        ui::BankTreeComponent banks;
        banks.initialise();
        // The names the bank browser lists at its top level.
        auto bankNames = [&banks] {
            juce::StringArray names;
            if (auto* root = banks.m_pTreeView->getRootItem())
                for (int i = 0; i < root->getNumSubItems(); ++i)
                    if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(root->getSubItem(i)))
                        names.add(item->m_name);
            return names;
        };
        ASSERT_NE(banks.m_pTreeView->getRootItem(), nullptr);
        auto const organ = bundleFile("Organ.vbnl", { { "styles/a.sty", "a" },
                                                      { "banks/Gig.json", "{}" },
                                                      { "info.json", R"({"id": "NEW", "name": "organ"})" } });

        std::vector<juce::String> asked;
        int answer = 0;
        testing_support::RecordingServices services; // the import's blocking questions
        services.onAsk = [&](testing_support::RecordingServices::Told const& question) {
            asked.push_back(question.text.upToFirstOccurrenceOf("\n", false, false) + " ["
                            + question.box.caption1.value_or("") + "/" + question.box.caption2.value_or("") + "]");
            return answer;
        };
        services.m_pSamplerClient = &m_sampler;
        auto const qB =
            juce::String("A bundle with that name already exists in bundles directory. [Keep Both/Replace]");
        auto const qA = juce::String("This bundle already exists in bundles directory. [Yes/No]");

        // Closed: nothing changes.
        answer = 0;
        ui::CommandTarget::importBundleFile(organ, services);
        EXPECT_EQ(asked, std::vector<juce::String> { qB });
        EXPECT_FALSE(m_bundles.getChildFile("Organ").exists());
        EXPECT_FALSE(bankNames().contains("organ 2 3"));

        // Keep Both: the suffixes pile up on the name before.
        answer = 1;
        ui::CommandTarget::importBundleFile(organ, services);
        juce::var json;
        ASSERT_TRUE(kormi::parseJSON(m_bundles.getChildFile("Organ/info.json").loadFileAsString(), json).wasOk());
        EXPECT_EQ(json["distinctive_name"].toString(), "organ 2 3");
        EXPECT_TRUE(m_bundles.getChildFile("Other/old.txt").exists());
        EXPECT_TRUE(bankNames().contains("organ 2 3")) << bankNames().joinIntoString(", ");

        // Again: the folder exists, question A comes first; No keeps it, Yes replaces it.
        asked.clear();
        m_bundles.getChildFile("Organ/stale.txt").replaceWithText("stale");
        answer = 2;
        ui::CommandTarget::importBundleFile(organ, services);
        EXPECT_EQ(asked, std::vector<juce::String> { qA });
        EXPECT_TRUE(m_bundles.getChildFile("Organ/stale.txt").exists());
        answer = 1;
        ui::CommandTarget::importBundleFile(organ, services);
        EXPECT_FALSE(m_bundles.getChildFile("Organ/stale.txt").exists());
        EXPECT_TRUE(m_bundles.getChildFile("Organ/styles/a.sty").existsAsFile());

        // Replace: the bundle of that name goes, the new one keeps its name.
        asked.clear();
        auto const second = bundleFile(
            "Organ Pack.vbnl", { { "styles/b.sty", "b" }, { "info.json", R"({"id": "NEW2", "name": "Organ 2"})" } });
        answer = 2;
        ui::CommandTarget::importBundleFile(second, services);
        EXPECT_EQ(asked, std::vector<juce::String> { qB });
        EXPECT_FALSE(m_bundles.getChildFile("Other Two").exists());
        ASSERT_TRUE(kormi::parseJSON(m_bundles.getChildFile("Organ Pack/info.json").loadFileAsString(), json).wasOk());
        EXPECT_EQ(json["distinctive_name"].toString(), "Organ 2");

        // A file that is no bundle: the failure is shown, no folder made.
        auto const text = m_home.folder().getChildFile("in/Broken.vbnl");
        text.replaceWithText("not a zip");
        ui::CommandTarget::importBundleFile(text, services);
        auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_child->m_title.getText(), "Import Failed");
        EXPECT_EQ(box->m_child->m_text.getText(), "Not a valid Vantelo bundle");
        EXPECT_FALSE(m_bundles.getChildFile("Broken").exists());
        kormi::ui::MsgBox::closeAll();
    });
}
} // namespace bundle_import_test
} // namespace
