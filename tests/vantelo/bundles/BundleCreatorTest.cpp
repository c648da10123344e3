/*
 * Drives the bundle creator against a temporary library on disk and checks the resulting archives,
 * messages and flags. The usual path is to fill m_selected, call prepare() to collect resources
 * and what they refer to, add further entries with addStream(), and write the archive with
 * finalizeBuilder(); build() runs the whole sequence, and fromExisting() followed by
 * addExistingEntries() repacks an archive instead. A fixture supplies the folders, settings,
 * content keys and one small file per kind. A fake sampler client stands in for the plug-in and
 * records what it was asked, so tests can compare calls as well as output. Archives are read back
 * by entry name, bytes and time, because order and timestamps are part of what is checked.
 */
#include "vantelo/bundles/BundleCreator.h"
#include "vantelo/bundles/BundleRuntimeStream.h"

#include "aloop/LoopFiles.h"
#include "aloop/Processor.h"
#include "kormi/JSON.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/Strings.h"
#include "support/ZipBytes.h"
#include "support/LogCapture.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/StyleBuilder.h"
#include "ombrix/ipc/ipc.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/DefaultInstanceFactory.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/resources/ContentKeys.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include "support/RecordingProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace vantelo;

namespace
{
using Creator = Bundle::Creator;

/*  The sampler's client as the creator sees it: each bundle_begin names an instrument
    (its component bytes) whose maps and samples are listed, or whose listing ends with
    a message (a missing file), or which is refused. Streams are opened over what the
    file named holds at that moment, followed by ":" and the key text.
*/
class FakeSamplerClient : public ombrix::ipc::client
{
public:
    // The scripted answer for one set of component bytes. The files are handed out in order, then
    // the message is delivered with the final false; an empty message means the list ended
    // normally.
    struct Instrument
    {
        std::vector<std::pair<int, std::string>> files; // kind, name
        std::string message; // left in the buffer when the list ends
        bool refused = false;
    };

    void get_working_directory(char* buffer, int size) override { ombrix::ipc::copyText("", buffer, size); }
    void get_directory_of(int, char* buffer, int size) override { ombrix::ipc::copyText("", buffer, size); }
    void set_instrument(char const*) override {}
    bool import_native(char const*, char const*, double*) override { return true; }
    void oinst_file(char* buffer, int size) const override { ombrix::ipc::copyText("", buffer, size); }

    // Records the component bytes before looking them up, so m_begun also counts instruments that
    // are refused or unknown. Both of those return false. Each call restarts the listing at its
    // first file.
    bool bundle_begin(char const* data, int size) override
    {
        m_begun.emplace_back(data, (size_t) size);
        auto const it = m_instruments.find(m_begun.back());
        m_current = it != m_instruments.end() ? &it->second : nullptr;
        m_next = 0;
        return m_current != nullptr && !m_current->refused;
    }
    // Hands out one file per call. The buffer is emptied first, so after a false it holds either
    // the message or an empty text, and the caller has to look at it to tell a normal end from a
    // failure. The kind is written only when a file is returned. The offered buffer size is kept
    // for the test that checks its minimum.
    bool bundle_next_file(char* buffer, int size, int& kind) override
    {
        m_capacities.push_back(size);
        ombrix::ipc::copyText("", buffer, size);
        if (m_current == nullptr)
            return false;
        if (m_next < m_current->files.size())
        {
            kind = m_current->files[m_next].first;
            ombrix::ipc::copyText(m_current->files[m_next++].second.c_str(), buffer, size);
            return true;
        }
        ombrix::ipc::copyText(m_current->message.c_str(), buffer, size);
        return false;
    }
    void bundle_end() override
    {
        ++m_ended;
        m_current = nullptr;
    }
    // Notes the request before it looks for the file, so a name without a stream still appears in
    // m_opened. Names in m_files win over files on disk, and a disk file is tried only for an
    // absolute path. On failure it returns null and leaves the time untouched.
    void* bundle_create_stream(int kind, char const* name, long long& time, char const* keyText) override
    {
        m_opened.push_back({ kind, name, keyText != nullptr ? keyText : "" });
        juce::String bytes;
        if (auto const it = m_files.find(name); it != m_files.end())
            bytes = it->second;
        else if (juce::File::isAbsolutePath(name) && juce::File(juce::String::fromUTF8(name)).existsAsFile())
            bytes = juce::File(juce::String::fromUTF8(name)).loadFileAsString();
        else
            return nullptr;
        time = m_time.toMilliseconds();
        // The suffix makes the key text visible in the archive: "hall" opened with "ann" reads
        // "hall:ann", while a null or empty key gives "map:" for "map".
        bytes << ":" << m_opened.back().key;
        // The block is a temporary, so the stream has to keep its own copy of the bytes; that is
        // what the true asks for.
        auto stream = std::make_unique<juce::MemoryInputStream>(
            juce::MemoryBlock(bytes.toRawUTF8(), bytes.getNumBytesAsUTF8()), true);
        // The raw address serves as the handle while m_streams keeps ownership. A stream lives
        // until budle_stream_delete erases it, so an empty map at the end of a test shows that
        // each one was released.
        auto* handle = stream.get();
        m_streams[handle] = std::move(stream);
        return handle;
    }
    long long bundle_stream_get_total_length(void* s) override
    {
        return stream(s) != nullptr ? stream(s)->getTotalLength() : 0;
    }
    long long bundle_stream_get_position(void* s) override
    {
        return stream(s) != nullptr ? stream(s)->getPosition() : 0;
    }
    bool bundle_stream_set_position(void* s, long long p) override
    {
        return stream(s) != nullptr && stream(s)->setPosition(p);
    }
    // An unknown or already deleted handle counts as exhausted, so a loop that reads until the end
    // stops instead of spinning on zero-byte reads.
    bool budle_stream_is_exhausted(void* s) override { return stream(s) == nullptr || stream(s)->isExhausted(); }
    int budle_stream_read(void* s, void* buffer, int count) override
    {
        return stream(s) != nullptr ? stream(s)->read(buffer, count) : 0;
    }
    void budle_stream_delete(void* s) override { m_streams.erase(s); }

