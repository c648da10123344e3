#include "LibraryKit.h"

#include "ombrix/ui/ForegroundProgress.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Synth.h"

#include "kormi/ui/TooltipWindow.h"
#include "ombrix/Packages.h"
#include "support/FileSizeLimit.h"
#include "support/ombrix/KorgFiles.h"
#include "support/ombrix/SineLibrary.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace library_actions_test
{
using ombrix::ui::Foreground;
using ombrix::ui::LibraryComponent;
using Class = LibraryComponent::Class;

/** A ".kmp" of one record over every key naming sample. */
juce::MemoryBlock multisample(char const* sample)
{
    testing_support::korg::Multisample m;
    m.records = { { 60, 127, sample } };
    return m.bytes();
}

juce::MemoryBlock korgSample()
{
    return testing_support::korg::sample(100);
}

class LibraryActions : public ombrix_testing::LibraryBrowserFixture
{
protected:
    // The editor must exist before panel() is called, since each panel is built on it.
    LibraryActions() { openEditor(); }

    std::unique_ptr<LibraryComponent> panel(Class cls)
    {
        auto p = std::make_unique<LibraryComponent>(*editor, cls);
        // The title is recorded even when nothing is chosen. An empty m_choice stands for a
        // cancelled dialog: done is then not called. Otherwise it is called at once, inside the
        // request. The lambda holds the fixture's this, so a panel must not outlive the test.
        p->m_chooseFiles = [this](LibraryComponent::Chooser const& c, LibraryComponent::Chosen done) {
            m_asked.push_back(c.title);
            if (!m_choice.isEmpty())
                done(m_choice);
        };
        return p;
    }

    /** The prompt on the panel's overlay answered with text. */
    static void answerPrompt(LibraryComponent& p, juce::String const& text)
    {
        // A failed ASSERT leaves just this helper, not the test that called it.
        auto* prompt = dynamic_cast<Foreground::TextInput*>(p.m_foreground.m_content);
        ASSERT_NE(prompt, nullptr);
        prompt->m_editor.setText(text, false);
        prompt->textEditorReturnKeyPressed(prompt->m_editor);
        EXPECT_FALSE(p.m_foreground.isVisible());
    }

    /** Waits until the task on the panel's overlay has ended and its panel gone. */
    static bool taskEnds(LibraryComponent& p)
    {
        // Content of another type, such as an error message, or no content at all also counts as
        // ended. The result is therefore true when no task was started, and false only if progress
        // is still shown after the timeout.
        return testing_support::pumpUntil(
            [&] { return dynamic_cast<Foreground::Progress*>(p.m_foreground.m_content) == nullptr; }, 5000);
    }

    juce::File sfzFolder() const { return m_home.folder().getChildFile("sfz"); }
    // Writes a file with one region. The sample is not checked, so a test can name one that does
    // not exist to get a failing import.
    juce::File sfz(juce::String const& name, juce::String const& sample)
    {
        auto const file = sfzFolder().getChildFile(name);
        touch(file, "<region> sample=" + sample + "\n");
        return file;
    }

    juce::Array<juce::File> m_choice;
    // Grows through the whole test, so the expected lists name every dialog so far, in order.
    std::vector<juce::String> m_asked;
};

TEST_F(LibraryActions, NewFoldersAreMadeWithTheirParents)
{
    auto p = panel(Class::InstrumentsRoot);
    p->createDirectory(instruments());
    auto* prompt = dynamic_cast<Foreground::TextInput*>(p->m_foreground.m_content);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->m_editor.getText(), "MyDirectory");
    // Neither "a" nor "b" exists yet, so one answer has to create both levels.
    answerPrompt(*p, "a/b");
    EXPECT_TRUE(instruments().getChildFile("a/b").isDirectory());
}

