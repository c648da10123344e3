#pragma once

#include "ombrix/Monolithic.h"
#include "ombrix/Sound.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ombrix
{
class Synth;

/*  Everything a layer can play: an ordered list of samples maps, each an ordered list
    of sounds. find() runs on the audio thread; maps are added while the instrument's
    edit lock holds the audio thread in silence; the editor's range edits run on the
    message thread and publish each sound's new key sets atomically.
*/
class Sounds
{
public:
    enum Selection : std::uint32_t
    {
        roundRobin = 1,
        random = 2,
        firstMatch = 4,
    };

    struct Map
    {
        std::uint32_t index = 0;
        juce::String file;
        std::unique_ptr<Monolithic> container;
        /** The samples container the map names, kept also while that file is missing:
            it is reported and written back, so the map plays again once the file returns. */
        juce::File containerFile;
        std::vector<std::shared_ptr<Sound>> sounds;
        std::vector<juce::String> groupNames;
        std::int32_t currentGroup = -1;
        bool embedded = false;
        bool modified = false;

        /** Moves s's low velocity to v; a lowered bound takes the neighbour below of the
            same key range along. Nothing when v is above s's high velocity. */
        void setLowVel(Sound* s, int v);
        /** Moves s's high velocity to v; a raised bound takes the neighbour above of the
            same key range along. Nothing when v is below s's low velocity. */
        void setHighVel(Sound* s, int v);
        /** Shifts s's ranges; nothing when they would leave 0..127 or, unless force,
            overlap another sound (of currentGroup, when set). */
        void moveSound(Sound* s, int keyDelta, int velocityDelta, bool force);
    };

    Sounds();

    /** The sound that answers note and velocity under the selection rule, null when
        none does. Audio thread; allocates only while candidates grows. */
    std::shared_ptr<Sound> find(int note, int velocity);

    /** Appends a map filled by the samples-map reader: sets its index, raises
        maxSourceSampleRate and sets every sound's play count back to 0. */
    Map& add(std::shared_ptr<Map> map);

    /** Reads a samples map (".osamp" bytes) for layer and appends it. Throws
        std::runtime_error when the data is refused (nothing is appended then). */
    Map& addSamplesMap(char const* data, int size, Synth* layer, juce::Thread* thread);
    /** The same from a file; "Failed to open multi samples map file" when it cannot be
        read. */
    Map& addSamplesMap(juce::File const& file, Synth* layer, juce::Thread* thread);

    std::vector<std::shared_ptr<Map>> maps;
    std::uint32_t selection = roundRobin;
    std::vector<std::shared_ptr<Sound>> candidates;
    double maxSourceSampleRate = 0.0;
};
} // namespace ombrix