    struct Opened
    {
        int kind;
        std::string name;
        std::string key;
    };
    std::map<std::string, Instrument> m_instruments; // by component bytes
    std::map<std::string, juce::String> m_files; // streamable by name, besides absolute paths
    // Months count from 0 in juce::Time, so this is 5 March 2024, 06:07:08 local time. Zip times
    // have a resolution of two seconds; the even second lets the value come back unchanged from an
    // archive.
    juce::Time m_time { 2024, 2, 5, 6, 7, 8, 0, true };
    std::vector<std::string> m_begun;
    std::vector<int> m_capacities;
    std::vector<Opened> m_opened;
    std::map<void*, std::unique_ptr<juce::MemoryInputStream>> m_streams;
    int m_ended = 0;

private:
    // Looks the handle up instead of casting it, so a stale or foreign pointer gives null and the
    // calls above fall back to 0, false or exhausted.
    juce::MemoryInputStream* stream(void* s)
    {
        auto const it = m_streams.find(s);
        return it != m_streams.end() ? it->second.get() : nullptr;
    }
    // Points into m_instruments, or is null when no listing is open. Map nodes keep their address
    // when others are added, but the entry must not be erased during a listing.
    Instrument const* m_current = nullptr;
    size_t m_next = 0;
};

/** Makes every stored plug-in a placeholder, as the plug-ins manager does while a bundle is prepared. */
class PlaceholderFactory : public DefaultInstanceFactory
{
public:
    // Takes effect for as long as the object lives: the constructor installs it and the destructor
    // takes it out again. A test keeps it as a local for the whole time styles are read.
    PlaceholderFactory() { InstanceFactory::install(this); }
    ~PlaceholderFactory() override { InstanceFactory::uninstall(this); }

protected:
    std::unique_ptr<juce::AudioPluginInstance> loadInstance(juce::String const&, int, int, juce::String const&) override
    {
        // Null means no real plug-in could be loaded, which leaves the reader with a placeholder
        // that holds the stored state.
        return nullptr;
    }
};

/** A placeholder of the sampler plug-in whose state carries component bytes. */
std::shared_ptr<VInstrument> samplerInstrument(std::string const& component)
{
    auto instrument =
        std::make_shared<Absent<VInstrument>>("VST3", PluginId(5, PluginsManager::samplerUniqueId), "Ombrix");
    // Wraps the component the way a VST3 state does: a root element with an IComponent child
    // holding JUCE's Base64 text. The creator has to unwrap this to get back the plain bytes, such
    // as "instrument A", that the fake client uses as its lookup key.
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(component.data(), component.size()).toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    instrument->setStateInformation(state.getData(), (int) state.getSize());
    return instrument;
}

/** A placeholder of the built-in loop player playing the files. */
std::shared_ptr<VInstrument> loopPlayer(std::vector<juce::File> const& files)
{
    // A real player builds the state, so the bytes have its own format. Only those bytes survive
    // in the placeholder; the player itself is gone when the function returns.
    aloop::Processor player;
    for (auto const& f : files)
        player.getModel().add(f);
    juce::MemoryBlock state;
    player.getStateInformation(state);
    auto instrument = std::make_shared<Absent<VInstrument>>("RUVI", PluginId(7, 7), "Audio Loops");
    instrument->setStateInformation(state.getData(), (int) state.getSize());
    return instrument;
}

/** Every file and folder below root, as paths relative to it, sorted. */
juce::StringArray filesBelow(juce::File const& root)
{
    juce::StringArray names;
    for (auto const& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getRelativePathFrom(root));
    // Directory iteration has no fixed order, so the list is sorted, with case taken into account,
    // to let two snapshots be compared with ==.
    names.sort(false);
    return names;
}

bool contains(juce::MemoryBlock const& block, juce::String const& text)
{
    // Searches raw bytes. The string is built with an explicit size, so a zero byte inside a
    // binary plug-in state does not cut the search short.
    auto const needle = text.toStdString();
    std::string const hay(static_cast<char const*>(block.getData()), block.getSize());
    return hay.find(needle) != std::string::npos;
}

/*  A temporary library: every resource folder of a kind the creator writes, a content-key
    table, and a style "Rock.mid" with a preset that names it, a bank holding the preset,
    a song playing the style and an audio loop.
*/
class BundleCreatorTest : public ::testing::Test
{
protected:
    BundleCreatorTest()
    {
        juce::String keys;
        for (int i = 0; i < 64; ++i)
            keys << "key text " << i << "\n";
        // The key table has to be on disk before reload() reads it, and its folder has to exist
        // before the text can be written.
        ContentKeys::file().getParentDirectory().createDirectory();
        ContentKeys::file().replaceWithText(keys);
        ContentKeys::reload();
        for (auto const& f : { m_songs, m_banks, m_loops, m_out, m_presets })
            f.createDirectory();

        m_builder.section("Main A", 100, 1);
        m_builder.note(m_builder.track("Bass"), 0, 100, 36);
        EXPECT_TRUE(m_builder.build()->write(m_style));
        // Paths in resource files are relative to the folder of their kind and start with a slash.
        // Preset to style and bank to preset form a chain, so preparing the bank reaches all
        // three.
        m_preset.replaceWithText(R"({"version": 2, "style": "/Rock.mid"})");
        m_bank.replaceWithText(R"({"memories": [{"index": 0, "type": "preset", "relative_path": "/Live.json"}]})");
        m_song.replaceWithText("song:\n  segments: [a]\na:\n  style: [/Rock, Main A]\n  chords: [C(4)]\n");
        m_loop.replaceWithText("loop bytes");
        m_soundFont.replaceWithText("sf2 bytes");
    }

    ~BundleCreatorTest() override { ContentKeys::reload(); }

    // Selects one resource of each of the five kinds. The order of the inserts has no influence on
    // the archive, whose entries follow the creator's own order of kinds.
    void selectAll(Creator& c)
    {
        c.m_selected[Resource::Style].insert(m_style);
        c.m_selected[Resource::Preset].insert(m_preset);
        c.m_selected[Resource::Bank].insert(m_bank);
        c.m_selected[Resource::Song].insert(m_song);
        c.m_selected[Resource::AudioLoop].insert(m_loop);
    }

    /** The wizard's own entries after preparation: the SoundFont, then "info.json". */
    static void addWizardEntries(Creator& c, juce::File const& soundFont)
    {
        // The font is appended first, so size() - 1 is its index when the entry name is worked
        // out. It also has to be in m_soundFonts for the text of "info.json" to list it among the
        // dependencies.
        c.m_soundFonts.push_back(soundFont);
        c.addStream(*c.m_builder, new Creator::RuntimeStream(&c, Resource::ProgramGM, soundFont, nullptr),
                    c.soundFontEntryName(c.m_soundFonts.size() - 1), Creator::newEntryTime());
        // Kind -1 with no file produces the bundle description itself instead of copying a
        // resource.
        c.addStream(*c.m_builder, new Creator::RuntimeStream(&c, -1, {}, nullptr), "info.json",
                    Creator::newEntryTime());
    }

    // Returns an empty block for a missing entry as well as for an empty one, so a comparison with
    // expected text fails on both.
    static juce::MemoryBlock entryBytes(juce::ZipFile& zip, juce::String const& name)
    {
        juce::MemoryBlock block;
        auto const index = zip.getIndexOfFileName(name);
        if (index < 0)
            return block;
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
        if (in != nullptr)
            in->readIntoMemoryBlock(block);
        return block;
    }

    // Recognises a protected entry by its first four bytes. The size is tested first so that a
    // shorter block is never compared past its end.
    static bool isProtected(juce::MemoryBlock const& block)
    {
        return block.getSize() >= 4 && std::memcmp(block.getData(), "QUAM", 4) == 0;
    }

    // Lists the names in archive order, unsorted, because several tests check that order.
    static juce::StringArray names(juce::ZipFile& zip)
    {
        juce::StringArray result;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            result.add(zip.getEntry(i)->filename);
        return result;
    }

