/*
 * Runs script code against instruments that the fixture has written to the library folder, and
 * compares the answers with what C++ reads from the same files or holds in memory. Most checks go
 * through eval, which turns the value of an expression into text, so one table can hold numbers,
 * names and missing values alike. Script globals last from one run to the next within a test, and
 * several tests rely on that by opening an instrument in one call and using it in a later one. The
 * library has to be started before the host is fetched and the files are written.
 */
#include "ombrix/js.h"

#include "LibraryFixture.h"
#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
/** Counts what an entity tells its listeners. */
struct ScriptCountingListener : ombrix::Entity::Listener
{
    // The int and float overloads have separate counters, so a test can tell which kind of change
    // was announced.
    void onParameterChanged(ombrix::Entity*, ombrix::Entity::Parameter<int>*) override { ++ints; }
    void onParameterChanged(ombrix::Entity*, ombrix::Entity::Parameter<float>*) override { ++floats; }
    void onBypassChanged(ombrix::Entity*, bool) override {}
    int ints = 0;
    int floats = 0;
};

/*  A started library (with its script host) and, in its Library folder, "Plain.oinst"
    (one default layer) and "Kits/Drums.oinst" (one per-note layer). */
class ScriptHost : public ombrix_testing::LibraryFixture
{
protected:
    // The library is started first, since both the host pointer and the folder the files go into
    // are taken after it.
    ScriptHost()
    {
        startLibrary();
        host = ombrix::js::instance();
        auto const library = m_library->getRoot(ombrix::Resource::Library);
        plain = library.getChildFile("Plain.oinst");
        writeInstrument(plain, false);
        writeInstrument(library.getChildFile("Kits/Drums.oinst"), true);
    }

    static void writeInstrument(juce::File const& file, bool percussion)
    {
        // The options and kind flags are set before initialise, and the layer is added after it.
        // The instrument is serialised to memory first and then put on disk in one step.
        ombrix::Instrument instrument;
        instrument.options = ombrix::Instrument::noReadAhead;
        instrument.kindFlags = percussion ? ombrix::Instrument::percussion : 0u;
        instrument.initialise();
        instrument.addLayer(ombrix::Instrument::createDefaultSynth(0, percussion));
        juce::MemoryBlock bytes;
        instrument.write(bytes);
        // "Kits/Drums.oinst" lies in a subfolder, which has to exist before the file can be
        // written.
        file.getParentDirectory().createDirectory();
        file.replaceWithData(bytes.getData(), bytes.getSize());
    }

    /** The instrument as C++ reads it. */
    std::unique_ptr<ombrix::Instrument> read(juce::File const& file) const
    {
        // Builds a fresh instrument from the file, so a test sees what is on disk and not the
        // state of an object some script still holds.
        auto instrument = std::make_unique<ombrix::Instrument>();
        instrument->options = ombrix::Instrument::noReadAhead;
        instrument->initialise();
        EXPECT_TRUE(instrument->read(file));
        return instrument;
    }

    /** Runs the statements of code and gives the value of its last one, an expression,
        as text: "undefined" for none, "error: ..." for a failure. */
    std::string eval(juce::String const& code)
    {
        // The split is at the last semicolon: "a(); b()" runs "a();" and then evaluates " b()".
        // Without a semicolon upToLastOccurrenceOf would return the whole text, and a lone
        // expression would run twice, doubling its side effects. The last expression must
        // therefore hold no semicolon, not even inside a string.
        auto const statements = code.containsChar(';') ? code.upToLastOccurrenceOf(";", true, false) : juce::String();
        auto result = host->run(statements);
        if (result.failed())
            return "error: " + result.getErrorMessage().toStdString();
        auto const value = host->engine().evaluate(code.fromLastOccurrenceOf(";", false, false), &result);
        if (result.failed())
            return "error: " + result.getErrorMessage().toStdString();
        // A void value converts to an empty text, so it is named here to keep it apart from a
        // script that returned an empty string.
        return value.isVoid() ? "undefined" : value.toString().toStdString();
    }

