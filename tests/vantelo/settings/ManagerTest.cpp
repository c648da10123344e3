/*
 * Checks the settings manager from start-up to save: what is stored, what reaches the file, who is
 * told of a change, and what becomes of a file that cannot be read. Values go in through the
 * manager or its free-key store and are mostly read back through the static Settings getters. The
 * fixture's reload() moves on to a new manager, while tests that prepare a file themselves reset
 * m_manager before they call create(). On the message thread setValue calls the listeners before
 * it returns; a change made on a worker is announced only once the message loop is pumped.
 */
#include "SettingsFixture.h"

#include "kormi/XmlHelpers.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/SyncRecorder.h"
#include "support/Watchdog.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/settings/AutoReinstate.h"

#include <functional>
#include <limits>
#include <set>
#include <thread>

using namespace vantelo;
using vantelo::testing::SettingsFixture;

namespace
{
//==============================================================================
// Persistence: each case sets a value, the settings are saved and loaded by a new
// manager, and the value must read back the same.
struct RoundTripCase
{
    // Also becomes the generated test's name, so it has to be unique and hold only letters, digits
    // and underscores.
    char const* name;
    std::function<void(Settings::Manager&)> set;
    // Runs twice, on the manager that set the value and on the one that loaded it, so it must
    // leave the settings as they are.
    std::function<void(Settings::Manager&)> check;

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes
    // of the struct.
    friend void PrintTo(RoundTripCase const& c, std::ostream* os) { *os << c.name; }
};

// Builds a new element on each call, so tests compare by content and not by pointer. The device
// name holds quotes, an ampersand and angle brackets, which makes a round trip test the escaping
// too.
std::unique_ptr<juce::XmlElement> clockElement()
{
    auto xml = std::make_unique<juce::XmlElement>("lib::midi_clock");
    xml->setAttribute("mode", 17);
    xml->createNewChildElement("device")->setAttribute("name", "Port \"1\" & <2>");
    return xml;
}

// JUCE 7's XML parser never returns on these 13 bytes.
constexpr char const* kHangingXml = "<S>a<?x?> b/>";

// Text before an element that holds an element: JUCE's one-line writer dereferences a
// null line break on it.
constexpr char const* kMixedXml = "<a>t<b><c/></b></a>";

// A new case needs only a row here: the RoundTrip test sets it, checks it, reloads and checks it
// again.
std::vector<RoundTripCase> const kRoundTrips = {
    { "Int", [](auto& m) { m.setValue(Settings::Id::chord_seek_midi_channel, 7); },
      [](auto&) { EXPECT_EQ(Settings::getInt(Settings::Id::chord_seek_midi_channel), 7); } },
    { "Bool", [](auto& m) { m.setValue(Settings::Id::pads_double_click, true); },
      [](auto&) {
          EXPECT_TRUE(Settings::getBool(Settings::Id::pads_double_click));
          // A bool option is held as an int, and it must still be one after the reload.
          EXPECT_TRUE(Settings::getValue(Settings::Id::pads_double_click).isInt());
      } },
    { "RoundedDouble",
      [](auto& m) {
          m.setValue(Settings::Id::metronome_gain, 0.1);
          // Doubles are rounded to float when they are set: 0.1 becomes 0.1f, about 0.1000000015
          // as a double. Because the rounding comes before the save, the value does not shift on
          // the first reload.
          EXPECT_EQ(Settings::getDouble(Settings::Id::metronome_gain), static_cast<double>(0.1f));
      },
      [](auto&) {
          EXPECT_EQ(Settings::getDouble(Settings::Id::metronome_gain), static_cast<double>(0.1f));
          EXPECT_NE(Settings::getDouble(Settings::Id::metronome_gain), 0.1);
      } },
    { "Text", [](auto& m) { m.setValue(Settings::Id::section_name_match, "Main \"A\" & <B>"); },
      [](auto&) { EXPECT_EQ(Settings::getString(Settings::Id::section_name_match), "Main \"A\" & <B>"); } },
    { "TextThatLooksLikeBrokenXml", [](auto& m) { m.setValue(Settings::Id::audio_engine_state, "<a"); },
      [](auto&) { EXPECT_EQ(Settings::getString(Settings::Id::audio_engine_state), "<a"); } },
    { "TextThatParsesAsXml",
      [](auto& m) {
          // Parsing this text and writing it again would lose the double space and the single
          // quotes, so an exact match shows that it was kept as text. The free key below has to
          // keep it in the same way.
          m.setValue(Settings::Id::section_name_match, "<a  b='1'/>");
          m.getProperties().setValue("ui::help_url", "<a  b='1'/>");
      },
      [](auto& m) {
          EXPECT_EQ(Settings::getString(Settings::Id::section_name_match), "<a  b='1'/>");
          EXPECT_EQ(m.getProperties().getValue("ui::help_url"), "<a  b='1'/>");
      } },
    { "TextJuceCannotParse",
      [](auto& m) {
          m.setValue(Settings::Id::section_name_match, kHangingXml);
          m.setValue(Settings::Id::audio_engine_state, kHangingXml);
      },
      [](auto&) {
          EXPECT_EQ(Settings::getString(Settings::Id::section_name_match), kHangingXml);
          EXPECT_EQ(Settings::getString(Settings::Id::audio_engine_state), kHangingXml);
          // getXml gives null for text it cannot take as XML, while getString still returns that
          // text unchanged.
          EXPECT_EQ(Settings::getXml(Settings::Id::audio_engine_state), nullptr);
      } },
    { "Xml", [](auto& m) { m.setValue(Settings::Id::midi_clock, clockElement().get()); },
      [](auto&) {
          auto xml = Settings::getXml(Settings::Id::midi_clock);
          ASSERT_NE(xml, nullptr);
          // The false makes the order of attributes count in the comparison as well.
          EXPECT_TRUE(xml->isEquivalentTo(clockElement().get(), false));
      } },
    { "XmlHoldingTextBeforeAnElement",
      [](auto& m) {
          m.setValue(Settings::Id::midi_clock, kormi::parseXml(kMixedXml).get());
          m.getProperties().setValue("ui::help_url", kMixedXml);
      },
      [](auto& m) {
          auto xml = Settings::getXml(Settings::Id::midi_clock);
          ASSERT_NE(xml, nullptr);
          // The root holds the text t followed by the element b, and both must come back in that
          // order.
          EXPECT_TRUE(xml->isEquivalentTo(kormi::parseXml(kMixedXml).get(), false));
          // Under a free key the same XML was set as text, so here it must match character for
          // character.
          EXPECT_EQ(m.getProperties().getValue("ui::help_url"), kMixedXml);
      } },
    { "UnknownFreeKey", [](auto& m) { m.getProperties().setValue("ui::toast_delay", 2500); },
      [](auto& m) { EXPECT_EQ(m.getIntValue("ui::toast_delay", 4000), 2500); } },
    { "KeyDifferingOnlyInCase", [](auto& m) { m.getProperties().setValue("LIB::TEMPO_LOCK", "9"); },
      [](auto& m) {
          // Keys are case-sensitive: the capital form is a free key of its own, and storing 9
          // under it leaves the option lib::tempo_lock alone.
          EXPECT_EQ(m.getProperties().getValue("LIB::TEMPO_LOCK"), "9");
          EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 5); // the option keeps its start default
      } },
};