TEST_F(LibraryActions, ATakenNameIsANotice)
{
    testing_support::withDesktopWindows([this] {
        instruments().getChildFile("Taken").createDirectory();
        touch(instruments().getChildFile("Lead.oinst"));
        struct NoticeCase
        {
            char const* what;
            bool folder;
            juce::String name;
            juce::String notice;
        };
        // An empty child name resolves to the parent folder, which exists. "Lead" is typed without
        // an extension and still collides with Lead.oinst, so the check has to be made on the
        // finished file name.
        NoticeCase const cases[] = {
            { "an empty name is the folder itself", true, "", "A directory with this name already exists" },
            { "a folder", true, "Taken", "A directory with this name already exists" },
            { "an instrument", false, "Lead", "An instrument with this name already exists" },
        };
        auto p = panel(Class::InstrumentsRoot);
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            if (c.folder)
                p->createDirectory(instruments());
            else
                p->createInstrument(instruments(), false);
            answerPrompt(*p, c.name);
            auto* tips = kormi::ui::TooltipWindow::instance();
            ASSERT_NE(tips, nullptr);
            EXPECT_EQ(tips->getTipText(), c.notice);
            // The first two cases expect the same text, so the tip is put away before the next
            // case begins.
            tips->hideTip();
        }
        // A refused name must not leave a new instrument playing.
        EXPECT_EQ(processor->instrument(), nullptr);
    });
}

TEST_F(LibraryActions, NewInstrumentsArePlayedBeforeTheyAreWritten)
{
    struct Watcher : ombrix::PluginProcessor::Listener
    {
        void onInstrumentChanged(std::shared_ptr<ombrix::Instrument> i) override
        {
            existedWhenCurrent = i != nullptr && i->file.existsAsFile();
            ++changes;
        }
        // Starts as true so that the expected false has to come from a callback that really ran.
        bool existedWhenCurrent = true;
        int changes = 0;
    } watcher;
    processor->addInstrumentListener(&watcher);
    auto p = panel(Class::InstrumentsRoot);
    for (bool drums : { false, true })
    {
        SCOPED_TRACE(drums);
        p->createInstrument(instruments(), drums);
        EXPECT_EQ(dynamic_cast<Foreground::TextInput*>(p->m_foreground.m_content)->m_editor.getText(), "MyInstrument");
        juce::String const name = drums ? "Drums" : "Tone";
        answerPrompt(*p, name);
        auto const instrument = processor->instrument();
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->file, instruments().getChildFile(name + ".oinst"));
        EXPECT_EQ(instrument->kindFlags, drums ? 1u : 0u);
        ASSERT_EQ(instrument->layers.size(), 1u);
        EXPECT_EQ(instrument->layers.front()->chains.size(), drums ? 128u : 1u);
        // Tells the order: the file was absent when the listener was called, yet it exists by the
        // time the prompt has been answered.
        EXPECT_FALSE(watcher.existedWhenCurrent);
        EXPECT_TRUE(instrument->file.existsAsFile());
    }
    EXPECT_EQ(watcher.changes, 2);
    // The watcher is a local object, so it is taken off the processor before it goes out of scope,
    // and before another instrument is created.
    processor->removeInstrumentListener(&watcher);

    // An instrument that cannot be written says so.
    testing_support::FileSizeLimit limit(8);
    p->createInstrument(instruments(), false);
    answerPrompt(*p, "Cut");
    EXPECT_NE(waitForMessage(p->m_foreground, "Failed to Create Instrument"), nullptr);
}