    juce::File script(juce::String const& text)
    {
        // Each call overwrites the same script.js, so a script has to be executed before the next
        // one is made.
        auto const file = m_home.folder().getChildFile("script.js");
        file.replaceWithText(text);
        return file;
    }

    // Borrowed from instance(); the fixture does not delete it.
    ombrix::js* host = nullptr;
    juce::File plain;
};

TEST_F(ScriptHost, MethodsAnswerAsTheyShould)
{
    // Counts and identifiers expected below come from these C++ copies of the same files, so the
    // table need not be changed when the default synth gets other processors or modulators.
    auto const drums = read(m_library->getRoot(ombrix::Resource::Library).getChildFile("Kits/Drums.oinst"));
    auto const instrument = read(plain);
    auto* processor = instrument->layers[0]->chains[0]->processor(0);
    ASSERT_NE(processor, nullptr);
    ASSERT_GT(processor->numModulators(), 0);
    auto const& firstInt = processor->intParameters();
    // getParameters lists the int parameters before the float ones, so its first entry is an int
    // parameter if there is one, else the first float parameter.
    auto const firstName = firstInt.empty() ? processor->floatParameters()[0].name : firstInt[0].name;

    // These two globals stay in the engine and are used by the table below, so a failure here has
    // to end the test.
    ASSERT_TRUE(host->run("var i = omLib.openInstrument(omLib.file('/Plain.oinst'));"
                          "var d = omLib.openInstrument(omLib.file('/Kits/Drums.oinst'));")
                    .wasOk());
    struct Case
    {
        char const* code;
        std::string result;
    };
    // The rows run in order on the same script objects: polyphony is compared with the file's
    // value before the next row sets it to 8. Comparisons come back as "1". A gain of 1e-9 would
    // be -180 dB, so its row shows that small positive gains also stop at -144.5. An index outside
    // the range, a path without a file, a missing argument and a method called without its object
    // give undefined and not an error.
    std::vector<Case> const cases = {
        { "omLib.gainToDecibels(1)", "0.0" },
        { "omLib.gainToDecibels(0)", "-144.5" },
        { "omLib.gainToDecibels(-2)", "-144.5" },
        { "omLib.gainToDecibels(1e-9) > -144.6", "1" },
        { "omLib.decibelsToGain(0)", "1.0" },
        { "omLib.decibelsToGain(-144.5)", "0.0" },
        { "omLib.decibelsToGain(-6) < 0.502 && omLib.decibelsToGain(-6) > 0.5", "1" },
        { "omLib.gainToDecibels()", "undefined" },
        { "omLib.file('/None.oinst')", "undefined" },
        { "omLib.file('')", "undefined" },
        { "omLib.file('/Plain.oinst').path()", "/Plain.oinst" },
        { "omLib.file('/').path()", "/" },
        { "omLib.openInstrument('/Plain.oinst')", "undefined" },
        { "omLib.openInstrument()", "undefined" },
        { "i.numLayers()", "1" },
        { "i.layer(-1)", "undefined" },
        { "i.layer(i.numLayers())", "undefined" },
        { "i.layer(0).numChains()", "1" },
        { "i.layer(0).chain(1)", "undefined" },
        { "i.layer(0).numInserts()", "1" },
        { "i.layer(0).chain(0).numProcessors()", std::to_string(instrument->layers[0]->chains[0]->numProcessors()) },
        { "i.layer(0).chain(0).processor(99)", "undefined" },
        { "i.layer(0).chain(0).processor(0).id()", processor->chunkId().toStdString() },
        { "i.layer(0).chain(0).processor(0).numModulators()", std::to_string(processor->numModulators()) },
        { "i.layer(0).chain(0).processor(0).numProcessors()", std::to_string(processor->numModulators()) },
        { "i.layer(0).chain(0).processor(0).modulator(0).id()", processor->modulator(0)->chunkId().toStdString() },
        { "i.layer(0).chain(0).processor(0).getParameters().length",
          std::to_string(processor->intParameters().size() + processor->floatParameters().size()) },
        { "i.layer(0).chain(0).processor(0).getParameters()[0].name()", firstName.toStdString() },
        { "i.inserts().numProcessors()", std::to_string(instrument->insertChain->numProcessors()) },
        { "i.layer(0).polyphony()", std::to_string(instrument->layers[0]->polyphony()) },
        { "i.layer(0).setPolyphony(8); i.layer(0).polyphony()", "8" },
        { "d.layer(0).numChains()", "128" },
        { "d.layer(0).chain(128)", "undefined" },
        { "d.layer(0).chain(60).numProcessors()", std::to_string(drums->layers[0]->chains[60]->numProcessors()) },
        { "var f = i.numLayers; f()", "undefined" },
        { "var a = omBrowser.getFilesOfInstruments('/Kits'); a.length + ' ' + a[0].path()", "1 /Kits/Drums.oinst" },
        { "omBrowser.getFilesOfInstruments('/').length", "2" },
        { "omBrowser.getFilesOfInstruments('/Nothing').length", "0" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
}

TEST_F(ScriptHost, LogRecordsAndFailures)
{
    // The capture has to exist before the first script line runs, since the records it gathers are
    // compared as a whole.
    testing_support::SamplerLogCapture log;
    // At this point Broken.oinst does not exist, so file gives undefined and openInstrument
    // returns without logging. The info call without an argument leaves no record either.
    EXPECT_EQ(eval("omLog.info(); omLog.info('plain {0}'); omLog.warn('w'); omLog.err('e');"
                   "omLib.openInstrument(omLib.file('/Broken.oinst'))"),
              "undefined");
    auto const broken = m_library->getRoot(ombrix::Resource::Library).getChildFile("Broken.oinst");
    broken.replaceWithText("no instrument");
    EXPECT_EQ(eval("omLib.openInstrument(omLib.file('/Broken.oinst'))"), "undefined");
    std::vector<std::pair<spdlog::level::level_enum, std::string>> records;
    for (auto const& r : log.records())
        records.emplace_back(r.level, r.text);
    // A script's warn arrives as err and its err as critical, one level up, while info keeps its
    // level. The braces in "plain {0}" come through as plain text and are not taken for a format
    // field. The last two records come from the second attempt, when the file exists but is no
    // instrument.
    decltype(records) const expected = {
        { spdlog::level::info, "plain {0}" },
        { spdlog::level::err, "w" },
        { spdlog::level::critical, "e" },
        { spdlog::level::critical, "Missing chunk HDER" },
        { spdlog::level::critical, "Failed to read instrument " + broken.getFullPathName().toStdString() },
    };
    EXPECT_EQ(records, expected);
}

TEST_F(ScriptHost, SetValueTellsOnlyOfRealFloatChanges)
{
    // Held by a shared pointer because the script objects registered below are given the
    // instrument together with a raw pointer to an entity inside it.
    auto instrument = std::make_shared<ombrix::Instrument>();
    instrument->options = ombrix::Instrument::noReadAhead;
    instrument->initialise();
    instrument->addLayer(ombrix::Instrument::createDefaultSynth(0, false));
    auto* entity = instrument->layers[0]->chains[0].get(); // a chain has int parameters
    ombrix::Entity* withFloats = instrument->layers[0]->chains[0]->processor(0);
    ScriptCountingListener chainListener, processorListener;
    entity->addListener(&chainListener);
    withFloats->addListener(&processorListener);
    // The engine keeps a reference-counted hold on a registered object, so the plain new needs no
    // matching delete.
    host->engine().registerNativeObject("chain", new ombrix::js::Entity(instrument, entity));
    host->engine().registerNativeObject("proc", new ombrix::js::Entity(instrument, withFloats));

    // Float parameters follow the int ones in getParameters, so the number of ints is the index of
    // the first float. With three ints it would be 3.
    auto const floatIndex = withFloats->intParameters().size();
    auto const current = withFloats->floatParameters()[0].value;
    auto const p = "proc.getParameters()[" + juce::String(static_cast<int>(floatIndex)) + "]";
    // Writing the value a float already has is not announced. This needs the printed number to
    // read back as the very same float.
    EXPECT_EQ(eval(p + ".setValue(" + juce::String(current) + ")"), "undefined");
    EXPECT_EQ(processorListener.floats, 0);
    // 123456 is a whole number that a float holds exactly, so both the script text and the C++
    // value can be compared for equality.
    EXPECT_EQ(eval(p + ".setValue(123456); " + p + ".value()"), "123456.0") << "stored, not clamped";
    EXPECT_EQ(processorListener.floats, 1);
    EXPECT_EQ(withFloats->floatParameters()[0].value, 123456.0f);

    auto const trigger = entity->intParameters()[0].value;
    // Int parameters differ from floats here: setting the same value again still reaches the
    // listener. The variable t stays defined for the next script.
    EXPECT_EQ(eval("var t = chain.getParameters()[0]; t.setValue(t.value()); t.name()"),
              entity->intParameters()[0].name.toStdString());
    EXPECT_EQ(chainListener.ints, 1) << "an unchanged int is still announced";
    EXPECT_EQ(entity->intParameters()[0].value, trigger);
    // 2.7 is cut to 2 when stored in an int parameter, and value() hands it back as a
    // floating-point number, hence "2.0".
    EXPECT_EQ(eval("t.setValue(2.7); t.value()"), "2.0");
    EXPECT_EQ(chainListener.ints, 2);
    // The listeners live on this stack frame, while the engine still has the objects registered
    // above, so they are taken off before they go out of scope.
    entity->removeListener(&chainListener);
    withFloats->removeListener(&processorListener);
}

TEST_F(ScriptHost, SaveRewritesTheFileAndObjectsOutliveTheirInstrument)
{
    // The two statements open the file separately and keep a parameter of one instrument and a
    // layer of the other. The closing 0 gives eval an expression to evaluate.
    EXPECT_EQ(eval("var p = omLib.openInstrument(omLib.file('/Plain.oinst')).layer(0).chain(0).processor(0)"
                   ".getParameters()[0];"
                   "var l = omLib.openInstrument(omLib.file('/Plain.oinst')).layer(0); 0"),
              "0");
    // The Instrument objects are gone; what was made from them still works.
    EXPECT_EQ(eval("p.setValue(p.value() + 1); l.setPolyphony(5); l.polyphony()"), "5");

    eval("var i = omLib.openInstrument(omLib.file('/Plain.oinst')); i.layer(0).setPolyphony(12); i.save()");
    // The file is read again in C++. The result is 12 and not 5, since the polyphony of 5 was set
    // on another instrument that was never saved.
    EXPECT_EQ(read(plain)->layers[0]->polyphony(), 12);
    // The search is for files and does not descend, so the Kits folder does not count and
    // Plain.oinst must be the one file left after saving.
    EXPECT_EQ(plain.getParentDirectory().findChildFiles(juce::File::findFiles, false).size(), 1) << "no temporary";
}

TEST_F(ScriptHost, RunsKeepGlobalsAndReportFailures)
{
    // The second script can use the variable of the first, and eval sees it too, so execute and
    // host work on the same globals.
    EXPECT_TRUE(ombrix::js::execute(script("var kept = 41;")).wasOk());
    EXPECT_TRUE(ombrix::js::execute(script("kept = kept + 1;")).wasOk());
    EXPECT_EQ(eval("kept"), "42");

    EXPECT_TRUE(ombrix::js::execute(m_home.folder().getChildFile("missing.js")).wasOk()) << "runs empty text";
    EXPECT_TRUE(ombrix::js::execute(script("var = ;")).failed());
    EXPECT_TRUE(ombrix::js::execute(script("throw 'stop';")).failed());
    // The limit makes the endless loop below end with an error after about 100 ms. It is set last
    // because it stays in force for later runs on this engine.
    host->engine().maximumExecutionTime = juce::RelativeTime::milliseconds(100);
    auto const result = ombrix::js::execute(script("while (true) { kept = kept + 1; }"));
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(result.getErrorMessage().isEmpty());
}
} // namespace
