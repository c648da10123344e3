#include "ombrix/Settings.h"

#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"
#include "ombrix/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace ombrix::Settings
{
namespace
{
/** The table as it was built at load time, copied before any manager or setter changed it. */
std::vector<Option> const& defaults()
{
    static std::vector<Option> const initial(std::begin(gSettingsOptions), std::end(gSettingsOptions));
    return initial;
}

double toSinglePrecision(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

juce::var fromText(uint32_t type, juce::String const& text)
{
    switch (type)
    {
        case Integer: return text.getIntValue();
        case Real: return toSinglePrecision(kormi::toDouble(text));
        default: return text;
    }
}

/** The element a value holds when it is a whole XML document that reads back as the
    very same text; null for any other text. Values come from the file or from views:
    they go through the guarded parser. */
std::unique_ptr<juce::XmlElement> elementOf(juce::String const& text)
{
    if (!text.trimEnd().endsWithChar('>'))
        return nullptr;
    auto element = kormi::parseXml(text);
    if (element == nullptr || kormi::oneLineText(*element) != text)
        return nullptr;
    return element;
}

void appendValue(juce::XmlElement& root, juce::String const& key, juce::String const& text)
{
    auto* value = root.createNewChildElement("VALUE");
    value->setAttribute("name", key);
    // A value that is itself an XML document is stored as a child element, as
    // juce::PropertiesFile does; it reads back as that element's one-line text.
    if (auto element = elementOf(text))
        value->addChildElement(element.release());
    else
        value->setAttribute("val", text);
}

juce::uint32 const kBinaryMagic = juce::ByteOrder::makeInt('P', 'R', 'O', 'P');
juce::uint32 const kCompressedMagic = juce::ByteOrder::makeInt('C', 'P', 'R', 'P');
constexpr size_t kLargestSettings = 4 << 20; // far above any real settings file

/** juce::PropertiesFile's binary form: a count, then zero-ended key and value texts. */
bool readBinary(juce::InputStream& in, juce::StringPairArray& out)
{
    juce::MemoryBlock block;
    in.readIntoMemoryBlock(block, static_cast<ssize_t>(kLargestSettings));
    if (block.getSize() < 4)
        return false;
    auto const* bytes = static_cast<char const*>(block.getData());
    auto const size = block.getSize();
    auto const count = juce::ByteOrder::littleEndianInt(bytes);
    size_t at = 4;
    auto text = [&]() {
        auto const length = strnlen(bytes + at, size - at);
        auto t = kormi::textFromBytes(bytes + at, length);
        at = std::min(size, at + length + 1);
        return t;
    };
    for (juce::uint32 i = 0; i < count && at < size; ++i)
    {
        auto const key = text();
        auto const value = text();
        if (key.isNotEmpty())
            out.set(key, value);
    }
    return true;
}

/** The stored keys and values in their order, in every form juce::PropertiesFile
    writes, read without handing it the file: its parser can hang or read past the
    text on a damaged one. False when the file is in no form read safely. */
bool readStored(juce::File const& file, juce::StringPairArray& out)
{
    juce::MemoryBlock bytes;
    if (file.getSize() > static_cast<juce::int64>(kLargestSettings) || !file.loadFileAsData(bytes))
        return false;
    if (bytes.getSize() >= 4)
    {
        auto const magic = juce::ByteOrder::littleEndianInt(bytes.getData());
        juce::MemoryInputStream raw(bytes.getData(), bytes.getSize(), false);
        raw.skipNextBytes(4);
        if (magic == kBinaryMagic)
            return readBinary(raw, out);
        if (magic == kCompressedMagic)
        {
            juce::GZIPDecompressorInputStream unzipped(raw);
            return readBinary(unzipped, out);
        }
    }
    auto const text = kormi::textFromBytes(bytes.getData(), bytes.getSize());
    auto const root = kormi::parseXml(text);
    if (root == nullptr || !root->hasTagName("PROPERTIES"))
        return false;
    for (auto* value : root->getChildWithTagNameIterator("VALUE"))
    {
        auto const name = value->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        if (auto* element = value->getFirstChildElement())
        {
            auto const oneLine = kormi::oneLineText(*element);
            if (!oneLine)
                return false; // text before an element: nothing we write holds it
            out.set(name, *oneLine);
        }
        else
        {
            out.set(name, value->getStringAttribute("val"));
        }
    }
    return true;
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
    // The table outlives its managers (the plug-in's module stays loaded while the host
    // makes and ends libraries): a new manager's values are its file's, or the defaults,
    // never what an earlier one was given (a samples folder of another user folder).
    auto const& initial = defaults();
    for (int n = 0; n < total_elements; ++n)
    {
        gSettingsOptions[n].value = initial[static_cast<size_t>(n)].value;
        gSettingsOptions[n].isDefault = initial[static_cast<size_t>(n)].isDefault;
    }
    load();
}

Manager::~Manager() = default;

void Manager::load()
{
    auto const file = getOptions().getDefaultFile();
    if (!file.existsAsFile())
        return;
    juce::StringPairArray stored(false);
    if (!readStored(file, stored))
    {
        // Every instance reads this file: a damaged one leaves the defaults, and is
        // kept beside the next save.
        auto const keep = file.getSiblingFile(file.getFileName() + ".unreadable");
        log().error("Failed to read settings {0}; defaults are used and the file is kept as {1}",
                    file.getFullPathName().toStdString(), keep.getFullPathName().toStdString());
        file.copyFileTo(keep);
        return;
    }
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
        if (!matched)
            m_pDynamicProperties->setValue(key, text);
    }
}

void Manager::setValue(int n, juce::var const& v)
{
    jassert(n >= 0 && n < total_elements);
    (void) defaults(); // taken before the first change
    auto& option = gSettingsOptions[n];
    option.value = option.type == Real ? juce::var(toSinglePrecision(static_cast<double>(v))) : v;
    option.isDefault = false;
}

bool Manager::save()
{
    juce::XmlElement root("PROPERTIES");
    for (int n = 0; n < total_elements; ++n)
        if (!gSettingsOptions[n].isDefault)
            appendValue(root, gSettingsOptions[n].key, gSettingsOptions[n].value.toString());

    auto const& dynamic = m_pDynamicProperties->getAllProperties();
    for (int i = 0; i < dynamic.size(); ++i)
        appendValue(root, dynamic.getAllKeys()[i], dynamic.getAllValues()[i]);

    return root.writeTo(getOptions().getDefaultFile());
}
} // namespace ombrix::Settings
