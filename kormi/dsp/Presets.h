#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kormi::dsp
{
/*  The preset store of one built-in effect. A preset is a named copy of the effect's
    state block (its getStateInformation). Factory presets come with the application
    and are never written; user presets are kept in the user folder and their names
    begin with "U: ". Each effect has one file per folder, named after the effect:
    "Guitar AMP" reads guitar_amp_presets.json. A file is a JSON array of objects
    {"name": text, "state": lower-case hexadecimal of the state block}.

    Message thread only; the folders are shared by every effect and are set by the
    code that creates effects, before it constructs one.
*/
class Presets
{
public:
    enum Author : int32_t
    {
        factory = 0,
        user = 1,
    };

    struct Preset
    {
        juce::String name; ///< as shown and as written to "current_program"; user names begin with "U: "
        juce::MemoryBlock state;
        Author author = factory;
    };

    /** The factory folder, then the user folder. Both empty until set. */
    static juce::File m_workingDirectory_S[2];

    /** Sets both folders for the effects created next: "dsp"/"presets" in the resources
        folder (or, when that is not on disk, "Setup"/"dsp"/"presets" in the development
        root) and "dsp"/"presets" in the application-support folder, which is created.
        Called by the code that creates effects, before it constructs one. */
    static void chooseFolders(juce::File const& resources, juce::File const& appSupport, juce::File const& devRoot);

    /** The prefix of a user preset's stored name. */
    static constexpr char const* userPrefix = "U: ";

    Presets() = default;
    Presets(Presets const&) = delete;
    Presets& operator=(Presets const&) = delete;

    /** Remembers the processor, derives both file names from its name and loads the
        factory and then the user presets, replacing the list. Each file is read on its
        own: a folder that is not set gives no file name and no presets of that author,
        and a file that is there but is not a JSON array adds none (whatever the other
        file holds). */
    Presets& initialise(juce::AudioProcessor* processor);

    /** The first preset of that author whose name, without "U: ", equals name. */
    Preset* find(juce::String const& name, Author author);

    /** Stores the processor's current state under that name: overwrites the preset
        find() answers, or adds a user preset and sorts the list (factory first, then by
        stored name, code point by code point). */
    Preset* save(juce::String const& name, Author author);

    /** Removes the preset at that position; out of range does nothing. */
    void remove(int index);

    /** Writes the user presets, in list order, to the user file (an empty array when
        there are none), replacing it only once the new text is complete. Refuses,
        answering false, when there is no user file name or when the user file was not
        read at the last initialise (it did not parse, or is no array): writing then
        would lose the presets kept in it. */
    bool writeUserFile() const;

    /** writeUserFile, but only when a user preset was saved or removed since the last
        initialise or write, so an unchanged file stays as it is on disk. */
    bool writeUserFileIfChanged();

    std::vector<std::unique_ptr<Preset>> const& list() const { return m_presets; }
    int size() const { return (int) m_presets.size(); }
    /** The preset at that position, or null outside the list. */
    Preset* at(int index) const;

    juce::File const& file(Author author) const { return m_files[author]; }

    /** The effect's file name for a processor name ("EQ" gives eq_presets.json). */
    static juce::String fileNameFor(juce::String const& processorName);

    /** The current preset index of the effect, −1 for none; may lie outside the list.
        Read and written by the processor's program operations only. */
    int m_current = -1;

private:
    bool load(juce::File const& file, Author author);

    juce::AudioProcessor* m_processor = nullptr;
    juce::File m_files[2];
    std::vector<std::unique_ptr<Preset>> m_presets;
    bool m_userFileRead = false;
    bool m_changed = false; ///< a user preset was saved or removed since the last read or write
};
} // namespace kormi::dsp
