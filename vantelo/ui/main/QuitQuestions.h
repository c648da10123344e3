#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo
{
class Style;
class AudioSource;
} // namespace vantelo

namespace vantelo::ui
{
/*  The save questions a quit asks before the application ends, one after the other:
    the style the style editor edits (its history's question), then every other changed
    style or pad the application holds (the style editor's documents, the arranger's
    style, the arranger's pads), then the song editor's song. Yes saves through the File
    menu's save and goes on only once the document is written; No goes on; Cancel (or a
    box closed without an answer) ends the chain and the application keeps running.
    then runs when every question has been answered so. Message thread only.
*/
void askToSaveBeforeQuit(std::function<void()> then);

/** The changed styles and pads that a quit asks about after the edited one, each once, in that order. */
std::vector<std::shared_ptr<Style>> changedStyles();

/** "The style <name> has unsaved changes.\nDo you wish to save?" ("pad" for a pad). */
juce::String changedStyleQuestion(Style const& style, bool pad);

/*  A mixer edit of a style's track (its instrument, an insert effect) changes the style:
    the style that holds the source as one of its tracks is marked changed. Nothing for a
    source that no open style holds.
*/
void markOwningStyleChanged(AudioSource const* source);

/*  Watches a source over one mixer action: when it ends with another instrument or other
    insert effects than it began with, the owning style is marked changed.
*/
class StyleTrackEdit
{
public:
    explicit StyleTrackEdit(AudioSource* source);
    ~StyleTrackEdit();
    StyleTrackEdit(StyleTrackEdit const&) = delete;
    StyleTrackEdit& operator=(StyleTrackEdit const&) = delete;

private:
    std::vector<void const*> plugins() const;

    AudioSource* m_source;
    std::vector<void const*> m_before;
};

/*  SIGTERM or SIGINT: nothing may be asked. The style editor's documents and every other
    changed style the application holds are written as the style editor's crash backup,
    which is kept for the next start to offer (even when the page is not shown); the song
    editor's unsaved text is kept as its recovery copy. Message thread.
*/
void keepRecoveryCopy();
} // namespace vantelo::ui
