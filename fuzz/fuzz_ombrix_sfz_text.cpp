// SFZ text as the sampler's SFZ reader parses it into regions, with every syntax
// problem reported: each region's key and velocity bounds as read.
#include "SamplerSupport.h"

#include "ombrix/SFZReader.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("imported", sampler::made().sfz.loadFileAsString());
    seeds.add("every-header", juce::String("// comment\n<control> default_path=Samples/Piano Long/\n"
                                           "<global> volume=-3\n<master>\n<group> lokey=c2 hikey=b3 trigger=release\n"
                                           "<region> sample=a b.wav key=60 tune=-5 transpose=1 ampeg_release=0.5\n"
                                           "#define $KEY 62\n<region> sample=c.flac key=$KEY loop_mode=one_shot\n"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    int regions = 0, errors = 0;
    sfzero::Reader reader([&](sfzero::Region*) { ++regions; }, [&](juce::String const&) { ++errors; });
    reader.parse(reinterpret_cast<char const*>(data), size);
    (void) regions;
    (void) errors;
}
