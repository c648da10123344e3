// The JSON files the application reads by itself at a start or on a click, each given the
// texts that once overflowed the stack or left UTF-16 halves in a string: a '-' before a
// quote, then nesting far past the reader's limit or an escaped surrogate pair. Each
// reader refuses them as the file it reads, logs why, and goes on.

#include "kormi/JSON.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Json.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
namespace hostile_json_test
{
struct Input
{
    char const* what;
    std::string text;
};

std::vector<Input> inputs()
{
    auto const deep = [](size_t levels) { return "{\"memories\": [-'," + std::string(levels, '[') + "]}"; };
    return {
        { "200000 levels after -'", deep(200000) },
        { "2000 levels after -'", deep(2000) },
        { "an escaped pair after -'", "{\"memories\": [-', '\\ud83c\\udfb9'], \"name\": '\\ud83c\\udfb9'}" },
    };
}

struct Reader
{
    char const* name;
    /** Reads the text as the reader's own file would hold it; true when it was refused. */
    std::function<bool(juce::File const& folder, std::string const& text)> refuses;
};

juce::File written(juce::File const& file, std::string const& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(file.replaceWithData(text.data(), text.size()));
    return file;
}

std::vector<Reader> readers()
{
    return {
        { "a memory bank",
          [](juce::File const& folder, std::string const& text) {
              vantelo::Bank bank(written(folder.getChildFile("Bank 1.json"), text));
              return bank.isUnreadable() && bank.getMemories() == vantelo::Bank::Slots {};
          } },
        { "an arranger preset",
          [](juce::File const& folder, std::string const& text) {
              vantelo::IArranger::Preset preset;
              return !preset.read(written(folder.getChildFile("preset.json"), text), nullptr);
          } },
        { "a chord pattern",
          [](juce::File const& folder, std::string const& text) {
              vantelo::Pattern pattern;
              return !pattern.read(written(folder.getChildFile("pattern.json"), text));
          } },
        { "the shared memory pool",
          [](juce::File const&, std::string const& text) {
              vantelo::MemoryPool::Shared pool;
              auto const file = written(pool.getFile(), text);
              pool.create(nullptr);
              auto const aside = file.getSiblingFile(file.getFileName() + ".unreadable");
              bool const setAside = !file.exists() && aside.loadFileAsString().toStdString() == text;
              aside.deleteFile();
              return setAside && pool.getPrototypes().empty();
          } },
        { "the settings side file",
          [](juce::File const& folder, std::string const& text) {
              auto const file = written(folder.getChildFile("vantelo.jconfig"), text);
              vantelo::Settings::Json json(file);
              return json.getRootObject() != nullptr && json.getRootObject()->getProperties().isEmpty()
                     && file.getSiblingFile("vantelo.jconfig.unreadable").existsAsFile();
          } },
        { "the download catalogue",
          [](juce::File const&, std::string const& text) {
              auto const body = juce::String::fromUTF8(text.data(), (int) text.size());
              return vantelo::ui::DownloadManager::readCatalogue(body, vantelo::ui::DownloadManager::kModeUser)
                  .isEmpty();
          } },
    };
}
} // namespace hostile_json_test
} // namespace

TEST(HostileJSONFiles, EveryReaderRefusesThemAndGoesOn)
{
    using namespace hostile_json_test;
    testing_support::TempHome home;
    auto const folder = home.folder().getChildFile("files");
    vantelo::Settings::AutoReinstate presets(vantelo::Settings::Id::presets_directory, folder.getFullPathName());
    testing_support::LogCapture log;
    for (auto const& reader : readers())
        for (auto const& input : inputs())
        {
            log.clear();
            EXPECT_TRUE(reader.refuses(folder, input.text)) << reader.name << ": " << input.what;
            // Each says so, except the catalogue, whose empty list tells the user.
            if (std::string(reader.name) != "the download catalogue")
            {
                EXPECT_FALSE(log.texts(spdlog::level::err).empty()) << reader.name << ": " << input.what;
            }
        }
}
