#include "FuzzSupport.h"

#include "kormi/Strings.h"
#include "kormi/crypto/AESOutputStream.h"

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace juce
{
// JUCE's own step of the message loop (juce_linux_Messaging.cpp): runs one waiting
// message, false when none waits. runDispatchLoopUntil would sleep 1 ms when idle.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace fuzz
{
namespace
{
juce::File& scratchFolder()
{
    static juce::File folder;
    return folder;
}

void removeScratch()
{
    if (scratchFolder() != juce::File())
        scratchFolder().deleteRecursively();
}

void makeScratch()
{
    juce::String base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    if (juce::File("/dev/shm").isDirectory() && std::getenv("TMPDIR") == nullptr)
        base = "/dev/shm";
    scratchFolder() = juce::File(base).getChildFile("vantelo-fuzz-" + juce::String((int) getpid()));
    scratchFolder().deleteRecursively();
    if (scratchFolder().createDirectory().failed())
        fail("cannot create the scratch folder");
    std::atexit(removeScratch);
}
} // namespace

Seeds::Seeds(juce::File folder) : m_folder(std::move(folder))
{
    if (m_folder.createDirectory().failed())
        fail("cannot create the seed folder");
}

void Seeds::add(juce::String const& name, void const* data, size_t size)
{
    if (!m_folder.getChildFile(name).replaceWithData(data, size))
        fail("cannot write a seed");
}

void Seeds::add(juce::String const& name, juce::MemoryBlock const& bytes)
{
    add(name, bytes.getData(), bytes.getSize());
}

void Seeds::add(juce::String const& name, juce::String const& text)
{
    add(name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::File scratchFile(juce::String const& name)
{
    return scratchFolder().getChildFile(name);
}

juce::File writeScratch(juce::String const& name, uint8_t const* data, size_t size)
{
    auto file = scratchFile(name);
    if (!file.replaceWithData(data, size))
        fail("cannot write the scratch file");
    return file;
}

juce::String textOf(uint8_t const* data, size_t size)
{
    return kormi::textFromBytes(data, size);
}

void fail(char const* what)
{
    std::fprintf(stderr, "Harness check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

juce::MemoryBlock protect(juce::MemoryBlock const& content, int hint1, int hint2)
{
    TestKeys keys;
    keys.setHintKey1(hint1);
    keys.setHintKey2(hint2);
    juce::MemoryOutputStream out;
    {
        kormi::crypto::AESOutputStream aes(
            juce::OptionalScopedPointer<juce::OutputStream>(&out, false),
            juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(&keys, false));
        aes.write(content.getData(), content.getSize());
        aes.flush();
    }
    return out.getMemoryBlock();
}
} // namespace fuzz

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // FUZZ_LOG=1 keeps the log, to see why a reproducer takes the path it takes.
    if (std::getenv("FUZZ_LOG") == nullptr)
        spdlog::set_level(spdlog::level::off);
    fuzz::makeScratch();
    auto const home = fuzz::scratchFile("home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

    juce::initialiseJuce_GUI();
    fuzz::startProgram();
    // JUCE keeps its objects deleted at shutdown in a function-local static array. It
    // must exist before the exit handler is registered, so that it is destroyed after
    // the handler has run shutdownJuce_GUI (static objects and exit handlers unwind in
    // reverse order), not before.
    {
        struct Probe : juce::DeletedAtShutdown
        { } probe; }
    std::atexit([] {
        fuzz::stopProgram();
        juce::shutdownJuce_GUI();
    });

    for (int i = 1; i < *argc; ++i)
    {
        constexpr char const* option = "-write_seeds=";
        if (std::strncmp((*argv)[i], option, std::strlen(option)) != 0)
            continue;
        fuzz::Seeds seeds(juce::File((*argv)[i] + std::strlen(option)));
        fuzz::writeSeeds(seeds);
        std::printf("Seeds written to %s\n", seeds.folder().getFullPathName().toRawUTF8());
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzz::testOneInput(data, size);
    // What the input posted to the message thread runs now, as it would in the program.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
    return 0;
}
