/*
 * Stands in for audio hardware with plain stored state. The type holds a fixed list of names, and
 * createDevice() turns a listed name into a Device carrying the type's channel counts. From then
 * on the Device answers queries from its own fields: open() fills in the channel masks, rate and
 * buffer size, while start() and stop() only flip a flag. The names, rates and buffer sizes it
 * reports do not depend on whether it is open.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace testing_support
{
/*  A device type for juce::AudioDeviceManager without hardware: its devices open at
    once, never start a thread and never call back. Each type lists the given device
    names (inputs and outputs the same unless `separate` is false, when the type has
    one list for both directions), the rates 44100 and 48000, the buffer sizes 256 and
    512, and the given numbers of input and output channels. A device whose name begins
    with "Broken" refuses to open.
*/
class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType(juce::String const& name, juce::StringArray devices, bool separate, int inputs, int outputs)
        : juce::AudioIODeviceType(name), m_devices(std::move(devices)), m_separate(separate), m_inputs(inputs),
          m_outputs(outputs)
    {
    }

    // Nothing to look up: the names are fixed by the constructor, so getDeviceNames() gives the
    // same list before and after a scan.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return m_devices; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // Matches by name, not by pointer, and ignores the direction. Null gives -1, and so does a
    // device whose name is not in the list.
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? m_devices.indexOf(device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return m_separate; }
    juce::AudioIODevice* createDevice(juce::String const& output, juce::String const& input) override
    {
        // One Device serves both directions and the output name wins: output "A" with input "B"
        // creates "A". The input name counts only when the output name is empty.
        auto const deviceName = output.isNotEmpty() ? output : input;
        if (!m_devices.contains(deviceName))
            return nullptr;
        // Ownership of the new device passes to the caller, as juce::AudioIODeviceType expects.
        return new Device(deviceName, getTypeName(), m_inputs, m_outputs);
    }

private:
    class Device final : public juce::AudioIODevice
    {
    public:
        Device(juce::String const& deviceName, juce::String const& deviceType, int inputs, int outputs)
            : juce::AudioIODevice(deviceName, deviceType), m_inputs(inputs), m_outputs(outputs)
        {
        }

        juce::StringArray getOutputChannelNames() override { return names("Out ", m_outputs); }
        juce::StringArray getInputChannelNames() override { return names("In ", m_inputs); }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open(juce::BigInteger const& in, juce::BigInteger const& out, double rate, int buffer) override
        {
            // In JUCE a non-empty string from open() means failure. Returning before any field is
            // set leaves the masks, rate, buffer size and open flag as they were.
            if (getName().startsWith("Broken"))
                return "The device is broken";
            m_activeIn = in;
            // Drops requested channels the device does not have by clearing the 256 bits from the
            // first missing one. With two inputs, a request for bits 0 to 3 keeps bits 0 and 1.
            // The outputs are trimmed the same way below.
            m_activeIn.setRange(m_inputs, 256, false);
            m_activeOut = out;
            m_activeOut.setRange(m_outputs, 256, false);
            // Zero or a negative value selects the default; a positive rate or buffer size is
            // taken as given, without a check against the lists above.
            m_rate = rate > 0 ? rate : 44100.0;
            m_buffer = buffer > 0 ? buffer : 512;
            m_open = true;
            return {};
        }
        void close() override { m_open = false; }
        bool isOpen() override { return m_open; }
        // The callback is neither stored nor told about the start, so it receives no blocks from
        // here.
        void start(juce::AudioIODeviceCallback*) override { m_playing = true; }
        void stop() override { m_playing = false; }
        bool isPlaying() override { return m_playing; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return m_buffer; }
        double getCurrentSampleRate() override { return m_rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return m_activeOut; }
        juce::BigInteger getActiveInputChannels() const override { return m_activeIn; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        // Numbers channels from 1: a count of 2 with prefix "Out " gives "Out 1" and "Out 2", and
        // a count of 0 gives an empty list.
        static juce::StringArray names(juce::String const& prefix, int count)
        {
            juce::StringArray result;
            for (int i = 1; i <= count; ++i)
                result.add(prefix + juce::String(i));
            return result;
        }

        int m_inputs, m_outputs;
        juce::BigInteger m_activeIn, m_activeOut;
        double m_rate = 44100.0;
        int m_buffer = 512;
        bool m_open = false, m_playing = false;
    };

    juce::StringArray m_devices;
    bool m_separate;
    int m_inputs, m_outputs;
};
} // namespace testing_support
