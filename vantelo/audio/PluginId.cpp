/*
 * Reads a plug-in identity from a JSON object; an absent key leaves its field at 0, which matches
 * nothing.
 */
#include "vantelo/audio/PluginId.h"

#include "kormi/JSON.h"

PluginId::PluginId(juce::DynamicObject const& object)
{
    static const juce::Identifier uidKey("uid"), uniqueIdKey("uniqueId");
    if (object.hasProperty(uidKey))
        uid = kormi::jsonInt(object.getProperty(uidKey), 0);
    if (object.hasProperty(uniqueIdKey))
        uniqueId = kormi::jsonInt(object.getProperty(uniqueIdKey), 0);
}