// TestWithParam would bring in a second testing::Test base beside the one SettingsFixture has, so
// the parameter comes through WithParamInterface alone.
class RoundTrip : public SettingsFixture, public ::testing::WithParamInterface<RoundTripCase>
{};

TEST_P(RoundTrip, SavedValueIsReadBackByTheNextManager)
{
    // Created before the first set, because a value such as kHangingXml could stall the set, the
    // save or the load.
    testing_support::Watchdog watchdog(GetParam().name, 20000);
    GetParam().set(manager());
    // Checking before the reload as well tells a value that was changed on being set from one that
    // was damaged by the save or the load.
    GetParam().check(manager());
    reload();
    GetParam().check(manager());
}

INSTANTIATE_TEST_SUITE_P(Settings, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](auto const& testInfo) { return std::string(testInfo.param.name); });

// Reads the file from disk without going through the manager, so a test sees what was really
// written. The result is null when the file is missing or does not parse. This calls JUCE's own
// parser, so do not use it on a file that holds kHangingXml.
std::unique_ptr<juce::XmlElement> savedDocument()
{
    return juce::parseXML(Settings::Manager::getFile());
}

// The result points into doc, which must outlive it; it is null when no direct child has that
// name.
juce::XmlElement* savedValue(juce::XmlElement& doc, juce::String const& key)
{
    return doc.getChildByAttribute("name", key);
}

TEST_F(SettingsFixture, FileHoldsEveryOptionAndXmlAsAChildButNoEndRowOrReservedRows)
{
    // The temporary element dies at the end of this statement, so the checks below can pass only
    // if the option holds the content by itself.
    manager().setValue(Settings::Id::midi_clock, clockElement().get());
    ASSERT_TRUE(manager().save());
    auto doc = savedDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->hasTagName("PROPERTIES"));

    int optionRows = 0;
    for (unsigned id = 0; id < Settings::kOptionsCount; ++id)
        if (!Settings::gSettingsOptions[id].isReserved())
        {
            ++optionRows;
            EXPECT_NE(savedValue(*doc, Settings::gSettingsOptions[id].key), nullptr) << id;
        }
    // Each option that is not reserved was found above, so an equal count leaves no room for
    // duplicates or other extra rows.
    EXPECT_EQ(doc->getNumChildElements(), optionRows);
    EXPECT_EQ(savedValue(*doc, "total_elements"), nullptr);
    EXPECT_EQ(savedValue(*doc, ""), nullptr);

    auto* clock = savedValue(*doc, "lib::midi_clock");
    ASSERT_NE(clock, nullptr);
    // The row named lib::midi_clock wraps an element with that same name: XML is stored as a child
    // of its row and not as escaped text in val.
    ASSERT_NE(clock->getChildByName("lib::midi_clock"), nullptr);
    EXPECT_FALSE(clock->hasAttribute("val"));
}

