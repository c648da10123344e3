#pragma once

#include "kormi/PropertySetEx.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantelo
{
class IShowProgressAsync;
} // namespace vantelo

namespace vantelo::startup
{
/*  The modal steps between the opening of the main role and the main initialisation:
    the show-once question about the legacy sampler's sound library (its "Yes" deletes
    the old library folder), then the download manager in missing-content mode when
    required content is missing (or, without a catalogue address, the content this
    machine carries installed under a progress window), then the finishing step. Each step continues from its
    completion callback; every road ends in finish. Message thread only.

    The steps are given as functions so that the chain runs with fakes in tests; the
    application passes the real ones (MsgBox::showOnce, DownloadManager).
*/
struct Chain
{
    /** The legacy marker: application data + "Application Support/Polvane Audio/PLXSampler/…". */
    static juce::File legacyMarker();
    /** The folder deleted on "Yes": two levels above the marker. */
    static juce::File legacyFolder(juce::File const& marker)
    {
        return marker.getParentDirectory().getParentDirectory();
    }

    static constexpr char const* kQuestionId = "plx_redundancy";
    static constexpr char const* kQuestionTitle = "PLXSampler Redundancy";
    static juce::String questionText();

    juce::File marker = legacyMarker();
    kormi::PropertySetEx* settings = nullptr;
    /** Shows the question (false: not shown, callback deleted); default MsgBox::showOnce. */
    std::function<bool(kormi::PropertySetEx&, juce::ModalComponentManager::Callback*)> ask;
    std::function<bool()> missingContent;
    /** Opens the download manager in mode 2; calls the callback when it closes (or at once). */
    std::function<void(juce::ModalComponentManager::Callback*)> showDownloads;
    /** Whether a catalogue address is configured; unset counts as configured. */
    std::function<bool()> hasCatalogue;
    /** Installs the content this machine carries itself (no catalogue address); the
        chain then goes on, without the download manager. */
    std::function<void()> installLocalContent;
    /** Saves the start-up settings (the question's answer) before they are dropped. */
    std::function<void()> saveSettings;
    /** The main initialisation; downloadsShown tells whether the download manager was shown. */
    std::function<void(bool downloadsShown)> finish;

    /*  The application's own content steps: missingContent, hasCatalogue and
        showDownloads from the download manager, installLocalContent installing
        LocalContent::contentFolder() with this SoundFont under progress ("Installing
        Content"). The caller adds the settings and the finishing step.
    */
    static void useApplicationSteps(Chain& chain, IShowProgressAsync& progress, juce::File const& soundFont);

    /** Runs the chain from step (0 legacy question, 1 missing content, 2 finish). */
    static void run(std::shared_ptr<Chain> chain, int step, bool downloadsShown = false);
};
} // namespace vantelo::startup