TEST_F(LibraryActions, AFailedImportStopsTheRest)
{
    sfzFolder().createDirectory();
    wav("sfz/tone.wav", std::vector<float>(200, 0.25f));
    auto const first = sfz("First.sfz", "tone.wav");
    // missing.wav is never written, so the second of the three files fails.
    auto const broken = sfz("Broken.sfz", "missing.wav");
    auto const third = sfz("Third.sfz", "tone.wav");
    auto p = panel(Class::SamplesMapsRoot);
    std::vector<juce::File> chosen;
    p->m_tree.itemDoubleClicked = [&](juce::File const& f) { chosen.push_back(f); };
    // The order carries the check: First is written, Broken fails, and Third, which would succeed,
    // must not be reached. That leaves a single .osamp whose name begins with "First.".
    p->importFiles({ first, broken, third }, maps());
    ASSERT_TRUE(taskEnds(*p));
    EXPECT_NE(waitForMessage(p->m_foreground, "Failed to Import"), nullptr);
    auto const written = maps().findChildFiles(juce::File::findFiles, false, "*.osamp");
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].getFileName().startsWith("First."));
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(p->m_succeeded);

    // Two that succeed hand nothing back; folders alone do nothing and say nothing.
    p->m_foreground.hide();
    p->importFiles({ first, third }, maps());
    ASSERT_TRUE(taskEnds(*p));
    // That something does not happen can only be checked after giving late callbacks time to
    // arrive.
    testing_support::pumpMessages(30);
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(p->m_foreground.isVisible());
    p->importFiles({ sfzFolder() }, maps());
    ASSERT_TRUE(taskEnds(*p));
    testing_support::pumpMessages(30);
    EXPECT_FALSE(p->m_foreground.isVisible());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(LibraryActions, OneImportedMultisampleGoesToTheSelectedLayer)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    // Loads an instrument into the processor, so there is a layer for the import to go to.
    processor->setStateInformation(sine.instrument().getData(), (int) sine.instrument().getSize());
    auto const korg = m_home.folder().getChildFile("korg");
    korg.createDirectory();
    // The .kmp names its sample as "A.KSF", so that file is put in the same folder.
    korg.getChildFile("A.KSF").replaceWithData(korgSample().getData(), korgSample().getSize());
    auto const kmp = korg.getChildFile("Bells.kmp");
    kmp.replaceWithData(multisample("A.KSF").getData(), multisample("A.KSF").getSize());
    testing_support::pumpMessages(30); // the instruments library shown at the start closes

    editor->showSamplingLibrary(1);
    auto* p = dynamic_cast<LibraryComponent*>(editor->m_overlay.m_content);
    ASSERT_NE(p, nullptr);
    // This panel was made by the editor and not by panel(), so its dialog has to be replaced here.
    p->m_chooseFiles = [&](LibraryComponent::Chooser const& c, LibraryComponent::Chosen done) {
        m_asked.push_back(c.title);
        done({ kmp });
    };
    p->m_importKmp.triggerClick();
    auto* layer = processor->instrument()->layers.front().get();
    // The layer starts with one map, so a size of 2 means that the import was added behind it, and
    // back() is the new map.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return layer->sounds.maps.size() == 2; }, 5000));
    EXPECT_EQ(m_asked, std::vector<juce::String> { "Select KMP File(s)" });
    EXPECT_TRUE(juce::File(layer->sounds.maps.back()->file).getFileName().startsWith("Bells."));
    EXPECT_FALSE(editor->m_overlay.isVisible());
}

TEST_F(LibraryActions, TheButtonsReachTheTreesCallbacks)
{
    auto p = panel(Class::SamplesMapsRoot);
    std::vector<std::string> calls;
    // The tree's callbacks are replaced by recorders, so nothing is imported or converted and the
    // chosen files need not exist.
    p->m_tree.importFiles = [&](juce::Array<juce::File> const& files, juce::File& folder) {
        calls.push_back("import " + std::to_string(files.size()) + " into " + folder.getFileName().toStdString());
    };
    p->m_tree.convertAudio = [&](juce::File const& f, int format, bool instruments) {
        calls.push_back("convert " + f.getFileName().toStdString() + " " + std::to_string(format)
                        + (instruments ? " i" : " m"));
    };
    m_choice = { m_home.folder().getChildFile("a.sfz"), m_home.folder().getChildFile("b.sfz") };
    p->m_importSfz.triggerClick();
    testing_support::pumpUntil([&] { return !calls.empty(); }, 1000);
    // Has to wait until the first import is recorded: triggerClick() acts later, from the message
    // loop, so clearing earlier would turn that import into a cancelled one.
    m_choice.clear();
    p->m_importKmp.triggerClick(); // cancelled: nothing
    testing_support::pumpMessages(30);
    EXPECT_EQ(texts(p->convertMenu()), (std::vector<std::string> { "WAV", "AIFF", "FLAC" }));
    entry(p->convertMenu(), "AIFF").action();
    EXPECT_EQ(m_asked, (std::vector<juce::String> { "Select SFZ File(s)", "Select KMP File(s)" }));
    // AIFF is the second menu entry, hence format 1, and "m" stands for instruments being false in
    // a sample maps panel. The cancelled KMP dialog was asked for but left no call.
    EXPECT_EQ(calls, (std::vector<std::string> { "import 2 into SampleMaps", "convert SampleMaps 1 m" }));
}