    // Declared first because the members below are built from it, and members are initialised in
    // order of declaration. Moving it down would build the paths from an object that does not
    // exist yet.
    testing_support::PresetFolders m_folders;
    juce::File m_home = m_folders.m_home.folder();
    juce::File m_songs = m_home.getChildFile("songs");
    juce::File m_banks = m_home.getChildFile("banks");
    juce::File m_loops = m_home.getChildFile("loops");
    juce::File m_presets = m_home.getChildFile("presets");
    juce::File m_out = m_home.getChildFile("out");
    // These point the settings at the temporary folders for the length of one test; each puts the
    // former value back when the fixture is destroyed.
    Settings::AutoReinstate m_songsDirectory { Settings::Id::songs_directory, m_songs.getFullPathName() };
    Settings::AutoReinstate m_banksDirectory { Settings::Id::banks_directory, m_banks.getFullPathName() };
    Settings::AutoReinstate m_loopsDirectory { Settings::Id::audio_loops_directory, m_loops.getFullPathName() };
    testing_support::StyleBuilder m_builder;
    juce::File m_style = m_folders.m_styles.getChildFile("Rock.mid");
    juce::File m_preset = m_presets.getChildFile("Live.json");
    juce::File m_bank = m_banks.getChildFile("Gig.json");
    juce::File m_song = m_songs.getChildFile("Night.yaml");
    juce::File m_loop = m_loops.getChildFile("Groove.wav");
    // Lies outside the kind folders on purpose, which is why the dependency list names it by its
    // full path and not by a relative one.
    juce::File m_soundFont = m_home.getChildFile("fonts/Piano.sf2");
    testing_support::LogCapture m_log;
    // The value itself is not what matters: initialising the member creates the "fonts" folder
    // before the constructor body writes the SoundFont into it.
    bool m_fontFolder = m_soundFont.getParentDirectory().createDirectory();
};

// Follows one selection through prepare, the two added entries and the write, then opens the
// archive. Name "Pop" and id "P1" give the file "Pop.P1.vbnl"; five resources plus the SoundFont
// and "info.json" make seven entries.
TEST_F(BundleCreatorTest, RoundTripKeepsTheOrderAndRewritesPathsIntoTheBundle)
{
    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_outputFolder = m_out;
    selectAll(c);
    auto const prepared = c.prepare(nullptr);
    ASSERT_TRUE(prepared.wasOk()) << prepared.getErrorMessage();
    EXPECT_FALSE(c.m_failed);
    addWizardEntries(c, m_soundFont);
    auto const written = c.finalizeBuilder(*c.m_builder);
    ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();

    auto const file = m_out.getChildFile("Pop.P1.vbnl");
    ASSERT_TRUE(file.existsAsFile());
    juce::ZipFile zip(file);
    // Kind order of the preparation; a resource follows what it pulled in.
    EXPECT_EQ(names(zip),
              juce::StringArray({ "audio_loops/Groove.wav", "styles/Rock.mid", "songs/Night.yaml", "presets/Live.json",
                                  "banks/Gig.json", "soundfonts/Piano.sf2", "info.json" }));
    // New entries carry a fixed time, 1 January 1980, the earliest date a zip can store. Month 0
    // is January. A fixed time keeps the date of packing out of the archive.
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        auto const t = zip.getEntry(i)->fileTime;
        EXPECT_EQ(t.getYear(), 1980) << zip.getEntry(i)->filename;
        EXPECT_EQ(t.getMonth(), 0);
        EXPECT_EQ(t.getDayOfMonth(), 1);
    }

    auto const info = entryBytes(zip, "info.json").toString();
    juce::var json;
    ASSERT_TRUE(kormi::parseJSON(info, json).wasOk());
    auto* o = json.getDynamicObject();
    ASSERT_NE(o, nullptr);
    // The order of the keys is checked along with their names. Without an end user there is no
    // "end_user" key at all.
    juce::StringArray keys;
    for (auto const& p : o->getProperties())
        keys.add(p.name.toString());
    EXPECT_EQ(keys, juce::StringArray({ "id", "name", "resources", "dependencies" }));
    juce::StringArray kinds;
    for (auto const& p : json["resources"].getDynamicObject()->getProperties())
        kinds.add(p.name.toString());
    EXPECT_EQ(kinds, juce::StringArray({ "styles", "presets", "songs", "audio_loops", "banks" }));
    // Resources are listed relative to their kind's folder, while a SoundFont, which has no such
    // folder here, is listed by full path.
    EXPECT_EQ(json["resources"]["styles"][0].toString(), "/Rock.mid");
    EXPECT_EQ(json["dependencies"]["soundfonts"][0].toString(), m_soundFont.getFullPathName());

    // References inside presets and banks are rewritten to where the bundle's files will be found:
    // "/Rock.mid" becomes "@/Bundle/P1/Rock.mid". The song, although it names a style, goes in
    // unchanged.
    auto const preset = entryBytes(zip, "presets/Live.json").toString();
    EXPECT_TRUE(preset.contains("\"@/Bundle/P1/Rock.mid\"")) << preset;
    auto const bank = entryBytes(zip, "banks/Gig.json").toString();
    EXPECT_TRUE(bank.contains("@/Bundle/P1/Live.json")) << bank;
    EXPECT_EQ(entryBytes(zip, "songs/Night.yaml").toString(), m_song.loadFileAsString());
    EXPECT_EQ(entryBytes(zip, "audio_loops/Groove.wav").toString(), "loop bytes");

    // The same selection prepared again gives the same entries.
    ASSERT_TRUE(c.prepare(nullptr).wasOk());
    // One style, preset, bank, song and loop give 5. The style is selected and also reached
    // through the preset, and the preset through the bank, yet each is counted once.
    size_t added = 0;
    for (auto const& set : c.m_added)
        added += set.size();
    EXPECT_EQ(added, 5u);
}