TEST_F(SettingsFixture, StoredEndRowIsIgnoredAndNotWrittenBack)
{
    // The file is built by hand because save() does not write this row.
    Settings::Manager::getFile().getParentDirectory().createDirectory();
    juce::XmlElement doc("PROPERTIES");
    auto* endRow = doc.createNewChildElement("VALUE");
    endRow->setAttribute("name", "total_elements");
    endRow->setAttribute("val", "3");
    ASSERT_TRUE(doc.writeTo(Settings::Manager::getFile()));

    // Assigning create() straight away would build the new manager while the old one still lived,
    // and both share the one m_pInstance.
    m_manager.reset();
    m_manager = Settings::Manager::create();
    EXPECT_FALSE(manager().getProperties().getAllProperties().containsKey("total_elements"));
    ASSERT_TRUE(manager().save());
    EXPECT_EQ(savedValue(*savedDocument(), "total_elements"), nullptr);
}

TEST_F(SettingsFixture, UnreadableFileIsKeptAndDefaultsAreUsed)
{
    Settings::Manager::getFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(Settings::Manager::getFile().replaceWithText("<PROPERTIES><VALUE name="));
    m_manager.reset();
    m_manager = Settings::Manager::create();
    // 5 is the start default, so nothing was taken from the cut-off file.
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 5);
    auto kept = Settings::Manager::getFile().getSiblingFile("vantelo.settings.unreadable");
    EXPECT_EQ(kept.loadFileAsString(), "<PROPERTIES><VALUE name=");
}

// While an unreadable file is being kept, save() leaves it alone. Only a change made after
// beginUserChanges() and outside held notifications ends this. The values trace it: 4 comes before
// beginUserChanges() and 2 comes under the hold, so neither is written; 1 meets both conditions
// and reaches the file.
TEST_F(SettingsFixture, UnreadableFileStaysUntilTheUserChangesASetting)
{
    auto const file = Settings::Manager::getFile();
    auto const kept = file.getSiblingFile("vantelo.settings.unreadable");
    juce::String const truncated = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lib::tempo_lock\" val=";
    file.getParentDirectory().createDirectory();
    // The two false flags give UTF-8 without a byte order mark, and the explicit line end replaces
    // JUCE's default of CR LF, so the file can be compared with the same string later.
    ASSERT_TRUE(file.replaceWithText(truncated, false, false, "\n"));
    m_manager.reset();
    // Capturing has to start before create(), which reports the unreadable file while it runs.
    testing_support::LogCapture log;
    m_manager = Settings::Manager::create();
    EXPECT_TRUE(manager().isKeepingUnreadableFile());
    std::vector<std::string> errors;
    // Counts only the errors that name the settings file, so one about something else does not
    // upset the count.
    for (auto const& text : log.texts(spdlog::level::err))
        if (text.find(file.getFullPathName().toStdString()) != std::string::npos)
            errors.push_back(text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(kept.getFullPathName().toStdString()), std::string::npos) << "says where the copy is";
    EXPECT_EQ(kept.loadFileAsString(), truncated);

    // Start-up's own writes, and the quit's (under held notifications), keep the file.
    manager().setValue(Settings::Id::tempo_lock, 4);
    // True means here that nothing failed, not that the file was written.
    ASSERT_TRUE(manager().save());
    EXPECT_EQ(file.loadFileAsString(), truncated);
    manager().beginUserChanges();
    // The hold makes the next two changes count as the program's own, although beginUserChanges()
    // has already been called.
    manager().holdNotifications(true);
    manager().setValue(Settings::Id::tempo_lock, 2);
    manager().getProperties().setValue("ui::some_free_key", 1);
    ASSERT_TRUE(manager().save());
    manager().holdNotifications(false);
    EXPECT_EQ(file.loadFileAsString(), truncated);
    EXPECT_TRUE(manager().isKeepingUnreadableFile());

    // The user's change: the file is written whole; the copy stays.
    manager().setValue(Settings::Id::tempo_lock, 1);
    // The change itself ends the keeping; the save comes after.
    EXPECT_FALSE(manager().isKeepingUnreadableFile());
    ASSERT_TRUE(manager().save());
    EXPECT_NE(Settings::parseXmlDocument(file.loadFileAsString()), nullptr);
    EXPECT_EQ(kept.loadFileAsString(), truncated);
    reload();
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 1);
    EXPECT_FALSE(manager().isKeepingUnreadableFile());
}

