#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vantelo
{
class IProgress;
class PluginsManager;
class Track;
} // namespace vantelo

namespace vantelo::startup
{
/*  The content a new machine needs, installed from this machine itself when no
    catalogue address is configured: what the application's resources folder carries
    under "Content", and the General MIDI SoundFont of the system's sound fonts.

    "Content/<folder>/<path>" goes to "<path>" in the working folder of the setting
    "lib::<folder>_directory" (the layout of the styles' download archive), only for the
    folders of the resource kinds. Files already there are kept as they are: they may be
    the user's. Version files ("version.txt") are written last, so that an installation
    cut short is tried again at the next start. The SoundFont becomes a symbolic link
    getAppUserDirectory()/"soundfonts/FluidR3 GM.sf2" to the system's file.

    Message thread or a progress task; the settings manager must exist (it knows the
    working folders).
*/
struct LocalContent
{
    /** getResourcesDirectory() / "Content". */
    static juce::File contentFolder();
    /** The system's General MIDI SoundFont (Debian's fluid-soundfont-gm). */
    static juce::File systemSoundFont();
    /** getAppUserDirectory() / "soundfonts/FluidR3 GM.sf2". */
    static juce::File soundFontLink();

    /*  Installs what content holds and links the SoundFont to soundFont. Reports each
        file on progress (may be null). Failures are logged and the rest goes on; the
        result names the first failure. The first bank waits (a warning) while content
        carries the sampler's library and it is not installed: its voices would be the
        SoundFont's in place of the sampler's.
    */
    static juce::Result install(juce::File const& content, juce::File const& soundFont, IProgress* progress);

    /*  The sampler's factory library that content/"ombrix" carries (the native package
        "Factory.onzp" and its "version.txt"), imported by the sampler plug-in's own
        package import (a sampler made for the purpose) whole into samplerStagingFolder(),
        moved into place in the sampler's folders, and then the library's version file,
        last; the staging folder goes once that is written. An import cut short (the
        staging folder left, or only temporary files in the factory folder) is done again.
        Nothing happens when that version is installed already, or when the factory folder
        holds instruments but no version file and no import was cut short (they may be the
        user's). A failed import leaves nothing in place and no version file, and fails.
        Message thread (the plug-in is loaded here).
    */
    static juce::Result installSamplerLibrary(juce::File const& content, IProgress* progress);
    /** The sampler's "Library" folder, and the hidden folder beside it that the factory
        library is imported into first. */
    static juce::File samplerLibraryFolder();
    static juce::File samplerStagingFolder();

    /*  The first bank, from its readable source (content/first-bank.json): each memory a
        preset of a factory style, its tempo and its melody voices ("Left", "Right 1" ..
        "Right 3": [bank, program] of the General MIDI SoundFont, or {"ombrix": an
        instrument's path below the sampler's factory library, "gm": [bank, program]}, the
        sampler playing that instrument when the library is installed, the SoundFont's
        program when not; "sounding" lists the
        strips not muted, by default those with a voice), written into the
        presets folder ("factory/<bank name>/NN <memory name>.json"), then the bank file
        "<bank name>.json" into the banks folder. Nothing is written when the bank file
        exists: it may be the user's by now. install() calls it for
        content/"first-bank.json".
    */
    static juce::Result writeFirstBank(juce::File const& source);

    /*  Gives every strip without an instrument the first preset (bank 0, program 0: the
        acoustic grand piano) of the General MIDI SoundFont, when the plug-ins manager
        lists soundFontLink() (else its default standard SoundFont); false when there
        is none. Message thread.
    */
    static bool givePianoToEmptyStrips(std::array<Track*, 4> const& strips, PluginsManager& plugins);
};
} // namespace vantelo::startup
