/*
 * Counts the captured log records that report a chord around three setChord calls. With the
 * debug_log option on, only the call made while a Debug object is alive may add one.
 */
#include "vantelo/arranger/Debug.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Manager.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantelo;

TEST(Debug, ChordLinesNeedTheMarkerAndTheOption)
{
    testing_support::TempHome home;
    auto settings = Settings::Manager::create();
    settings->setValue(Settings::Id::debug_log, 1);
    Scale::createScales();
    {
        // The inner block ends the arranger before deleteScales, because the chords it was given
        // point to those scales.
        Arranger arranger;
        arranger.initialise();
        testing_support::LogCapture log;
        auto const chordLines = [&] {
            auto const records = log.records();
            // rfind with position 0 can match only at the start of the text, so this is a prefix
            // test.
            return std::count_if(records.begin(), records.end(),
                                 [](auto const& r) { return r.text.rfind("Chord set to", 0) == 0; });
        };
        auto* major = Scale::find("maj");
        ASSERT_NE(major, nullptr);
        arranger.setChord(Chord(Note(0), major));
        EXPECT_EQ(chordLines(), 0);
        {
            Debug marker;
            arranger.setChord(Chord(Note(2), major));
            EXPECT_EQ(chordLines(), 1);
        }
        arranger.setChord(Chord(Note(4), major));
        EXPECT_EQ(chordLines(), 1);
    }
    Scale::deleteScales();
    settings.reset();
    Settings::resetToDefaults();
}
