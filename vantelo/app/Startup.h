#pragma once

#include "kormi/IProgress.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/logger.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

/*  The decisions of the application's start-up, kept apart from the application
    object so that each can be checked on its own. Message thread.
*/
namespace vantelo::startup
{
/*  Log records made before the program's logger exists. flush() writes them to a
    logger oldest first, each at its own level and as the finished message (nothing in
    it is taken as a placeholder), and empties the queue.
*/
class PendingLogs
{
public:
    void push(int level, juce::String text) { m_records.push_back({ level, std::move(text) }); }
    void flush(spdlog::logger& logger);
    bool empty() const noexcept { return m_records.empty(); }

private:
    struct Record
    {
        int level;
        juce::String text;
    };
    std::deque<Record> m_records;
};

/** The file whose absence makes a first run scan plug-ins. */
inline constexpr char const* PLUGINS_FILE = "vantelo.plugins";

/** Scan at every start when so set; on a first run only when neither a file nor a
    folder "vantelo.plugins" is in the application-support folder. */
bool shouldScanPlugins(bool scanEveryStart, bool firstRun, juce::File const& appSupport);

/** The main window's size and state. */
struct Geometry
{
    int width = 0;
    int height = 0;
    bool fullScreen = false;

    bool operator==(Geometry const&) const = default;
};

/** The tag, and the option's key, of the geometry record. */
inline constexpr char const* GEOMETRY_TAG = "ui::main_window";

/** The record the main window stores when it closes: "width" and "height" only when
    it is not full screen, "full_screen" always. */
std::unique_ptr<juce::XmlElement> geometryRecord(Geometry const& geometry);

/** The fitted geometry with what the record holds put in (each attribute only when
    present); the fitted one when there is no record or reinstate is off. */
Geometry savedGeometry(Geometry fitted, juce::XmlElement const* record, bool reinstate);

/** How the main window is put on the screen. */
struct Placement
{
    bool centre = false;
    Geometry geometry;
    /** Minimum size set as resize limits (the no-display case only). */
    bool limits = false;

    bool operator==(Placement const&) const = default;
};

inline constexpr int MIN_WIDTH = 1220;
inline constexpr int MIN_HEIGHT = 800;
inline constexpr int MAX_SIZE = (1 << 30) - 1;

/*  Without a display: centred at the saved size and state, with a minimum size. On a
    display whose user area is larger in both directions: centred at the saved size
    and state. Otherwise: full screen, not centred.
*/
Placement place(std::optional<juce::Rectangle<int>> userArea, Geometry const& saved);

/** How a start-up option recalls the arranger. Each reads with the progress reporter
    and applies what it read; it logs its own failures. */
struct Recall
{
    /** Reads and applies the parsed "arranger.state" document. */
    std::function<void(juce::var const& state, IProgress*)> state;
    /** Reads and applies a preset file. */
    std::function<void(juce::File const& preset, IProgress*)> preset;
};

/** The name of the arranger state file in the application-support folder. */
inline constexpr char const* ARRANGER_STATE_FILE = "arranger.state";

/*  Applies option lib::arranger_recall_state: "" and "0" do nothing; "1" recalls
    "arranger.state" (nothing when it is missing or a folder, one critical record
    "Failed to recall arranger state: {0}" and no progress window when it is not JSON);
    any other text is a stored preset path, resolved for the preset kind and read under
    the progress window without being tested first.
*/
void applyStartupOption(juce::String const& option, juce::File const& appSupport, Recall const& recall);
} // namespace vantelo::startup
