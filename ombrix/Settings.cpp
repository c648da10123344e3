#include "ombrix/Settings.h"

#include <cmath>

namespace ombrix::Settings
{
namespace
{
double toSinglePrecision(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

juce::var fromText(uint32_t type, juce::String const& text)
{
    switch (type)
    {
        case Integer: return text.getIntValue();
        case Real: return toSinglePrecision(text.getDoubleValue());
        default: return text;
    }
}

void appendValue(juce::XmlElement& root, juce::String const& key, juce::String const& text)
{
    auto* value = root.createNewChildElement("VALUE");
    value->setAttribute("name", key);
    // A value that is itself an XML document is stored as a child element, as
    // juce::PropertiesFile does; it reads back as that element's one-line text.
    if (auto element = juce::parseXML(text))
        value->addChildElement(element.release());
    else
        value->setAttribute("val", text);
}
} // namespace

juce::var const& getValue(int n)
{
    jassert(n >= 0 && n < total_elements);
    return gSettingsOptions[n].value;
}

juce::PropertiesFile::Options getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ombrix";
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support/Kormion/Ombrix";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

double velocityModeSpeed(double distance, double size, bool fine)
{
    double const sensitivity = getValue(fine ? ui_slider_fine_sensitivity : ui_slider_sensitivity);
    double const offset = getValue(fine ? ui_slider_fine_offset : ui_slider_offset);
    auto const phase = 1.5 + juce::jmin(0.5, offset + juce::jmax(0.0, distance - 1.0) / size);
    return sensitivity * 0.2 * (1.0 + std::sin(juce::MathConstants<double>::pi * phase));
}

//==============================================================================
bool Manager::DynamicProperties::save()
{
    auto* manager = Manager::instance();
    return manager != nullptr && manager->save();
}

Manager::Manager() : m_pDynamicProperties(std::make_unique<DynamicProperties>())
{
    load();
}

Manager::~Manager() = default;

void Manager::load()
{
    juce::PropertiesFile file(getOptions()); // every form it reads; a bad file gives no keys
    auto const& stored = file.getAllProperties();
    for (int i = 0; i < stored.size(); ++i)
    {
        auto const key = stored.getAllKeys()[i];
        auto const text = stored.getAllValues()[i];
        bool matched = false;
        for (int n = 0; n < total_elements; ++n)
        {
            auto& option = gSettingsOptions[n];
            if (key == option.key) // case-sensitive
            {
                option.value = fromText(option.type, text);
                option.isDefault = false;
                matched = true;
                break;
            }
        }
        if (! matched)
            m_pDynamicProperties->setValue(key, text);
    }
    // The file object goes without writing: nothing in it changed.
}

void Manager::setValue(int n, juce::var const& v)
{
    jassert(n >= 0 && n < total_elements);
    auto& option = gSettingsOptions[n];
    option.value = option.type == Real ? juce::var(toSinglePrecision(static_cast<double>(v))) : v;
    option.isDefault = false;
}

bool Manager::save()
{
    juce::XmlElement root("PROPERTIES");
    for (int n = 0; n < total_elements; ++n)
        if (! gSettingsOptions[n].isDefault)
            appendValue(root, gSettingsOptions[n].key, gSettingsOptions[n].value.toString());

    auto const& dynamic = m_pDynamicProperties->getAllProperties();
    for (int i = 0; i < dynamic.size(); ++i)
        appendValue(root, dynamic.getAllKeys()[i], dynamic.getAllValues()[i]);

    return root.writeTo(getOptions().getDefaultFile());
}
} // namespace ombrix::Settings
