#pragma once

#include "kormi/Highlander.h"

namespace vantelo
{
class AudioSource;

/*  What the nodes of the audio graph need of the engine that renders them. The audio
    engine registers itself as the single instance; without one (tests, tools) a node
    assumes one audio thread and no root.
*/
class IAudioGraph : public Highlander<IAudioGraph>
{
public:
    ~IAudioGraph() override = default;

    /*  Number of audio threads the engine renders with (the device thread counts as
        one): the running threads when there are any, else the count the engine will
        start with. Effect returns size their per-thread inputs with it. Message thread
        or the thread that prepares the tree.
    */
    virtual int numAudioThreads() = 0;

    /** The root node of the graph (the engine itself). */
    virtual AudioSource* audioRoot() = 0;
};
} // namespace vantelo
