/*
 * Leads start-up through its modal steps by calling run() again from each dialog's completion
 * callback with the next step number. The callbacks hold the chain by shared pointer, so it lives
 * as long as a dialog is open. A step that shows nothing falls through to the next in the same
 * call, and finish is reached once on each path. useApplicationSteps() fills in the content steps
 * and must be called before run().
 */
#include "vantelo/app/StartupChain.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/app/LocalContent.h"
#include "vantelo/ui/progress/DownloadManager.h"

namespace vantelo::startup
{
namespace
{
// The modal result of the "Yes" button. Other results, a cancelled dialog included, keep the old
// folder, and the chain goes on just the same.
constexpr int kQuestionYes = 1;
constexpr int kQuestionWidth = 640;
constexpr int kQuestionHeight = 480;
} // namespace

juce::File Chain::legacyMarker()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support/Polvane Audio/PLXSampler/404. Re. Dav. Ovidud.uz1");
}

juce::String Chain::questionText()
{
    return juce::String("PLXSampler is being redundant. Vantelo now comes with a new sampler which has been "
                        "implemented for the needs of a professional software arranger.\n\n")
           + "Polvane Audio has created the sound library again using the new sampler and alike or better audio "
             "samples.\n\n"
           + "Note that you must use the download manager to download the new content.\n\n"
           + "Would you like to delete now the old samples and free space from your hard drive?";
}

// The progress object is captured by reference and must outlive the chain. The SoundFont's path is
// captured by value.
void Chain::useApplicationSteps(Chain& chain, IShowProgressAsync& progress, juce::File const& soundFont)
{
    using vantelo::ui::DownloadManager;
    chain.missingContent = [] { return DownloadManager::missingContent(false); };
    chain.hasCatalogue = [] { return DownloadManager::catalogueAddress().isNotEmpty(); };
    chain.showDownloads = [](juce::ModalComponentManager::Callback* callback) {
        DownloadManager::show(DownloadManager::kModeMissingContent, nullptr, callback);
    };
    chain.installLocalContent = [&progress, soundFont] {
        // The sampler plug-in imports its library here, on the message thread that loads it.
        (void) LocalContent::installSamplerLibrary(LocalContent::contentFolder(), nullptr);
        // Comes after the sampler's library, since install() holds the first bank back while that
        // library is carried but not installed. Both results are dropped: a failure does not stop
        // the chain.
        progress.show("Installing Content", false, [soundFont](IProgress* reporter) {
            (void) LocalContent::install(LocalContent::contentFolder(), soundFont, reporter);
        });
    };
}

void Chain::run(std::shared_ptr<Chain> chain, int step, bool downloadsShown)
{
    if (step <= 0)
    {
        if (chain->settings != nullptr && chain->marker.exists())
        {
            auto const marker = chain->marker;
            auto* callback = juce::ModalCallbackFunction::create([chain, marker](int result) {
                if (result == kQuestionYes)
                    legacyFolder(marker).deleteRecursively(false); // links are removed, never followed
                // Saved after each answer and before the next step, so the answer is stored even
                // if a later step is cut short.
                if (chain->saveSettings)
                    chain->saveSettings();
                run(chain, 1);
            });
            auto ask = chain->ask ? chain->ask
                                  : [](kormi::PropertySetEx& properties, juce::ModalComponentManager::Callback* cb) {
                                        kormi::ui::MsgBox::Options options;
                                        options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL
                                                        | kormi::ui::MsgBox::Options::HUGE;
                                        options.caption1 = "Yes";
                                        options.caption2 = "No";
                                        return kormi::ui::MsgBox::showOnce(properties, kQuestionId, kQuestionTitle,
                                                                           questionText(), options, cb);
                                    };
            // True means the callback will carry on to step 1, so this call must end here. False
            // means the callback is already deleted and the chain goes on below. Doing both would
            // run finish twice.
            if (ask(*chain->settings, callback))
                return;
        }
        step = 1;
    }
    if (step == 1)
    {
        if (chain->missingContent && chain->missingContent())
        {
            // Without an address the download manager could only report a failed query.
            if (chain->hasCatalogue && !chain->hasCatalogue())
            {
                if (chain->installLocalContent)
                    chain->installLocalContent();
            }
            else if (chain->showDownloads)
            {
                // The only place that passes true on, so finish learns that the download manager
                // was shown. A local installation leaves the flag as it came in.
                chain->showDownloads(juce::ModalCallbackFunction::create([chain](int) { run(chain, 2, true); }));
                return;
            }
        }
    }
    if (chain->finish)
        chain->finish(downloadsShown);
}
} // namespace vantelo::startup