TEST_F(SettingsFixture, SaveFlushesTheTemporaryFileBeforeItReplacesTheSettings)
{
    // Without the flush, a power cut just after the rename can leave an empty file.
    auto const file = Settings::Manager::getFile();
    ASSERT_TRUE(manager().save());
    // The first save made sure that there is an old file. Its bytes mark the state in which the
    // temporary file has not yet replaced it.
    auto const before = testing_support::SyncRecorder::bytesOf(file);
    // Created after the first save, so it records the second one only.
    testing_support::SyncRecorder syncs(file);
    manager().setValue(Settings::Id::tempo_lock, 3);
    ASSERT_TRUE(manager().save());
    EXPECT_TRUE(syncs.flushedTemporaryBefore(before));
}

TEST_F(SettingsFixture, FileJuceCannotParseIsKeptAndDefaultsAreUsed)
{
    Settings::Manager::getFile().getParentDirectory().createDirectory();
    // The document around kHangingXml is complete, and only the text inside the value stalls
    // JUCE's parser. The reader has to refuse it in bounded time and still keep the whole file
    // aside.
    juce::String const text = juce::String("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lib::tempo_lock\">")
                              + kHangingXml + "</VALUE></PROPERTIES>";
    ASSERT_TRUE(Settings::Manager::getFile().replaceWithText(text, false, false, "\n"));
    m_manager.reset();
    {
        // The block ends right after create(), so the time limit covers the reading alone.
        testing_support::Watchdog watchdog("reading the settings file", 20000);
        m_manager = Settings::Manager::create();
    }
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 5);
    EXPECT_EQ(Settings::Manager::getFile().getSiblingFile("vantelo.settings.unreadable").loadFileAsString(), text);
}

// Damaged files as the bounded reader takes them: bytes that are not UTF-8 read as
// U+FFFD with the rest kept (JUCE's reader ran past the text on them); a value JUCE
// cannot write on one line makes the file unreadable (JUCE's reader crashed on it).
TEST_F(SettingsFixture, DamagedFilesAreReadOrKeptAsideWithTheReason)
{
    struct DamagedFile
    {
        char const* what;
        std::string bytes;
        int tempoLock; // as read
        char const* reason; // null: the file reads
        char const* sectionNameMatch = ""; // as read, UTF-8
    };
    // Sets tempo_lock to 3, which differs from the start default of 5. A result of 3 therefore
    // means that the file was read, and 5 that it was refused as a whole, including this good row.
    std::string const head = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lib::tempo_lock\" val=\"3\"/>";
    // 0xD3 announces a two-byte sequence, but a quote follows, so that one byte becomes U+FFFD (EF
    // BF BD) and the a before it stays. 0xF0 in the next row announces four bytes; a reader that
    // skipped ahead by that length would run over the closing quote.
    DamagedFile const damagedFiles[] = {
        { "bytes that are not UTF-8", head + "<VALUE name=\"lib::section_name_match\" val=\"a\xD3\"/></PROPERTIES>", 3,
          nullptr, "a\xEF\xBF\xBD" },
        { "a lead byte at the end of a value", head + "<VALUE name=\"x\" val=\"\xF0\"/></PROPERTIES>", 3, nullptr },
        { "text before an element inside a value",
          head + "<VALUE name=\"lib::midi_clock\">" + kMixedXml + "</VALUE></PROPERTIES>", 5,
          "the value \"lib::midi_clock\" mixes text with elements" },
        { "another root", "<SETTINGS/>", 5, "it holds no PROPERTIES document" },
    };
    auto const file = Settings::Manager::getFile();
    auto const kept = file.getSiblingFile("vantelo.settings.unreadable");
    file.getParentDirectory().createDirectory();
    for (auto const& row : damagedFiles)
    {
        SCOPED_TRACE(row.what);
        m_manager.reset();
        // Without this and the deletion of the copy, a tempo_lock of 3 or a kept file from the row
        // before could decide the result of this row.
        Settings::resetToDefaults();
        kept.deleteFile();
        // Written as raw bytes with their length, since a trip through juce::String could alter
        // bytes that are not UTF-8.
        ASSERT_TRUE(file.replaceWithData(row.bytes.data(), row.bytes.size()));
        testing_support::LogCapture log;
        m_manager = Settings::Manager::create();
        EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), row.tempoLock);
        EXPECT_EQ(Settings::getString(Settings::Id::section_name_match), juce::String::fromUTF8(row.sectionNameMatch));
        EXPECT_EQ(manager().isKeepingUnreadableFile(), row.reason != nullptr);
        EXPECT_EQ(kept.existsAsFile(), row.reason != nullptr);
        auto const errors = log.texts(spdlog::level::err);
        // A null reason means that the file reads: no error is logged, and there is no message to
        // compare.
        if (row.reason == nullptr)
        {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        // The message must hold the full path, a colon and the reason in one piece, so that the
        // log says which file failed and why.
        EXPECT_NE(errors[0].find(file.getFullPathName().toStdString() + ": " + row.reason), std::string::npos)
            << errors[0];
    }
}

