#include "vantelo/js/Js.h"
#include "vantelo/js/JsLibTesting.h"
#include "kormi/Strings.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <spdlog/spdlog.h>

#include <array>
#include <optional>
#include <utility>

namespace vantelo
{
namespace
{
/** The folder named by the single argument, or nothing (logged) when the call is wrong. */
std::optional<juce::File> folderArgument(juce::var::NativeFunctionArgs const& args)
{
    if (args.numArguments != 1)
    {
        spdlog::critical("Invalid number of arguments");
        return std::nullopt;
    }
    auto const path = args.arguments[0].toString();
    auto const folder = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (path.isEmpty() || !folder.exists())
    {
        spdlog::critical("File {0} does not exist", path.toStdString());
        return std::nullopt;
    }
    return folder;
}

/** The object held by member key of object, or null when it is missing or of another type. */
juce::DynamicObject* objectMember(juce::DynamicObject* object, juce::Identifier const& key)
{
    if (object == nullptr || !object->hasProperty(key))
        return nullptr;
    auto const& value = object->getProperty(key);
    return value.isObject() && !value.isMethod() ? value.getDynamicObject() : nullptr;
}

constexpr std::array<char const*, ArrangerMelody::TRACKS> kMelodyNames { "Left", "Right 1", "Right 2", "Right 3" };

/** Seconds resaveStylesInDirectory waits after each style; only a test changes it (ScopedResavePause). */
double g_resavePauseSeconds = 1.0;
} // namespace

ScopedResavePause::ScopedResavePause(double seconds) : m_previous(std::exchange(g_resavePauseSeconds, seconds)) {}

ScopedResavePause::~ScopedResavePause()
{
    g_resavePauseSeconds = m_previous;
}

js::Lib::Lib()
{
    setMethod("resaveStylesInDirectory", resaveStylesInDirectory);
    setMethod("applyMidiRangeToPresetsInDirectory", applyMidiRangeToPresetsInDirectory);
}

juce::var js::Lib::resaveStylesInDirectory(juce::var::NativeFunctionArgs const& args)
{
    auto const folder = folderArgument(args);
    if (!folder)
        return juce::var::undefined();

    juce::StringArray extensions;
    Resource::supportedFileExtensions(Resource::Type::Style, extensions);
    for (auto const& file : folder->findChildFiles(juce::File::findFiles, true, "*"))
    {
        if (!extensions.contains(file.getFileExtension(), false))
            continue;
        std::shared_ptr<Style> style(new Style(), mtd::Deleter<Style> {});
        bool read = false;
        IShowProgressAsync::run("Loading style " + file.getFileName(), true,
                                [&](IProgress* progress) { read = style->read(file, progress); });
        if (read)
            style->write(style->m_file);
        juce::Thread::sleep(juce::roundToInt(g_resavePauseSeconds * 1000.0));
        style.reset();
    }
    return juce::var::undefined();
}

juce::var js::Lib::applyMidiRangeToPresetsInDirectory(juce::var::NativeFunctionArgs const& args)
{
    auto const folder = folderArgument(args);
    if (!folder)
        return juce::var::undefined();

    ArrangerMelody const* melody = nullptr;
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
        melody = arranger->preset()->m_pMelody.get();

    for (auto const& file : folder->findChildFiles(juce::File::findFiles, true, "*.json"))
    {
        juce::var root;
        (void) kormi::parseJSON(kormi::loadText(file), root, file.getFullPathName());
        if (!root.isObject() || root.getDynamicObject() == nullptr)
        {
            spdlog::critical("File {0} does not contain a valid json object", file.getFullPathName().toStdString());
            continue;
        }
        auto* mixer = objectMember(root.getDynamicObject(), "mixer");
        auto* group = objectMember(mixer, "melody");
        if (group == nullptr || !group->getProperty("sources").isArray())
            continue;

        bool changed = false;
        for (auto const& element : *group->getProperty("sources").getArray())
        {
            auto* source = element.isObject() ? element.getDynamicObject() : nullptr;
            auto* range = objectMember(source, "midiRange");
            if (range == nullptr)
                continue;
            auto const name = source->getProperty("name").toString();
            int index = -1;
            for (size_t i = 0; i < kMelodyNames.size(); ++i)
                if (name == kMelodyNames[i])
                    index = (int) i;
            auto const* track = index >= 0 && melody != nullptr ? melody->track(index) : nullptr;
            if (track == nullptr)
                continue;
            auto const keys = track->m_midiRange.load();
            range->setProperty("min", keys.getStart());
            range->setProperty("max", keys.getEnd());
            changed = true;
        }
        if (changed && kormi::writeJSON(file, root))
            spdlog::info("File {0} has been re-saved", file.getFullPathName().toStdString());
    }
    return juce::var::undefined();
}
} // namespace vantelo