TEST_F(LibraryActions, ExportsStoreSharedFilesOnceAndReportFailures)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    auto const folder = instruments().getChildFile("Set");
    folder.createDirectory();
    // Both copies refer to the same map and sample, so the package should hold four entries: two
    // instruments, one map and one sample file.
    instruments().getChildFile("Sine.oinst").copyFileTo(folder.getChildFile("One.oinst"));
    instruments().getChildFile("Sine.oinst").copyFileTo(folder.getChildFile("Two.oinst"));
    auto p = panel(Class::InstrumentsRoot);

    auto const package = m_home.folder().getChildFile("Set.onzp");
    m_choice = { package };
    p->exportItem(folder, false);
    ASSERT_TRUE(taskEnds(*p));
    EXPECT_EQ(m_asked, std::vector<juce::String> { "Export to" });
    testing_support::pumpMessages(30);
    EXPECT_FALSE(p->m_foreground.isVisible());
    juce::ZipFile zip(package);
    std::vector<std::string> names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.push_back(zip.getEntry(i)->filename.toStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Set/One.oinst", "Set/Two.oinst", "__MAPS__/Sine.osamp",
                                                 "__SAMPLES__/sine.ospl" }));

    struct FailureCase
    {
        char const* what;
        juce::File package;
        rlim_t limit;
        juce::String title;
    };
    // RLIM_INFINITY sets no bound, so the first case fails through its missing folder alone. In
    // the second the folder exists and the file can be opened, but writing stops at 1000 bytes.
    FailureCase const cases[] = {
        { "a package that cannot be created", m_home.folder().getChildFile("no/such/folder/Set.onzp"), RLIM_INFINITY,
          "Failed to open bundle file for writing" },
        { "a disk that fills up", m_home.folder().getChildFile("Cut.onzp"), 1000, "Export Failed" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_choice = { c.package };
        {
            // The task has to end inside this block, while the limit is in force; the limit is
            // lifted before the message is awaited.
            testing_support::FileSizeLimit limit(c.limit);
            p->exportItem(folder, false);
            ASSERT_TRUE(taskEnds(*p));
        }
        EXPECT_NE(waitForMessage(p->m_foreground, c.title), nullptr);
        EXPECT_FALSE(c.package.exists()); // no partial package is left
        p->m_foreground.hide();
    }
}

TEST_F(LibraryActions, NativeImportBringsAPackageIn)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    auto const package = m_home.folder().getChildFile("Sine.onzp");
    {
        juce::ZipFile::Builder builder;
        std::set<juce::File> added;
        ombrix::Exporter::addInstrument(builder, added, instruments(), instruments().getChildFile("Sine.oinst"), true,
                                        false);
        // The stream is closed at the end of this block, so the package is complete on disk before
        // it is imported.
        juce::FileOutputStream out(package);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }
    auto const target = instruments().getChildFile("Imported");
    target.createDirectory();
    auto p = panel(Class::InstrumentsRoot);
    m_choice = { package };
    p->importNative(target);
    ASSERT_TRUE(taskEnds(*p));
    EXPECT_TRUE(target.getChildFile("Sine.oinst").existsAsFile());
    EXPECT_TRUE(p->m_errorText.isEmpty());

    // Cancelling the dialog starts nothing.
    m_choice.clear();
    p->importNative(target);
    EXPECT_FALSE(p->m_foreground.isVisible());
    // The second title comes from the cancelled dialog: it was opened, but no task followed.
    EXPECT_EQ(m_asked, (std::vector<juce::String> { "Import", "Import" }));
}
} // namespace library_actions_test
} // namespace