TEST_F(SettingsFixture, OptionKeysReadThroughTheFreeKeyStoreSeeTheTableValue)
{
    // The fallback passed here and below is the opposite of the expected value, so a lookup that
    // missed the key would fail the check.
    EXPECT_TRUE(manager().getBoolValue("ui::reinstate_windows_pos", false));
    manager().setValue(Settings::Id::reinstate_windows_pos, false);
    EXPECT_FALSE(manager().getBoolValue("ui::reinstate_windows_pos", true));
    manager().setValue(Settings::Id::midi_clock, clockElement().get());
    auto xml = manager().getProperties().getXmlValue("lib::midi_clock");
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->isEquivalentTo(clockElement().get(), false));
}

TEST_F(SettingsFixture, OptionKeyWrittenThroughTheFreeKeyStoreGoesToTheTable)
{
    std::vector<std::string> log;
    struct Rec : Settings::Manager::Listener
    {
        explicit Rec(std::vector<std::string>& l) : m_log(l) {}
        void onPropertyChanged(unsigned int id, juce::var const& value) override
        {
            // Gives entries such as 60=3, where 60 is the id of tempo_lock.
            m_log.push_back(std::to_string(id) + "=" + value.toString().toStdString());
        }
        std::vector<std::string>& m_log;
    } rec(log);
    manager().addListener(&rec);
    // A start on an empty home leaves the manager modified, so the flag is cleared to let the
    // write below prove that it sets it.
    manager().setModified(false);

    manager().getProperties().setValue("lib::tempo_lock", 3);
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 3);
    EXPECT_TRUE(manager().isModified());
    // The value must live in the option table alone; a second copy among the free keys could come
    // to disagree with it.
    EXPECT_FALSE(manager().getProperties().getAllProperties().containsKey("lib::tempo_lock"));
    EXPECT_EQ(manager().getIntValue("lib::tempo_lock", -1), 3);
    // The wait allows for an announcement that arrives through the message loop and not inside the
    // call.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.empty(); }, 5000));
    EXPECT_EQ(log, (std::vector<std::string> { "60=3" }));

    // The key of the end row belongs to no option, yet it must not become a free key either: the
    // write is dropped.
    manager().getProperties().setValue("total_elements", 9);
    EXPECT_FALSE(manager().getProperties().getAllProperties().containsKey("total_elements"));
}

TEST_F(SettingsFixture, FreeKeysDoNotMarkTheSettingsModifiedButOptionsDo)
{
    manager().setModified(false);
    manager().getProperties().setValue("ui::check_missing_content", false);
    // A caller that saves only when isModified() is true would therefore not save for a changed
    // free key alone.
    EXPECT_FALSE(manager().isModified());
    // 5 is already the start default, so setting an option raises the flag even when its value
    // stays the same.
    manager().setValue(Settings::Id::tempo_lock, 5);
    EXPECT_TRUE(manager().isModified());
    ASSERT_TRUE(manager().save());
    EXPECT_FALSE(manager().isModified());
}

TEST_F(SettingsFixture, ValuesAreCoercedToTheOptionKind)
{
    manager().setValue(Settings::Id::tempo_lock, juce::String("13"));
    EXPECT_TRUE(Settings::getValue(Settings::Id::tempo_lock).isInt());
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 13);

    manager().setValue(Settings::Id::vapi_ip, 42);
    EXPECT_EQ(Settings::getString(Settings::Id::vapi_ip), "42");

    manager().setValue(Settings::Id::bungee_infade_duration, 1.33);
    // The expected number is the float nearest to 1.33, written out as a double.
    EXPECT_EQ(Settings::getDouble(Settings::Id::bungee_infade_duration), 1.3300000429153442);

    // The casts give the null a pointer type, which a bare nullptr lacks. Both kinds of null, text
    // here and element below, are accepted as values.
    manager().setValue(Settings::Id::section_name_match, static_cast<char const*>(nullptr));
    EXPECT_EQ(Settings::getString(Settings::Id::section_name_match), "");

    manager().setValue(Settings::Id::midi_clock, static_cast<juce::XmlElement const*>(nullptr));
    EXPECT_EQ(Settings::getString(Settings::Id::midi_clock), "");

    manager().setValue(Settings::Id::audio_engine_threads_count, 3u);
    EXPECT_EQ(Settings::getInt(Settings::Id::audio_engine_threads_count), 3);

    // Numbers past what JUCE's conversions take (its exponent overflows an int, a double
    // past the int range is cast as it stands): infinite or clamped, never undefined.
    auto const infinity = std::numeric_limits<double>::infinity();
    manager().setValue(Settings::Id::bungee_infade_duration, juce::String("1e99999999999"));
    EXPECT_EQ(Settings::getDouble(Settings::Id::bungee_infade_duration), infinity);
    // Infinity reads as the int 0, while finite numbers out of range are clamped: -1e20 below
    // gives the lowest int, and 1e20 the highest.
    EXPECT_EQ(Settings::getInt(Settings::Id::bungee_infade_duration), 0);
    manager().setValue(Settings::Id::bungee_infade_duration, juce::String("-1e20"));
    EXPECT_EQ(Settings::getInt(Settings::Id::bungee_infade_duration), std::numeric_limits<int>::min());
    manager().setValue(Settings::Id::tempo_lock, 1.0e20);
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), std::numeric_limits<int>::max());
    // A number too small for a double reads as 0, also when other text follows it.
    manager().setValue(Settings::Id::section_name_match, juce::String("2e-99999999999 and text"));
    EXPECT_EQ(Settings::getDouble(Settings::Id::section_name_match), 0.0);
}

