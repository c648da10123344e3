/*
 * Turns what is known at start-up into decisions: whether to scan plug-ins, how the window opens
 * and which arranger state is recalled. Apart from the queue of early log records, nothing is kept
 * between calls; each function works from its arguments. geometryRecord() writes the attributes
 * that savedGeometry() reads back, and the geometry that gives can go to place() for the final
 * position.
 */
#include "vantelo/app/Startup.h"
#include "kormi/Strings.h"

#include "kormi/JSON.h"
#include "kormi/XmlHelpers.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/resources/Resource.h"

#include <spdlog/spdlog.h>

namespace vantelo::startup
{
void PendingLogs::flush(spdlog::logger& logger)
{
    while (!m_records.empty())
    {
        // A reference into the queue, so the record is popped after it has been logged and not
        // before.
        auto const& record = m_records.front();
        auto const text = record.text.toStdString();
        // spdlog's levels run from 0 to 6; a record pushed with 9 is logged as 6.
        logger.log((spdlog::level::level_enum) juce::jlimit(0, 6, record.level), spdlog::string_view_t(text));
        m_records.pop_front();
    }
}

bool shouldScanPlugins(bool scanEveryStart, bool firstRun, juce::File const& appSupport)
{
    return scanEveryStart || (firstRun && !appSupport.getChildFile(PLUGINS_FILE).exists());
}

std::unique_ptr<juce::XmlElement> geometryRecord(Geometry const& geometry)
{
    auto record = std::make_unique<juce::XmlElement>(GEOMETRY_TAG);
    // A full-screen record carries no size, so savedGeometry() keeps the fitted size when it reads
    // the record back.
    if (!geometry.fullScreen)
    {
        record->setAttribute("width", geometry.width);
        record->setAttribute("height", geometry.height);
    }
    record->setAttribute("full_screen", geometry.fullScreen);
    return record;
}

Geometry savedGeometry(Geometry fitted, juce::XmlElement const* record, bool reinstate)
{
    if (!reinstate || record == nullptr)
        return fitted;
    // The settings file's numbers, read without JUCE's wrap: a size no int holds keeps the fitted one.
    fitted.width = kormi::intAttribute(*record, "width", fitted.width);
    fitted.height = kormi::intAttribute(*record, "height", fitted.height);
    // A record without this attribute opens a window that is not full screen, whatever the fitted
    // geometry said.
    fitted.fullScreen = record->hasAttribute("full_screen") && kormi::intAttribute(*record, "full_screen", 1) != 0;
    return fitted;
}

Placement place(std::optional<juce::Rectangle<int>> userArea, Geometry const& saved)
{
    if (!userArea)
        return { true, saved, true };
    // Both comparisons are strict: a saved 1280 by 1080 window on a 1920 by 1080 user area opens
    // full screen, because 1080 is not greater than 1080.
    if (userArea->getWidth() > saved.width && userArea->getHeight() > saved.height)
        return { true, saved, false };
    auto full = saved;
    full.fullScreen = true;
    return { false, full, false };
}

void applyStartupOption(juce::String const& option, juce::File const& appSupport, Recall const& recall)
{
    if (option.isEmpty() || option == "0")
        return;
    if (option == "1")
    {
        auto const file = appSupport.getChildFile(ARRANGER_STATE_FILE);
        if (!file.existsAsFile())
            return;
        juce::var state;
        if (auto const parsed = kormi::parseJSON(kormi::loadText(file), state, file.getFullPathName()); parsed.failed())
        {
            spdlog::critical("Failed to recall arranger state: {0}", parsed.getErrorMessage().toStdString());
            return;
        }
        IShowProgressAsync::run("Reinstating Arranger State...", false, [&recall, state](IProgress* progress) {
            if (recall.state)
                recall.state(state, progress);
        });
        return;
    }
    auto const preset = Resource::relativeToAbsolute(Resource::Type::Preset, option);
    IShowProgressAsync::run("Reinstating Arranger State...", false, [&recall, &preset](IProgress* progress) {
        if (recall.preset)
            recall.preset(preset, progress);
    });
}
} // namespace vantelo::startup