TEST_F(BundleCreatorTest, EndUserProtectsStylesLoopsAndSoundFontsOnly)
{
    // A loop that is protected already is copied as it is.
    auto const already = m_loops.getChildFile("Ready.wav");
    {
        // The inner scope destroys the encrypting stream before its output is read, so anything it
        // writes on destruction is included. It does not own the buffer, which lives on the stack,
        // hence the false; it does own the handler.
        juce::MemoryOutputStream bytes;
        {
            kormi::crypto::AESOutputStream out(juce::OptionalScopedPointer<juce::OutputStream>(&bytes, false),
                                               juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(
                                                   new Resource::AESHandler(Resource::AudioLoop), true));
            out.writeString("ready");
        }
        already.replaceWithData(bytes.getData(), bytes.getDataSize());
    }

    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_endUser = "ann@example";
    c.m_outputFolder = m_out;
    selectAll(c);
    c.m_selected[Resource::AudioLoop].insert(already);
    ASSERT_TRUE(c.prepare(nullptr).wasOk());
    addWizardEntries(c, m_soundFont);
    ASSERT_TRUE(c.finalizeBuilder(*c.m_builder).wasOk());

    // The end user becomes part of the file name with "@" turned into ".", while "info.json" keeps
    // the text as entered.
    auto const file = m_out.getChildFile("Pop.P1.ann.example.vbnl");
    ASSERT_TRUE(file.existsAsFile());
    juce::ZipFile zip(file);

    struct Case
    {
        char const* entry;
        Resource::Type kind;
        bool protectedEntry;
    };
    Case const cases[] = {
        { "styles/Rock.mid", Resource::Style, true },        { "audio_loops/Groove.wav", Resource::AudioLoop, true },
        { "soundfonts/Piano.sf2", Resource::Program, true }, { "presets/Live.json", Resource::Preset, false },
        { "banks/Gig.json", Resource::Bank, false },         { "songs/Night.yaml", Resource::Song, false },
        { "info.json", Resource::Unknown, false },
    };
    for (auto const& k : cases)
        EXPECT_EQ(isProtected(entryBytes(zip, k.entry)), k.protectedEntry) << k.entry;

    // Decrypts an entry with the handler of the given kind. The SoundFont is added under ProgramGM
    // but opens with the handler for Program, so the two kinds must lead to the same key.
    auto readBack = [&](char const* entry, Resource::Type kind) {
        auto block = entryBytes(zip, entry);
        kormi::crypto::AESInputStream in(new juce::MemoryInputStream(block, true), new Resource::AESHandler(kind));
        return in.readEntireStreamAsString();
    };
    EXPECT_EQ(readBack("audio_loops/Groove.wav", Resource::AudioLoop), "loop bytes");
    EXPECT_EQ(readBack("soundfonts/Piano.sf2", Resource::Program), "sf2 bytes");
    // The protected entry went in byte for byte.
    juce::MemoryBlock original;
    // Compares the whole entry with the file on disk. Encrypting it a second time would change the
    // bytes, and the entry would still begin with the marker, so isProtected() alone could not
    // tell.
    already.loadFileAsData(original);
    EXPECT_EQ(entryBytes(zip, "audio_loops/Ready.wav"), original);

    auto const info = entryBytes(zip, "info.json").toString();
    EXPECT_TRUE(info.contains("\"end_user\": \"ann@example\"")) << info;
}

// Checks how uses of plug-ins are merged. The first two calls share uniqueId 77 and become one
// entry with a count of 2 although their uids differ; the two with uniqueId 0 stay apart by uid.
// That leaves three VST3 entries in order of first use and one list for the other format.
TEST_F(BundleCreatorTest, DependenciesCountUsesAndFollowIdentity)
{
    Creator c;
    auto descr = [](char const* format, int uid, int uniqueId, char const* name) {
        juce::PluginDescription d;
        d.pluginFormatName = format;
        d.deprecatedUid = uid;
        d.uniqueId = uniqueId;
        d.name = name;
        d.descriptiveName = name;
        return d;
    };
    c.addPluginDependency(c.m_instruments, descr("VST3", 1, 77, "Synth"));
    c.addPluginDependency(c.m_instruments, descr("VST3", 2, 77, "Synth")); // same uniqueId: one plug-in
    c.addPluginDependency(c.m_instruments, descr("VST3", 5, 0, "OldA")); // uniqueId 0: by uid
    c.addPluginDependency(c.m_instruments, descr("VST3", 6, 0, "OldB"));
    c.addPluginDependency(c.m_instruments, descr("AudioUnit", 1, 77, "Synth")); // other format
    ASSERT_EQ(c.m_instruments.size(), 2u);
    auto const& vst3 = c.m_instruments.at("VST3");
    ASSERT_EQ(vst3.size(), 3u);
    EXPECT_EQ(vst3[0].second, 2);
    EXPECT_EQ(vst3[1].first.name, "OldA");
    EXPECT_EQ(vst3[2].first.name, "OldB");
    EXPECT_EQ(c.m_instruments.begin()->first, "AudioUnit"); // code-point order of formats
}

// Entry names are compared without regard to case, since two that differ only in case would
// collide on some file systems. The third font is the second "piano" and gets (2), the fourth is
// the third and gets (3), each keeping its own spelling. The files need not exist, as only names
// are worked out.
TEST_F(BundleCreatorTest, SoundFontsWithOneFileNameGetDistinctEntries)
{
    Creator c;
    c.m_soundFonts = { juce::File("/a/Piano.sf2"), juce::File("/b/Strings.sf2"), juce::File("/c/piano.sf2"),
                       juce::File("/d/Piano.sf2") };
    juce::StringArray names;
    for (size_t i = 0; i < c.m_soundFonts.size(); ++i)
        names.add(c.soundFontEntryName(i));
    EXPECT_EQ(names, juce::StringArray({ "soundfonts/Piano.sf2", "soundfonts/Strings.sf2", "soundfonts/piano (2).sf2",
                                         "soundfonts/Piano (3).sf2" }));
}

// Builds a circle: the style's memory slot names the preset, and the preset names the style.
// Preparation has to notice that the style is already taken, or it would go round forever. Only
// the style is selected, so the preset in m_added was pulled in by reference.
TEST_F(BundleCreatorTest, AStyleWhosePresetNamesItPreparesOnce)
{
    // Memory slot 0 of the style refers to the preset file, whose style is the style.
    {
        Style style;
        ASSERT_TRUE(style.read(m_style, nullptr));
        // The object is reference counted and handed over to the juce::var below, which releases
        // it.
        auto* slot = new juce::DynamicObject();
        slot->setProperty("is_memory", true);
        slot->setProperty("type", "preset");
        slot->setProperty("relative_path", "/Live.json");
        style.m_presets[0] = juce::var(slot);
        ASSERT_TRUE(style.write(m_style));
    }
    Creator c;
    c.m_id = "P1";
    c.m_selected[Resource::Style].insert(m_style);
    auto const result = c.prepare(nullptr);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(c.m_added[Resource::Style].size(), 1u);
    EXPECT_EQ(c.m_added[Resource::Preset].size(), 1u);
}