//==============================================================================
// Notifications

struct ManagerRecorder : Settings::Manager::Listener
{
    // Recorders may share one log, so the order of its entries is the order in which the listeners
    // were called. The log is held by reference and must outlive them.
    ManagerRecorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onPropertyChanged(unsigned int id, juce::var const& value) override
    {
        m_log.push_back(m_name + ":" + std::to_string(id) + "=" + value.toString().toStdString());
        // Each call overwrites this, so it names the thread of the latest call only.
        m_thread = std::this_thread::get_id();
        if (onCall)
            onCall();
    }
    std::vector<std::string>& m_log;
    std::string m_name;
    std::thread::id m_thread;
    // Runs after the entry is logged but still inside the notification, which lets a test change
    // the listener list in mid-round. It may stay empty.
    std::function<void()> onCall;
};

TEST_F(SettingsFixture, ListenersAreCalledOnceInRegistrationOrder)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a"), b(log, "b");
    manager().addListener(&a);
    manager().addListener(&b);
    // Adding a again must neither double its calls nor move it behind b.
    manager().addListener(&a);
    manager().setValue(Settings::Id::chord_seek_mode, 3);
    EXPECT_EQ(log, (std::vector<std::string> { "a:51=3", "b:51=3" }));
}

TEST_F(SettingsFixture, HeldNotificationsCallNobodyButMarkModified)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a");
    manager().addListener(&a);
    manager().setModified(false);
    // Holding drops only the calls: the value changes at once, and so does the modified flag.
    manager().holdNotifications(true);
    manager().setValue(Settings::Id::chord_seek_mode, 2);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(manager().isModified());
    EXPECT_EQ(Settings::getInt(Settings::Id::chord_seek_mode), 2);
}

TEST_F(SettingsFixture, ListenerMayRemoveItselfAndOthersWhileCalled)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a"), b(log, "b"), c(log, "c");
    // Leaving during its own call must not make the round skip b. In turn b removes c before c is
    // reached, so c is not called at all. The first value thus logs a and b, and the second only
    // b.
    a.onCall = [&] { manager().removeListener(&a); };
    b.onCall = [&] { manager().removeListener(&c); };
    manager().addListener(&a);
    manager().addListener(&b);
    manager().addListener(&c);
    manager().setValue(Settings::Id::debug_log, 1);
    manager().setValue(Settings::Id::debug_log, 2);
    EXPECT_EQ(log, (std::vector<std::string> { "a:0=1", "b:0=1", "b:0=2" }));
}

TEST_F(SettingsFixture, ChangeFromAWorkerThreadIsStoredAtOnceAndAnnouncedOnTheMessageThread)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a");
    manager().addListener(&a);
    std::thread worker([this] {
        manager().setValue(Settings::Id::tempo_lock, 4);
        EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 4);
    });
    worker.join();
    EXPECT_EQ(Settings::getInt(Settings::Id::tempo_lock), 4);
    // The worker is done, but this thread has not pumped any messages yet, so the announcement
    // must still be waiting.
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.empty(); }, 5000));
    EXPECT_EQ(log, (std::vector<std::string> { "a:60=4" }));
    // The test's own thread is the message thread, so listeners need no lock against the worker
    // that made the change.
    EXPECT_EQ(a.m_thread, std::this_thread::get_id());
}

TEST_F(SettingsFixture, PostedNotificationCarriesTheValueCurrentAtDelivery)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a");
    manager().addListener(&a);
    std::thread worker([this] { manager().setValue(Settings::Id::tempo_lock, 4); });
    worker.join();
    // This change is announced at once and gives the first entry. The worker's announcement is
    // still queued, and when it is delivered it reads the current value, so the second entry also
    // shows 6 and the 4 is not seen.
    manager().setValue(Settings::Id::tempo_lock, 6); // on the message thread, after the worker
    ASSERT_TRUE(testing_support::pumpUntil([&] { return log.size() == 2; }, 5000));
    EXPECT_EQ(log, (std::vector<std::string> { "a:60=6", "a:60=6" }));
}

TEST_F(SettingsFixture, DestroyedManagerIsNoLongerTheInstanceAndPostedCallsAreDropped)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a");
    manager().addListener(&a);
    std::thread worker([this] { manager().setValue(Settings::Id::tempo_lock, 4); });
    worker.join();
    // The worker's announcement is still queued at this point, and destroying the manager has to
    // cancel it.
    m_manager.reset();
    EXPECT_EQ(Settings::Manager::m_pInstance.load(), nullptr);
    // Gives a leftover call the chance to arrive; without pumping, the empty log would prove
    // nothing.
    testing_support::pumpMessages(50);
    EXPECT_TRUE(log.empty());
    // Leaves the fixture with a live manager, as it had when the test began.
    m_manager = Settings::Manager::create();
}

