#pragma once

#include "kormi/audio/PluginInstanceDefaults.h"
#include "vantelo/audio/PluginId.h"
#include "vantelo/audio/VInstrument.h"

namespace vantelo
{
/*  Placeholder for a plug-in that cannot be had here (not installed, moved, refused by
    its format, or a document read only for its data). It sits in a slot like any plug-in
    but makes no sound, takes no MIDI and shows no editor; it keeps the stored format,
    identity, name and raw state and reports them back, so that writing the document
    again stores the plug-in as it was read. T is AudioPlugin (effects) or VInstrument
    (instruments). Made with std::make_shared; may be destroyed on any thread.
*/
template <class T>
class Absent : public kormi::audio::PluginInstanceDefaults<T>
{
public:
    Absent(juce::String format, PluginId id, juce::String name)
        : kormi::audio::PluginInstanceDefaults<T>(nullptr), m_format(std::move(format)), m_id(id),
          m_name(std::move(name))
    {
    }

    const juce::String getName() const override { return m_name; }
    int getNumPrograms() override { return 0; }

    void getStateInformation(juce::MemoryBlock& destination) override
    {
        if (&destination == &m_state)
            return;
        if (m_state.isEmpty()) // copying an empty block hands memcpy a null pointer
            destination.reset();
        else
            destination = m_state;
    }

    void setStateInformation(const void* data, int size) override
    {
        if (data == nullptr || size <= 0)
            m_state.reset();
        else
            m_state.replaceAll(data, (size_t) size);
    }

    /** The stored format, identity and name; other fields are left as they were. */
    void fillInPluginDescription(juce::PluginDescription& description) const override
    {
        description.pluginFormatName = m_format;
        description.deprecatedUid = m_id.uid;
        description.uniqueId = m_id.uniqueId;
        description.name = m_name;
        description.descriptiveName = m_name;
    }

    juce::String const& getFormat() const noexcept { return m_format; }
    PluginId getId() const noexcept { return m_id; }

private:
    juce::String m_format;
    PluginId m_id;
    juce::String m_name;
    juce::MemoryBlock m_state;
};

/** Whether a plug-in is a placeholder of either form. */
inline bool isAbsent(AudioPlugin const* plugin)
{
    return dynamic_cast<Absent<AudioPlugin> const*>(plugin) != nullptr
           || dynamic_cast<Absent<VInstrument> const*>(plugin) != nullptr;
}
} // namespace vantelo