TEST_F(BundleCreatorTest, HostileNamesNeverLeaveTheirFolders)
{
    // An empty result is the refusal. Covered are an absolute path, climbing at the start and in
    // the middle, a backslash, a drive letter, an empty name and a climb hidden behind the
    // sampler's folder names.
    for (auto const* name : { "/abs", "../x", "a/../../b", "a\\b", "C:/x", "", "__SAMPLER__/__SAMPLES__/../../x" })
        EXPECT_TRUE(Creator::safeEntryName(name).isEmpty()) << name;
    EXPECT_EQ(Creator::safeEntryName("styles/Latin/Samba.sty"), "styles/Latin/Samba.sty");
    // Names kept as an archive stores them, bytes that are not UTF-8.
    for (auto const& bytes : testing_support::malformedNameBytes())
        EXPECT_TRUE(Creator::safeEntryName(juce::String::fromUTF8(bytes.data(), (int) bytes.size())).isEmpty());

    // A resource outside its kind's folder is refused with a message.
    auto const outside = m_home.getChildFile("elsewhere.wav");
    // Placed in the parent of the loops folder, so a path relative to that folder would have to
    // begin with "..".
    outside.replaceWithText("x");
    Creator c;
    c.m_selected[Resource::AudioLoop].insert(outside);
    auto const result = c.prepare(nullptr);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("does not lie inside its folder")) << result.getErrorMessage();

    // A bundle name with path steps stays a file inside the output folder.
    Creator named;
    named.m_name = "../x";
    named.m_id = "../../y";
    named.m_outputFolder = m_out;
    named.m_selected[Resource::AudioLoop].insert(m_loop);
    ASSERT_TRUE(named.prepare(nullptr).wasOk());
    ASSERT_TRUE(named.finalizeBuilder(*named.m_builder).wasOk());
    juce::Array<juce::File> made;
    // Searches without descending, so the one file found lies directly in the output folder and
    // not in a subfolder made from the slashes in the name.
    m_out.findChildFiles(made, juce::File::findFiles, false);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].isAChildOf(m_out));
    EXPECT_FALSE(m_home.getChildFile("x.y.vbnl").exists());

    // An existing bundle whose entry name climbs out is refused when it is re-added.
    EXPECT_FALSE(named.addStream(*named.m_builder, new juce::MemoryInputStream("z", 1, false),
                                 "__SAMPLER__/__SAMPLES__/../../x", Creator::newEntryTime()));
}