TEST_F(SettingsFixture, AutoReinstateRestoresWithoutNotificationOrModification)
{
    std::vector<std::string> log;
    ManagerRecorder a(log, "a");
    manager().addListener(&a);
    manager().setValue(Settings::Id::pads_serialization, 3);
    // Removes the traces of the set-up write, so that whatever is found at the end comes from
    // AutoReinstate.
    log.clear();
    manager().setModified(false);
    {
        // While hold lives, the option reads 0 by id and by key alike, and the end of the block
        // brings back the 3. Neither step calls a listener or sets the modified flag.
        Settings::AutoReinstate hold(Settings::Id::pads_serialization, 0);
        EXPECT_EQ(Settings::getInt(Settings::Id::pads_serialization), 0);
        EXPECT_EQ(manager().getIntValue("lib::pads_serialization", -1), 0);
    }
    EXPECT_EQ(Settings::getInt(Settings::Id::pads_serialization), 3);
    EXPECT_EQ(manager().getIntValue("lib::pads_serialization", -1), 3);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager().isModified());
}

//==============================================================================
// XML reads

struct XmlCase
{
    char const* text;
    bool parses;
};

TEST_F(SettingsFixture, GetXmlParsesOnlyWellFormedDocuments)
{
    for (auto const& c :
         { XmlCase { "", false }, XmlCase { "null", false }, XmlCase { "<a", false }, XmlCase { "<a/>", true } })
    {
        SCOPED_TRACE(c.text);
        manager().setValue(Settings::Id::audio_engine_state, c.text);
        auto xml = Settings::getXml(Settings::Id::audio_engine_state);
        // Text that is not a whole document, such as the word null or a cut-off tag, gives a null
        // pointer and not an empty element.
        EXPECT_EQ(xml != nullptr, c.parses);
        if (xml != nullptr)
        {
            EXPECT_TRUE(xml->hasTagName("a"));
        }
    }
}

struct FolderDefaultCase
{
    unsigned id;
    // The val attributes expected, in this order. An empty list means that the element is there
    // but has no children.
    std::vector<juce::String> folders;
};

TEST_F(SettingsFixture, PluginFolderOptionsHaveDefaultListsWhenEmpty)
{
    std::vector<FolderDefaultCase> const cases = {
        // The last one holds the bundled sampler.
        { Settings::Id::vst3_directories,
          { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3",
            getResourcesDirectory().getChildFile("VST3").getFullPathName() } },
        { Settings::Id::vst_directories, { "~/.vst", "/usr/lib/vst", "/usr/local/lib/vst" } },
        { Settings::Id::audio_unit_directories, {} },
        { Settings::Id::soundfont_directories, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto xml = manager().getXmlValueWithDefault(c.id);
        ASSERT_NE(xml, nullptr);
        // Even an option without default folders gives an element, named after its key, so the
        // loop below can run on it.
        EXPECT_EQ(xml->getTagName(), juce::String(Settings::gSettingsOptions[c.id].key));
        std::vector<juce::String> found;
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_TRUE(child->hasTagName("directory"));
            found.push_back(child->getStringAttribute("val"));
        }
        EXPECT_EQ(found, c.folders);

        // A stored list replaces the defaults as a whole: the single folder set here must come
        // back alone, not joined to them.
        juce::XmlElement set(Settings::gSettingsOptions[c.id].key);
        set.createNewChildElement("directory")->setAttribute("val", "/opt/plugins");
        manager().setValue(c.id, &set);
        auto stored = manager().getXmlValueWithDefault(c.id);
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->isEquivalentTo(&set, false));
    }
}

TEST_F(SettingsFixture, FinaliseWritesTheDefaultLimiterOnlyWhenMissing)
{
    manager().finalise();
    auto limiter = Settings::getXml(Settings::Id::audio_engine_limiter);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->getIntAttribute("enabled"), 1);
    EXPECT_EQ(limiter->getDoubleAttribute("ratio"), 24.0);
    EXPECT_EQ(limiter->getDoubleAttribute("make_up"), -0.1);

    juce::XmlElement mine("lib::audio_engine_limiter");
    // Differs from the default of 1, so the second finalise() would show if it wrote over a
    // limiter that is already stored.
    mine.setAttribute("enabled", 0);
    manager().setValue(Settings::Id::audio_engine_limiter, &mine);
    manager().finalise();
    // The fallback of -1 tells a stored 0 from an attribute that is missing.
    EXPECT_EQ(Settings::getXml(Settings::Id::audio_engine_limiter)->getIntAttribute("enabled", -1), 0);
}

//==============================================================================
// Start-up

