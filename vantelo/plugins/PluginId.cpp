#include "vantelo/plugins/PluginId.h"

PluginId::PluginId(juce::DynamicObject const& object)
{
    static const juce::Identifier uidKey("uid"), uniqueIdKey("uniqueId");
    if (object.hasProperty(uidKey))
        uid = (int) object.getProperty(uidKey);
    if (object.hasProperty(uniqueIdKey))
        uniqueId = (int) object.getProperty(uniqueIdKey);
}