TEST_F(BundleCreatorTest, AStreamThatNeverEndsFailsTheWrite)
{
    // Gives no sign of progress or of an end: unknown length, never exhausted, and each read
    // returns 0 bytes. A copy loop that waits for isExhausted() alone would never finish, so a
    // read of nothing has to be treated as a failure.
    struct Endless : juce::InputStream
    {
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        int read(void*, int) override { return 0; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition(juce::int64) override { return false; }
    };
    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_outputFolder = m_out;
    c.addStream(*c.m_builder, new Endless(), "__SAMPLER__/__SAMPLES__/a.wav", Creator::newEntryTime());
    auto const start = std::chrono::steady_clock::now();
    auto const result = c.finalizeBuilder(*c.m_builder);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(c.m_failed);
    EXPECT_FALSE(m_out.getChildFile("Pop.P1.vbnl").exists()); // nothing half-written in place

    // A new entry that produces no byte fails too; a program variant kind has no producer.
    Creator empty;
    // The loop file exists and has content, but the kind has no producer, so the stream delivers
    // nothing. The write reports this instead of storing an empty entry.
    empty.m_outputFolder = m_out;
    empty.addStream(*empty.m_builder, new Creator::RuntimeStream(&empty, Resource::ProgramRH1, m_loop, nullptr), "x",
                    Creator::newEntryTime());
    EXPECT_EQ(empty.finalizeBuilder(*empty.m_builder).getErrorMessage(), "Unexpected stream size == 0");
}

// A Cancel while a large file is copied stops within that entry, writes nothing and is
// reported as a cancel; a Cancel between the preparation's files likewise.
TEST_F(BundleCreatorTest, CancelStopsWithinAnEntryAndIsReportedAsACancel)
{
    /** Asks to cancel from the n-th question on; counts the questions. */
    struct CancelAt : testing_support::RecordingProgress
    {
        explicit CancelAt(int n) : m_at(n) {}
        bool cancel() override { return ++m_asked >= m_at; }
        int m_at;
        int m_asked = 0;
    };
    // 4 MB of loop: 64 pieces of copy, each preceded by a question.
    juce::MemoryBlock big(size_t(4) << 20, true);
    ASSERT_TRUE(m_loop.replaceWithData(big.getData(), big.getSize()));
    struct Case
    {
        char const* name;
        int at; // the question that cancels
        bool prepared; // prepared beforehand, so the write is what is cancelled
    };
    for (auto const& k :
         { Case { "while copying the loop", 6, true }, Case { "between the files to prepare", 1, false } })
    {
        SCOPED_TRACE(k.name);
        Creator c;
        c.m_name = "Pop";
        c.m_id = "P1";
        c.m_outputFolder = m_out;
        c.m_selected[Resource::AudioLoop].insert(m_loop);
        // Preparing beforehand without a progress object means build() has nothing left to
        // prepare, so the count of questions starts with the write. Without this the first
        // question already comes from the preparation.
        if (k.prepared)
        {
            ASSERT_TRUE(c.prepare(nullptr).wasOk());
        }
        CancelAt progress(k.at);
        EXPECT_EQ(c.build(&progress), Creator::CANCELLED_TEXT);
        EXPECT_TRUE(c.m_cancelled);
        EXPECT_EQ(progress.m_asked, k.at) << "nothing goes on after the Cancel";
        EXPECT_FALSE(progress.m_messages.contains("Writing info.json"));
        EXPECT_FALSE(m_out.getChildFile("Pop.P1.vbnl").exists());
        // Counts every file in the output folder, not just the final name, so a leftover under a
        // temporary name would show up too.
        EXPECT_EQ(m_out.getNumberOfChildFiles(juce::File::findFiles), 0) << "no temporary file left";
        // The next build, not cancelled, writes the bundle.
        EXPECT_EQ(c.build(nullptr), "");
        // The flag describes the latest build: one that runs to the end clears what the cancelled
        // one had set.
        EXPECT_FALSE(c.m_cancelled);
        EXPECT_TRUE(m_out.getChildFile("Pop.P1.vbnl").existsAsFile());
        // The fixture is shared by both cases, and the next one expects an empty output folder
        // after its cancel.
        m_out.getChildFile("Pop.P1.vbnl").deleteFile();
    }
}

// Reads the description of an existing archive into a creator that has just failed on another
// file. Keys missing from "info.json" leave an empty value, as the name shows, and do not cause an
// error.
TEST_F(BundleCreatorTest, FromExistingReadsNameAndId)
{
    auto const text = m_out.getChildFile("plain.vbnl");
    text.replaceWithText("not a zip");
    Creator c;
    EXPECT_EQ(c.fromExisting(nullptr, text).getErrorMessage(), "Not a valid Vantelo bundle");

    // The inner scope closes the output file before it is read back; until then part of the
    // archive could still sit in the stream's buffer.
    auto const zipFile = m_out.getChildFile("b.vbnl");
    {
        juce::ZipFile::Builder b;
        b.addEntry(new juce::MemoryInputStream(juce::MemoryBlock("{\"id\": \"Q\"}", 11), true), 9, "info.json",
                   Creator::newEntryTime());
        juce::FileOutputStream out(zipFile);
        ASSERT_TRUE(b.writeToStream(out, nullptr));
    }
    ASSERT_TRUE(c.fromExisting(nullptr, zipFile).wasOk());
    EXPECT_EQ(c.m_id, "Q");
    EXPECT_EQ(c.m_name, "");

    c.m_selected[Resource::Style].insert(m_style);
    // The path is given in upper case, so removal has to match the selected file without regard to
    // case.
    c.remove(Resource::Style, juce::File(m_style.getFullPathName().toUpperCase()));
    EXPECT_TRUE(c.m_selected[Resource::Style].empty());
}

// Checks how sampler plug-ins in a style are turned into file lists and one dependency. Instrument
// A lists the same files in each case while instrument B varies between a complete list, a list
// that ends with a message, and a refusal.
TEST_F(BundleCreatorTest, SamplerInstrumentsBecomeTheBuiltInSamplerAndListTheirFiles)
{
    struct Case
    {
        char const* what;
        FakeSamplerClient::Instrument second; // the first instrument always lists its files
        char const* error; // "" when the preparation succeeds
    };
    Case const cases[] = {
        { "complete", { { { 0, "Shared.osamp" }, { 1, "Strings.ospl" }, { 1, "Piano.ospl" } }, "" }, "" },
        { "missing map",
          { { { 0, "Shared.osamp" } }, "Missing resource samples map /Gone.osamp" },
          "Missing resource samples map /Gone.osamp" },
        { "refused", { {}, "", true }, "Failed to read native sampler instrument" },
    };
    // Two tracks on the sampler after one without an instrument.
    m_builder.track("Strings").setInstrument(samplerInstrument("instrument B"), false);
    m_builder.track("Piano").setInstrument(samplerInstrument("instrument A"), false);
    ASSERT_TRUE(m_builder.build()->write(m_style));
    for (auto const& k : cases)
    {
        SCOPED_TRACE(k.what);
        FakeSamplerClient client;
        client.m_instruments["instrument A"] = { { { 0, "Piano.osamp" }, { 0, "Shared.osamp" }, { 1, "Piano.ospl" } },
                                                 "" };
        client.m_instruments["instrument B"] = k.second;
        Creator c;
        c.m_pSamplerClient = &client;
        c.m_selected[Resource::Style].insert(m_style);
        // A refused instrument is in m_begun but opened no listing, so bundle_end() is not
        // expected for it; that is the 1 subtracted. In the complete case two were begun and two
        // ended. A listing that ends with a message still has to be closed.
        auto const result = c.prepare(nullptr);
        // Every listing that began was ended; names never overran the buffer.
        EXPECT_EQ(client.m_ended, (int) client.m_begun.size() - (k.second.refused ? 1 : 0));
        for (auto size : client.m_capacities)
            EXPECT_GE(size, 4096);
        if (*k.error != 0)
        {
            EXPECT_EQ(result.getErrorMessage(), k.error);
            // The lists below are only meaningful after a preparation that succeeded.
            continue;
        }
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(client.m_begun, (std::vector<std::string> { "instrument B", "instrument A" }));
        // The lists follow the tracks and skip repeats. B gives Shared, then A adds Piano and
        // repeats Shared, which leaves two maps. B gives Strings and Piano, and A's Piano sample
        // adds nothing.
        EXPECT_EQ(c.m_samplerMaps, (std::vector<juce::String> { "Shared.osamp", "Piano.osamp" }));
        EXPECT_EQ(c.m_samplerSamples, (std::vector<juce::String> { "Strings.ospl", "Piano.ospl" }));
        // The style stores the sampler as a VST3 plug-in, but the bundle has to ask for the
        // built-in one, so the entry moves to format "RUVI" with uniqueId 107. The old uid 5 is
        // kept, and the count 2 stands for the two tracks.
        ASSERT_EQ(c.m_instruments.count("VST3"), 0u);
        ASSERT_EQ(c.m_instruments.count("RUVI"), 1u);
        auto const& sampler = c.m_instruments.at("RUVI");
        ASSERT_EQ(sampler.size(), 1u);
        EXPECT_EQ(sampler[0].first.name, "Sampler");
        EXPECT_EQ(sampler[0].first.uniqueId, 107);
        EXPECT_EQ(sampler[0].first.deprecatedUid, 5);
        EXPECT_EQ(sampler[0].second, 2);
    }
}

// Selects just a style and expects the loops its player uses to come along. The placeholder
// factory has to stay alive until the packed style has been read back, since both readings depend
// on it.
TEST_F(BundleCreatorTest, LoopPlayerLoopsTravelWithTheStyleAndPointIntoTheBundle)
{
    PlaceholderFactory placeholders;
    auto const groove =
        testing_support::writeLoopFile(m_loops.getChildFile("Funk/Groove_T120_CC.wav"), 88200, 44100.0, 1);
    auto const fill = testing_support::writeLoopFile(m_loops.getChildFile("Fill_T120_CC.wav"), 88200, 44100.0, 1);
    m_builder.track("Loops").setInstrument(loopPlayer({ groove, fill }), false);
    ASSERT_TRUE(m_builder.build()->write(m_style));

    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_outputFolder = m_out;
    c.m_selected[Resource::Style].insert(m_style);
    auto const prepared = c.prepare(nullptr);
    ASSERT_TRUE(prepared.wasOk()) << prepared.getErrorMessage();
    ASSERT_TRUE(c.finalizeBuilder(*c.m_builder).wasOk());

    juce::ZipFile zip(m_out.getChildFile("Pop.P1.vbnl"));
    // The loops come before the style that uses them, in the order of the player's list. The
    // "Funk" subfolder is kept in the entry name and in the path written into the player's state.
    EXPECT_EQ(names(zip), juce::StringArray({ "audio_loops/Funk/Groove_T120_CC.wav", "audio_loops/Fill_T120_CC.wav",
                                              "styles/Rock.mid" }));
    // The style's loop player names its loops in the bundle form.
    auto const styleFile = m_home.getChildFile("back.mid");
    // A style is read from a file, so the entry is unpacked first. It goes beside the library
    // folders, where it does not replace the original style.
    auto const bytes = entryBytes(zip, "styles/Rock.mid");
    styleFile.replaceWithData(bytes.getData(), bytes.getSize());
    Style back;
    ASSERT_TRUE(back.read(styleFile, nullptr));
    std::shared_ptr<VInstrument> player;
    for (auto* track : back.m_tracks)
        if (track->getName() == "Loops")
            player = track->getInstrument();
    ASSERT_NE(player, nullptr);
    juce::MemoryBlock state;
    player->getStateInformation(state);
    EXPECT_TRUE(contains(state, "@/Bundle/P1/Funk/Groove_T120_CC.wav"));
    EXPECT_TRUE(contains(state, "@/Bundle/P1/Fill_T120_CC.wav"));
    // The full local path must be gone from the state, as it would mean nothing on another
    // computer.
    EXPECT_FALSE(contains(state, m_loops.getFullPathName()));

    // A loop that is gone stops the preparation with the loop's message.
    fill.deleteFile();
    // Preparing again looks at the disk afresh, so the deleted loop is noticed although the first
    // run found it. The message names it relative to the loops folder.
    auto const missing = c.prepare(nullptr);
    EXPECT_TRUE(missing.failed());
    EXPECT_TRUE(missing.getErrorMessage().startsWith("Failed to prepare audio loop /Fill_T120_CC.wav"))
        << missing.getErrorMessage();
}

// Repacks an existing bundle for an end user. Entries are copied by addExistingEntries() instead
// of prepared, so nothing is selected; name "Pop" and id "Q" come from the old description, which
// gives "Pop.Q.ann.vbnl".
TEST_F(BundleCreatorTest, RePackingKeepsTheEntriesAndHasTheSamplerStreamSamplesAgain)
{
    // 3 February 2001, 04:05:06, as months count from 0. The even second survives the two-second
    // resolution of zip times.
    auto const when = juce::Time(2001, 1, 3, 4, 5, 6, 0, true);
    auto makeBundle = [&](juce::File const& file, std::vector<std::pair<char const*, char const*>> const& entries) {
        juce::ZipFile::Builder b;
        for (auto const& [name, text] : entries)
            b.addEntry(new juce::MemoryInputStream(juce::MemoryBlock(text, std::strlen(text)), true), 9, name, when);
        juce::FileOutputStream out(file);
        return b.writeToStream(out, nullptr);
    };
    auto const old = m_home.getChildFile("old.vbnl");
    std::vector<std::pair<char const*, char const*>> const entries = {
        { "styles/Rock.mid", "style bytes" },
        { "audio_loops/Groove.wav", "loop bytes" },
        { "presets/Live.json", "{}" },
        { "__SAMPLER__/__MAPS__/Piano.osamp", "map bytes" },
        { "__SAMPLER__/__SAMPLES__/Piano.ospl", "sample bytes" },
        { "info.json", R"({"id": "Q", "name": "Pop"})" },
    };
    ASSERT_TRUE(makeBundle(old, entries));

    // Declared before the creator, which keeps just a pointer to it, so the client is destroyed
    // last.
    FakeSamplerClient client;
    Creator c;
    c.m_pSamplerClient = &client;
    ASSERT_TRUE(c.fromExisting(nullptr, old).wasOk());
    c.m_endUser = "ann";
    c.m_outputFolder = m_out;
    ASSERT_TRUE(c.addExistingEntries(*c.m_builder).wasOk());
    auto const written = c.finalizeBuilder(*c.m_builder);
    ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();

    juce::ZipFile zip(m_out.getChildFile("Pop.Q.ann.vbnl"));
    juce::ZipFile before(old);
    EXPECT_EQ(names(zip), names(before));
    // Each entry keeps the time it had in the old bundle. That includes the sample, for which the
    // client offers its own time. The loop is bounded by both counts, so a wrong number of entries
    // cannot make it read past either archive.
    for (int i = 0; i < zip.getNumEntries() && i < before.getNumEntries(); ++i)
        EXPECT_EQ(zip.getEntry(i)->fileTime, before.getEntry(i)->fileTime) << zip.getEntry(i)->filename;
    // These two were plain in the old bundle and are protected now because an end user is set.
    for (auto const* name : { "styles/Rock.mid", "audio_loops/Groove.wav" })
        EXPECT_TRUE(isProtected(entryBytes(zip, name))) << name;
    // Presets, maps and the description are carried over byte for byte; "info.json" does not gain
    // the end user.
    for (auto const& [name, text] : entries)
        if (juce::String(name).startsWith("presets") || juce::String(name).startsWith("info")
            || juce::String(name).contains("__MAPS__"))
        {
            EXPECT_EQ(entryBytes(zip, name).toString(), text) << name;
        }

    // The sample went to the sampler from a file of its own, with the end-user text, and is gone.
    EXPECT_EQ(entryBytes(zip, "__SAMPLER__/__SAMPLES__/Piano.ospl").toString(), "sample bytes:ann");
    ASSERT_EQ(client.m_opened.size(), 1u);
    // The sampler opens files by name, so the packed sample has to be unpacked to a temporary file
    // first. The fake accepts it only because the path handed over is absolute and the file exists
    // at that moment.
    juce::File const handed(juce::String::fromUTF8(client.m_opened[0].name.c_str()));
    EXPECT_EQ(client.m_opened[0].kind, 1);
    EXPECT_TRUE(handed.isAChildOf(juce::File::getSpecialLocation(juce::File::tempDirectory)));
    // The temporary file has a name of its own, not the entry's, so names inside an archive do not
    // decide where something is written.
    EXPECT_NE(handed.getFileName(), "Piano.ospl");
    EXPECT_FALSE(handed.exists());
    EXPECT_TRUE(client.m_streams.empty());
}

TEST_F(BundleCreatorTest, RePackingRefusesABundleWhoseEntryNamesClimbOut)
{
    for (auto const* hostile : { "__SAMPLER__/__SAMPLES__/../../x", "/abs.ospl", "styles/../../y" })
    {
        SCOPED_TRACE(hostile);
        auto const old = m_home.getChildFile("hostile.vbnl");
        {
            juce::ZipFile::Builder b;
            // An acceptable sample comes ahead of the refused name on purpose. Checking names one
            // at a time while copying would already have added and streamed this one, so all names
            // have to be checked before the first entry is added.
            b.addEntry(new juce::MemoryInputStream("sample", 6, false), 9, "__SAMPLER__/__SAMPLES__/a.ospl",
                       Creator::newEntryTime());
            b.addEntry(new juce::MemoryInputStream("evil", 4, false), 9, hostile, Creator::newEntryTime());
            b.addEntry(new juce::MemoryInputStream("{\"id\": \"Q\"}", 11, false), 9, "info.json",
                       Creator::newEntryTime());
            // A juce::FileOutputStream continues at the end of an existing file, so the archive of
            // the previous round is deleted first.
            old.deleteFile();
            juce::FileOutputStream out(old);
            ASSERT_TRUE(b.writeToStream(out, nullptr));
        }
        FakeSamplerClient client;
        Creator c;
        c.m_pSamplerClient = &client;
        c.m_outputFolder = m_out;
        // Taken after the archive is written and before it is opened, so any difference later
        // comes from the creator.
        auto const before = filesBelow(m_home);
        auto const opened = c.fromExisting(nullptr, old);
        // Opening succeeds because it reads just the description; the names are judged when the
        // entries are added.
        ASSERT_TRUE(opened.wasOk()) << opened.getErrorMessage();
        auto const result = c.addExistingEntries(*c.m_builder);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(hostile)) << result.getErrorMessage();
        // Nothing was added, nothing unpacked, nothing streamed. (The shared temporary folder may hold
        // another program's "x"; only the hostile entry's bytes would be ours.)
        juce::MemoryOutputStream bytes;
        // Writing out the builder is how its content is inspected: one that received nothing gives
        // an archive with no entries.
        ASSERT_TRUE(c.m_builder->writeToStream(bytes, nullptr));
        // The zip reads straight from the buffer above without a copy, so that buffer has to
        // outlive it.
        juce::ZipFile none(new juce::MemoryInputStream(bytes.getData(), bytes.getDataSize(), false), true);
        EXPECT_EQ(none.getNumEntries(), 0);
        EXPECT_TRUE(client.m_opened.empty());
        EXPECT_EQ(filesBelow(m_home), before) << "nothing written beside the library";
        auto const temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        for (auto const& f : { temp.getChildFile("x"), temp.getParentDirectory().getChildFile("x") })
            EXPECT_FALSE(f.existsAsFile() && f.loadFileAsString() == "evil") << f.getFullPathName();
    }
}

