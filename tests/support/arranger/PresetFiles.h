#pragma once

#include "support/TempHome.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace testing_support
{
/** Folders of the resource kinds a preset names (styles, pads, lyrics, presets, programs), inside a temporary home. */
class PresetFolders
{
public:
    TempHome m_home;
    juce::File m_styles = m_home.folder().getChildFile("styles");
    juce::File m_pads = m_home.folder().getChildFile("pads");
    juce::File m_lyrics = m_home.folder().getChildFile("lyrics");
    vantelo::Settings::AutoReinstate m_stylesDirectory { vantelo::Settings::Id::styles_directory,
                                                         m_styles.getFullPathName() };
    vantelo::Settings::AutoReinstate m_padsDirectory { vantelo::Settings::Id::pads_directory,
                                                       m_pads.getFullPathName() };
    vantelo::Settings::AutoReinstate m_lyricsDirectory { vantelo::Settings::Id::lyrics_directory,
                                                         m_lyrics.getFullPathName() };
    vantelo::Settings::AutoReinstate m_presetsDirectory { vantelo::Settings::Id::presets_directory,
                                                          m_home.folder().getChildFile("presets").getFullPathName() };
    vantelo::Settings::AutoReinstate m_programsDirectory { vantelo::Settings::Id::programs_directory,
                                                           m_home.folder().getChildFile("programs").getFullPathName() };
    bool m_made = m_styles.createDirectory() && m_pads.createDirectory() && m_lyrics.createDirectory();
};

/** A stereo 16-bit WAV file of samples, every one holding value (silent by default). */
void writeWav(juce::File const& file, int samples, float value = 0.0f, double sampleRate = 48000.0);

/*  A pad style file: the sections (name, kind) one bar each in numerator/4, then tracks
    "T0", "T1" ... each with key 60 at tick 0 for 100 ticks; options are the style's pad
    options (Style::FLAG_ONE_SHOT ...).
*/
void writePadStyle(juce::File const& file, std::vector<std::pair<char const*, int>> const& sections, int tracks,
                   unsigned ppq = 768, int numerator = 4, uint32_t options = 0);
} // namespace testing_support