TEST_F(SettingsFixture, CreateOnAnEmptyHomeSetsStartDefaultsAndWorkingFolders)
{
    auto const config = m_home.folder().getChildFile(".config");
    EXPECT_EQ(Settings::Manager::getFile(), config.getChildFile("vantelo").getChildFile("vantelo.settings"));
    EXPECT_EQ(Settings::getOptions().getDefaultFile(), Settings::Manager::getFile());
    EXPECT_FALSE(Settings::Manager::getFile().exists()); // first run until the first save

    struct StartDefault
    {
        unsigned id;
        int value;
    };
    // Only the first entry names its type, and the loop takes the element type of the list from
    // it, so the entry placed first has to keep that name.
    for (auto const& d : { StartDefault { Settings::Id::audio_engine_layers, 7 },
                           { Settings::Id::chord_seek_mode, 1 },
                           { Settings::Id::tempo_lock, 5 },
                           { Settings::Id::style_switch, 1 },
                           { Settings::Id::section_auto_fill, 0 },
                           { Settings::Id::double_click_time_frame, 200 },
                           { Settings::Id::vapi_enabled, 0 } })
        EXPECT_EQ(Settings::getInt(d.id), d.value) << d.id;
    EXPECT_EQ(Settings::getString(Settings::Id::vapi_ip), "127.0.0.1");

    auto const user = m_home.folder().getChildFile("Documents").getChildFile("vantelo");
    EXPECT_EQ(getAppUserDirectory(), user);
    struct Folder
    {
        unsigned id;
        char const* name;
    };
    for (auto const& f : { Folder { Settings::Id::styles_directory, "styles" },
                           { Settings::Id::pads_directory, "pads" },
                           { Settings::Id::songs_directory, "songs" },
                           { Settings::Id::banks_directory, "banks" },
                           { Settings::Id::presets_directory, "presets" },
                           { Settings::Id::programs_directory, "programs" },
                           { Settings::Id::audio_directory, "audio" },
                           { Settings::Id::audio_loops_directory, "audio_loops" },
                           { Settings::Id::lyrics_directory, "lyrics" },
                           { Settings::Id::patterns_directory, "patterns" },
                           { Settings::Id::bundles_directory, "bundles" } })
    {
        // Start-up does two things for each folder, and both are checked: it stores the full path
        // in the option and makes the folder on disk.
        EXPECT_EQ(Settings::getString(f.id), user.getChildFile(f.name).getFullPathName()) << f.name;
        EXPECT_TRUE(user.getChildFile(f.name).isDirectory()) << f.name;
    }
    // The defaults exist only in memory so far, so the manager has to count as modified until the
    // first save.
    EXPECT_TRUE(manager().isModified());
    ASSERT_TRUE(manager().save());
    EXPECT_TRUE(Settings::Manager::getFile().existsAsFile());
}

TEST_F(SettingsFixture, CreateKeepsAStoredWorkingFolderAndMakesItWhenMissing)
{
    auto const elsewhere = m_home.folder().getChildFile("music").getChildFile("styles");
    manager().setValue(Settings::Id::styles_directory, elsewhere.getFullPathName());
    // A relative path is not accepted as a working folder, so the next start puts the default pads
    // folder in its place. The absolute path above is kept, and its missing folder is made.
    manager().setValue(Settings::Id::pads_directory, "relative/pads");
    reload();
    EXPECT_EQ(Settings::getString(Settings::Id::styles_directory), elsewhere.getFullPathName());
    EXPECT_TRUE(elsewhere.isDirectory());
    EXPECT_EQ(Settings::getString(Settings::Id::pads_directory),
              getAppUserDirectory().getChildFile("pads").getFullPathName());
}

TEST(SettingsTable, KeysAreUniqueAndFoundExactly)
{
    std::set<std::string> seen;
    for (unsigned id = 0; id < Settings::kOptionsCount; ++id)
    {
        auto const& option = Settings::gSettingsOptions[id];
        if (option.isReserved())
        {
            // Reserved entries cannot be found by key and skip the uniqueness check below, so they
            // may share a key.
            EXPECT_EQ(Settings::findId(option.key), -1);
            continue;
        }
        // insert() reports false in second when an earlier option already has this key.
        EXPECT_TRUE(seen.insert(option.key).second) << option.key;
        EXPECT_EQ(Settings::findId(option.key), static_cast<int>(id));
    }
    EXPECT_STREQ(Settings::gSettingsOptions[Settings::kTotalElements].key, "total_elements");
    // The end row has a key in the table, yet findId must not return it.
    EXPECT_EQ(Settings::findId("total_elements"), -1);
    EXPECT_EQ(Settings::findId("LIB::TEMPO_LOCK"), -1);
    // Ids are positions in the table, so this fails when an option is inserted before this one.
    // The key is also the name in saved files, and changing a letter of it would lose the values
    // stored under it.
    EXPECT_EQ(Settings::findId("lib::arragner_fade_in_duration"), 73);
    EXPECT_EQ(Settings::findId("ul::virtual_keyboard_allow_key_mapping"), -1); // a free key
    // An id past the end of the table reads as 0.
    EXPECT_EQ(Settings::getInt(Settings::kOptionsCount + 5), 0);
    EXPECT_EQ(Settings::getString(Settings::kTotalElements), "");
}
} // namespace