TEST_F(BundleCreatorTest, RePackingRefusesABundleWhoseEntryNamesAreNotUtf8)
{
    for (auto const& bad : testing_support::malformedNameBytes())
    {
        auto const old = m_home.getChildFile("malformed.vbnl");
        // The archive is put together from raw bytes, because juce::ZipFile::Builder takes names
        // as juce::String and could not store malformed ones as they are.
        auto const bytes = testing_support::zipBytes(
            { { "styles/a.sty", "a" }, { "styles/" + bad, "bad" }, { "info.json", R"({"id": "Q"})" } });
        ASSERT_TRUE(old.replaceWithData(bytes.getData(), bytes.getSize()));
        FakeSamplerClient client;
        Creator c;
        c.m_pSamplerClient = &client;
        c.m_outputFolder = m_out;
        auto const opened = c.fromExisting(nullptr, old);
        ASSERT_TRUE(opened.wasOk()) << opened.getErrorMessage();
        auto const result = c.addExistingEntries(*c.m_builder);
        EXPECT_TRUE(result.failed());
        // Only the beginning is compared, as the rest depends on how the malformed bytes are
        // shown. The message itself still has to be valid UTF-8.
        EXPECT_TRUE(result.getErrorMessage().startsWith("Refused bundle entry name styles/"))
            << result.getErrorMessage();
        EXPECT_TRUE(kormi::isWellFormed(result.getErrorMessage()));
    }
}

