#pragma once

#include "kormi/crypto/AESStreamHandler.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/*  What every harness shares. A harness file defines the two functions below; the
    support defines libFuzzer's entry points around them:

    - LLVMFuzzerInitialize quietens the logger (unless FUZZ_LOG is set), points HOME and XDG_CONFIG_HOME at a
      scratch folder of this process (so nothing touches the user's settings), starts
      JUCE's message manager on this thread and then the harness's program (for
      Vantelo's harnesses the chord-type table; see startProgram). Started
      as `harness -write_seeds=DIR`, it writes the harness's seeds into DIR and exits.
    - LLVMFuzzerTestOneInput calls testOneInput, then runs the messages it posted.

    A harness aborts (a crash for libFuzzer) when a check of its own fails, such as a
    value that does not survive its own writer and reader.
*/
namespace fuzz
{
/** Writes seed files into one folder, named by the harness. */
class Seeds
{
public:
    explicit Seeds(juce::File folder);

    void add(juce::String const& name, void const* data, size_t size);
    void add(juce::String const& name, juce::MemoryBlock const& bytes);
    /** The text as UTF-8, without a terminating zero. */
    void add(juce::String const& name, juce::String const& text);

    juce::File const& folder() const { return m_folder; }

private:
    juce::File m_folder;
};

/** Defined once per program, by its support (VanteloSupport.cpp for Vantelo's
    harnesses, SamplerSupport.cpp for the sampler's fuzz_ombrix_*): what the program's
    start-up makes before any input, and takes down again at exit. */
void startProgram();
void stopProgram();

/** Defined by each harness: writes its seeds, made with the project's own writers. */
void writeSeeds(Seeds& seeds);

/** Defined by each harness: feeds one input to the reader. */
void testOneInput(uint8_t const* data, size_t size);

/** A file in this process's scratch folder (created on first use, removed at exit). */
juce::File scratchFile(juce::String const& name);

/** Replaces the scratch file's content with the bytes; returns the file. */
juce::File writeScratch(juce::String const& name, uint8_t const* data, size_t size);

/** The bytes as text, decoded as the project decodes text from files and peers
    (kormi::textFromBytes): text never reaches a reader undecoded. */
juce::String textOf(uint8_t const* data, size_t size);

/** The bytes read as a style document's JSON object (as the style file reads it);
    null when they are not one. `holder` keeps the parsed value alive. Vantelo's
    harnesses only (VanteloSupport.cpp). */
juce::DynamicObject* documentObjectOf(uint8_t const* data, size_t size, juce::var& holder);

/** Stops the run with a message when a harness check fails. */
[[noreturn]] void fail(char const* what);
inline void check(bool condition, char const* what)
{
    if (!condition)
        fail(what);
}

/** Key texts for the protected-file readers; the harness seeds are made with them. */
class TestKeys : public kormi::crypto::AESStreamHandler
{
public:
    juce::String AESKey1() const override { return "fuzz-key-one"; }
    juce::String AESKey2() const override { return "fuzz-key-two"; }
};

/** The bytes a protected writer makes of the content, with the given hints. */
juce::MemoryBlock protect(juce::MemoryBlock const& content, int hint1 = -1, int hint2 = -1);
} // namespace fuzz
