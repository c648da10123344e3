#pragma once

#include <cstdint>
#include <string>

namespace sfzero
{
/*  One SFZ region as the reader builds it: what its group set, then what the region
    itself set. A plain value, copied whole from the group record into each region.
    Texts hold UTF-8 and have no length limit.
*/
struct Region
{
    /** The loop modes as written in the SFZ; none means no "loop_mode" was given. */
    enum LoopMode : std::int32_t
    {
        sampleLoop = 0,
        noLoop = 1,
        oneShot = 2,
        loopContinuous = 3,
        loopSustain = 4,
    };

    enum Trigger : std::int32_t
    {
        attack = 0,
        release = 1,
        first = 2,
        legato = 3,
    };

    /** An amplitude envelope (seconds, sustain in percent) or its velocity amounts. */
    struct EG
    {
        float delay = 0.0f;
        float start = 0.0f;
        float attack = 0.0f;
        float hold = 0.0f;
        float decay = 0.0f;
        float sustain = 0.0f;
        float release = 0.0f;
    };

    std::string sample;
    std::string defaultPath;
    std::string groupLabel;
    std::int32_t lokey = 0;
    std::int32_t hikey = 127;
    std::int32_t lovel = 0;
    std::int32_t hivel = 127;
    std::int32_t trigger = attack;
    std::int32_t group = 0;
    std::int32_t groupOrdinal = 0;
    std::int64_t offBy = 0;
    std::int64_t offset = 0;
    std::int64_t end = 0;
    bool negativeEnd = false;
    std::int32_t loopMode = sampleLoop;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    std::int32_t transpose = 0;
    std::int32_t tune = 0;
    std::int32_t pitchKeycenter = 60;
    std::int32_t pitchKeytrack = 100;
    std::int32_t bendUp = 200;
    std::int32_t bendDown = -200;
    float volume = 0.0f;
    float pan = 0.0f;
    float ampVeltrack = 100.0f;
    EG ampeg { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f };
    EG ampegVeltrack;

    /** The line (from 1) of the header that started the record. */
    std::int32_t line = 0;
    /** Why the region must not be imported, empty when it may; refusalLine is the line
        of the opcode that refused it. A group's refusal passes to its regions. */
    std::string refusal;
    std::int32_t refusalLine = 0;

    /** Back to the defaults above. */
    void clear() { *this = Region(); }
};
} // namespace sfzero
