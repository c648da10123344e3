// The SoundFont list "vantelo.soundfonts" as the registry reads it at start-up; what it
// reads is written back and read again the same.
#include "FuzzSupport.h"

#include "vantelo/plugins/SoundfontList.h"

// Seeds one list made by the writer, one bare root and one hand-written variant.
void fuzz::writeSeeds(Seeds& seeds)
{
    vantelo::SoundfontList list;
    list.m_soundfonts.add({ juce::File("/fonts/TimGM6mb.sf2"), 2, 129, true, true });
    list.m_soundfonts.add({ juce::File("/fonts/other font.sf3"), 3, 40, false, false });
    list.writeSoundfontsFile();
    juce::MemoryBlock bytes;
    // Loads what writeSoundfontsFile() has just put on disk, so this seed has the writer's own
    // form.
    vantelo::SoundfontList::soundfontsFile().loadFileAsData(bytes);
    seeds.add("list", bytes);
    seeds.add("empty-root", juce::String("<SOUNDFONTS/>"));
    // Differs from the seed above in its root tag, and carries trailing letters in banks, 2 as a
    // flag and no presets.
    seeds.add("lax", juce::String("<x><y file=\"/a.sf2\" banks=\"12abc\" std=\"true\" default=\"2\"/></x>"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const file = vantelo::SoundfontList::soundfontsFile();
    file.replaceWithData(data, size);

    // Arbitrary input need not match what the writer produces, so the two parsed lists are
    // compared rather than the file's bytes.
    vantelo::SoundfontList first;
    first.readSoundfontsFile();
    first.writeSoundfontsFile();
    vantelo::SoundfontList second;
    second.readSoundfontsFile();

    // Equal lengths come first because the loop indexes both lists up to first's size.
    check(first.m_soundfonts.size() == second.m_soundfonts.size(), "the list's length changed through the writer");
    for (int i = 0; i < first.m_soundfonts.size(); ++i)
    {
        auto const& a = first.m_soundfonts.getReference(i);
        auto const& b = second.m_soundfonts.getReference(i);
        check(a.file == b.file && a.banks == b.banks && a.presets == b.presets && a.std == b.std
                  && a.isDefault == b.isDefault,
              "an entry changed through the writer");
    }
}
