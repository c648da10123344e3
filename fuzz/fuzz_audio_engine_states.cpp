// The audio engine's stored states: the device state (option 35) as the engine turns it
// into the device manager's set-up, and the master protection (option 41) as the engine
// prepares it and renders a block through it.
#include "FuzzSupport.h"

#include "kormi/XmlHelpers.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/MasterProtection.h"

#include <cmath>

void fuzz::writeSeeds(Seeds& seeds)
{
    // Asks for no input channel yet names an input device, which leads to the last device check in
    // testOneInput(). JUCE reads the channel masks in base 2, so "11" means the first two outputs.
    seeds.add("device",
              juce::String("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Out\" "
                           "audioInputDeviceName=\"In\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"256\" "
                           "audioDeviceInChans=\"0\" audioDeviceOutChans=\"11\"/>"));
    // The lower-case root is there for the tag-name check, which compares first without and then
    // with regard to case.
    seeds.add("device-lower", juce::String("<devicesetup deviceType=\"JACK\"/>"));
    seeds.add("limiter", juce::String("<lib::audio_engine_limiter enabled=\"1\" threshold=\"-0.1\" ratio=\"24\" "
                                      "attack=\"0.1\" release=\"300\" make_up=\"-0.1\"/>"));
    seeds.add("limiter-off", juce::String("<lib::audio_engine_limiter enabled=\"0\" make_up=\"-200\"/>"));
}

// The same text goes to both readers, one after the other. A text that gives no device set-up
// skips only the first part, so the protection is prepared and rendered for each input.
void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const text = textOf(data, size);

    if (auto const setup = vantelo::AudioEngine::deviceSetupFromState(text))
    {
        // A root that differs from DEVICESETUP only in case must come back in capitals; a root
        // with quite another name is not judged here.
        if (setup->getTagName().equalsIgnoreCase("DEVICESETUP"))
            check(setup->getTagName() == "DEVICESETUP", "the device set-up keeps a root the device manager refuses");
        // The device manager reads the rate through JUCE's number reader.
        if (setup->hasAttribute("audioDeviceRate"))
        {
            auto const rate = setup->getDoubleAttribute("audioDeviceRate");
            // A rate without a number, such as "abc", reads as 0 and fails here, as do negative
            // and infinite ones. A missing attribute is accepted.
            check(std::isfinite(rate) && rate > 0.0, "the device set-up keeps a rate that is no positive number");
        }
        // A missing attribute reads as an empty string, not "0", so the rule applies only where no
        // input is asked for outright. The name may then be absent or empty.
        if (setup->getStringAttribute("audioDeviceInChans") == "0")
            check(!setup->hasAttribute("audioInputDeviceName")
                      || setup->getStringAttribute("audioInputDeviceName").isEmpty(),
                  "an input device is kept though no input channel is asked for");
    }

    auto const limiter = kormi::parseXml(text);
    vantelo::MasterProtection protection;
    constexpr int blockSize = 64;
    // setup() comes before process() and is given the block size that the buffer below has.
    protection.setup(limiter.get(), 48000.0, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    // The left channel swings close to full scale and the right has a quarter of that: sample 5 is
    // sin(1.5), about 0.997, against 0.249.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(channel, i, std::sin((float) i * 0.3f) * (channel == 0 ? 1.0f : 0.25f));
    protection.process(buffer);
    // process() works in place, so the buffer now holds the output, and each sample of both
    // channels is tested.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            check(std::isfinite(buffer.getSample(channel, i)), "the protection renders a sample that is not finite");
}