// Runs build() through a failure, a repeat and a run after an explicit prepare(). It shows that a
// failed build cannot be continued from its half-filled builder, and where sampler files,
// SoundFonts and "info.json" end up.
TEST_F(BundleCreatorTest, FinishAddsSamplerFilesSoundFontsAndInfoLast)
{
    m_builder.track("Piano").setInstrument(samplerInstrument("instrument A"), false);
    ASSERT_TRUE(m_builder.build()->write(m_style));
    auto const font = m_home.getChildFile("fonts/Strings.sf2");
    font.replaceWithText("strings font");

    FakeSamplerClient client;
    client.m_instruments["instrument A"] = { { { 0, "Piano.osamp" }, { 1, "Piano.ospl" }, { 1, "Hall.ospl" } }, "" };
    client.m_files = { { "Piano.osamp", "map" }, { "Piano.ospl", "piano" } }; // "Hall.ospl" gives no stream
    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_endUser = "ann";
    c.m_outputFolder = m_out;
    c.m_pSamplerClient = &client;
    c.m_selected[Resource::Style].insert(m_style);
    ASSERT_TRUE(c.prepare(nullptr).wasOk());
    // Set after prepare(), because a preparation starts the list anew.
    c.m_soundFonts = { m_soundFont, font };

    // A sample without a stream: the task stops there and writes nothing.
    EXPECT_EQ(c.build(nullptr), "Could not create stream for Hall.ospl");
    EXPECT_TRUE(c.m_failed);
    EXPECT_FALSE(m_out.getChildFile("Pop.P1.ann.vbnl").exists());

    // The next Finish prepares again before it adds an entry.
    client.m_files["Hall.ospl"] = "hall";
    client.m_opened.clear();
    // Remembered so that the repeat can be recognised: one sampler instrument means one more
    // listing when build() prepares again.
    auto const begun = client.m_begun.size();
    EXPECT_EQ(c.build(nullptr), "");
    EXPECT_FALSE(c.m_failed);
    EXPECT_EQ(client.m_begun.size(), begun + 1);
    EXPECT_EQ(c.m_progress, nullptr);
    {
        juce::ZipFile first(m_out.getChildFile("Pop.P1.ann.vbnl"));
        // Style, map, two samples and "info.json" make 5. The two SoundFonts set earlier are
        // absent, since the renewed preparation dropped them; with them there would be 7. The
        // scope closes this archive before the same file is replaced below.
        EXPECT_EQ(names(first).size(), 5) << names(first).joinIntoString(", ");
    }

    // Prepared, with the SoundFonts its instruments need: they follow the samples.
    ASSERT_TRUE(c.prepare(nullptr).wasOk());
    // Set again for the same reason, and this time kept, because build() finds the creator
    // prepared and goes straight on.
    c.m_soundFonts = { m_soundFont, font };
    // The bundle from the previous build is still in place, so replacing it has to be agreed to.
    c.m_confirmReplace = [](juce::File const&) { return true; };
    EXPECT_EQ(c.build(nullptr), "");
    juce::ZipFile zip(m_out.getChildFile("Pop.P1.ann.vbnl"));
    EXPECT_EQ(names(zip), juce::StringArray({ "styles/Rock.mid", "__SAMPLER__/__MAPS__/Piano.osamp",
                                              "__SAMPLER__/__SAMPLES__/Piano.ospl", "__SAMPLER__/__SAMPLES__/Hall.ospl",
                                              "soundfonts/Piano.sf2", "soundfonts/Strings.sf2", "info.json" }));
    // Maps go as they are; samples get the end-user text; the plug-in's times are kept.
    EXPECT_EQ(entryBytes(zip, "__SAMPLER__/__MAPS__/Piano.osamp").toString(), "map:");
    // Both come from the fake with its ":" and key text. The map was opened with no key text, the
    // sample with the end user's.
    EXPECT_EQ(entryBytes(zip, "__SAMPLER__/__SAMPLES__/Hall.ospl").toString(), "hall:ann");
    // Files from the sampler carry the time it reports and not the fixed 1980 time of other new
    // entries.
    EXPECT_EQ(zip.getEntry(zip.getIndexOfFileName("__SAMPLER__/__SAMPLES__/Hall.ospl"))->fileTime, client.m_time);
    EXPECT_TRUE(isProtected(entryBytes(zip, "soundfonts/Strings.sf2")));
    EXPECT_TRUE(client.m_streams.empty()) << "every plug-in stream is released";
}

// With a loop as the only resource there is nothing to ask the sampler, so an installed client
// must stay untouched. Running without a sampler plug-in depends on this.
TEST_F(BundleCreatorTest, FinishWithoutSamplerFilesAsksNoSampler)
{
    FakeSamplerClient client;
    Creator c;
    c.m_name = "Pop";
    c.m_id = "P1";
    c.m_outputFolder = m_out;
    c.m_pSamplerClient = &client;
    c.m_selected[Resource::AudioLoop].insert(m_loop);
    EXPECT_EQ(c.build(nullptr), ""); // prepares first: a new creator has not been prepared
    EXPECT_TRUE(client.m_begun.empty());
    EXPECT_TRUE(client.m_opened.empty());
    juce::ZipFile zip(m_out.getChildFile("Pop.P1.vbnl"));
    EXPECT_EQ(names(zip), juce::StringArray({ "audio_loops/Groove.wav", "info.json" }));
}
} // namespace
