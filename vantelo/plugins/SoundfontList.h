#pragma once

#include "kormi/Highlander.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantelo
{
class AudioSource;
class IProgress;
class VInstrument;

/** One SoundFont the user can play, with a few facts about it. */
struct SoundfontDescription
{
    juce::File file;
    /** Number of bank groups the SoundFont lists (consecutive presets of one bank). */
    int32_t banks = 0;
    /** Number of presets over all banks. */
    int32_t presets = 0;
    /** A complete General MIDI set: bank 0 holds exactly 128 presets and bank 128 at least one. */
    bool std = false;
    bool isDefault = false;
};

/*  The list of SoundFonts of the plug-in registry ("vantelo.soundfonts" in the
    application-support folder): read, written, rebuilt by a scan of the SoundFont
    folders of the settings, and turned into SoundFont instruments. The registry
    derives from it, so these are the registry's own operations.

    Message thread only; the list has no lock.
*/
class SoundfontList : public Highlander<SoundfontList>
{
public:
    ~SoundfontList() override = default;

    /*  Replaces the list by the file's content. A file that yields no root element
        (missing or not XML) gives the fallback entry, "soundfonts/FluidR3 GM.sf2" in
        the user folder, when that file exists; a root without children gives an empty list.
    */
    void readSoundfontsFile();
    /** Writes the list over the file (replaced only once complete); failures are logged. */
    void writeSoundfontsFile() const;

    /*  Rebuilds the list from the SoundFont folders of the settings: every "*.sf2", then
        every "*.sf3", folder by folder, recursively. The default mark stays on the file
        that had it, else goes to the first General MIDI set. Without a folder setting
        the list is left empty and the file untouched. progress may be null.
    */
    void scanSoundfonts(IProgress* progress);

    /*  An instrument playing file (the last default entry's file when null) at bank and
        program. When existing already plays that file it is kept: both values given
        select them; -1 in either keeps its selection and stores what its channel plays.
        Null (logged at critical level) when file is null and no entry is the default.
    */
    std::shared_ptr<VInstrument> createSoundfont(juce::File const* file, int bank, int program,
                                                 std::shared_ptr<VInstrument> existing);

    /*  Swaps the instruments of sources between SoundFonts and external MIDI devices.
        With a SoundFont: General MIDI device instruments become SoundFont instruments of
        its file (channel 10 or program -1: bank 128 program 0; a program above 127:
        program 0), and SoundFont instruments move to its file keeping bank and program.
        Without one: SoundFont instruments of a General MIDI set become device
        instruments on channel 10 (bank 128) or their own channel, playing the same
        program as a General MIDI program. Sources that cannot be converted keep their
        instrument and are logged ("parent|source: reason"). Every source advances the
        progress, so it reaches 1 after the last one; a stop asked for in the progress is
        taken between two sources (logged with the count done). Logs the total replaced.
        Message thread; progress may be null.
    */
    void replaceInstruments(std::vector<AudioSource*> const& sources, SoundfontDescription const* soundfont,
                            IProgress* progress);
    /** One source of replaceInstruments; true when its instrument was replaced. */
    bool replaceInstrument(AudioSource* source, SoundfontDescription const* soundfont);

    /** The first listed file with the same file name (exact comparison); none when absent. */
    juce::File findByFileName(juce::String const& fileName) const;

    /** "vantelo.soundfonts" in the application-support folder. */
    static juce::File soundfontsFile();
    /** "soundfonts/FluidR3 GM.sf2" in the user folder. */
    static juce::File fallbackFile();

    juce::Array<SoundfontDescription> m_soundfonts;

    static constexpr unsigned int kOptionDirectories = 28;

protected:
    /** A new external MIDI device instrument; the registry makes it through its factory (pooled). */
    virtual std::shared_ptr<VInstrument> createMidiDeviceInstrument();
};
} // namespace vantelo
