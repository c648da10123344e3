// The sampler's entity defaults file ("entities_defaults.json": per modulator key and per
// chunk id, a base-64 state), read when an editor opens. What a read takes in, the
// writer writes and the next read takes in the same.
#include "SamplerSupport.h"

#include "kormi/Strings.h"
#include "ombrix/EntityDefaults.h"

#include <cstring>

namespace
{
using Defaults = ombrix::Entity::Defaults;

/** Equal tables; compared by hand, since JUCE compares two empty blocks through memcmp of null. */
template <typename Map>
bool same(Map const& a, Map const& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || i->second.getSize() != j->second.getSize()
            || (i->second.getSize() != 0
                && std::memcmp(i->second.getData(), j->second.getData(), i->second.getSize()) != 0))
            return false;
    return true;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    Defaults builtIn;
    builtIn.installBuiltIn();
    seeds.add("built-in", builtIn.toJson());
    seeds.add("odd ids",
              juce::String(R"({"hierarchy": [{"id": "\ud83c\udfb9", "state": "4.AAAAAA=="}],)"
                           R"( "singletons": [{"id": 1e999, "state": "4.AAAAAA=="}, {"id": -1, "state": "1.AA=="},)"
                           R"( {"id": 1095585880, "state": "4.AAAAAA=="}]})"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    Defaults read;
    if (read.readJson(textOf(data, size)).failed())
    {
        check(read.byKey.empty() && read.byChunk.empty(), "a failed read left entries");
        return;
    }
    for (auto const& [key, block] : read.byKey)
        check(kormi::isWellFormed(key), "a modulator key that is not UTF-8");
    Defaults again;
    check(again.readJson(read.toJson()).wasOk(), "the written defaults do not read back");
    check(same(again.byKey, read.byKey), "the keyed states changed through the writer");
    check(same(again.byChunk, read.byChunk), "the chunk states changed through the writer");
}
