/*
 * Shows a modal window with one row per downloadable item, where downloads are started and
 * cancelled. show() takes the descriptions from the caller, or queries them under a progress
 * display, and hands them to a new window that owns them together with one persistent Item for
 * each. A click runs through Child::buttonClicked to startDownload; the result comes back through
 * downloadFinished to updateUI, which sets the row's controls. The rows share the window's
 * m_downloading count, which blocks closing while it is above zero. The window deletes itself in
 * closeButtonPressed.
 */
#include "vantelo/ui/progress/DownloadManager.h"

#include "kormi/TimerCallback.h"
#include "kormi/platform/RevealInFileManager.h"
#include "kormi/ui/uidef.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/FreeKeys.h"

#include <curl/curl.h>

namespace vantelo::ui
{
namespace
{
constexpr int kItemMargin = 7;
constexpr int kChildMargin = 4;
constexpr int kChildRightExtra = 3;
constexpr int kGridGap = 3;
constexpr float kTitleFontHeight = 15.0f;
constexpr float kTextFontHeight = 13.0f;
constexpr int kProgressTimerMs = 100;

// updateUI tests these codes before its default branch, which passes other numbers to
// curl_easy_strerror. A code added here needs its own case there, or the user sees curl's text for
// that number.
constexpr int kResultOk = 0;
constexpr int kResultCancelled = 42;
constexpr int kResultMissing = 50;
constexpr int kResultDigest = 51;
constexpr int kResultCannotWrite = 100;

// The labels double as state: buttonClicked compares the button's text with kDownloadAll and
// kDownload to decide what a click does.
char const* const kDownloadAll = "Download All";
char const* const kDownload = "Download";
char const* const kCancel = "Cancel";
char const* const kShowInFinder = "Show In Finder";

/*  Hosts the row's persistent Item while the list box shows that row; the list box owns
    the holder and may move it to another row, the window owns the items. */
class RowHolder : public juce::Component
{
public:
    ~RowHolder() override { setItem(nullptr); }

    void setItem(DownloadManager::Item* item)
    {
        if (m_item == item)
            return;
        // If the item has meanwhile been added to another holder, this has no effect: JUCE
        // searches this component's own children and doesn't find it.
        if (m_item != nullptr)
            removeChildComponent(m_item);
        m_item = item;
        if (m_item != nullptr)
        {
            addAndMakeVisible(m_item);
            m_item->setBounds(getLocalBounds());
        }
    }

    void resized() override
    {
        if (m_item != nullptr)
            m_item->setBounds(getLocalBounds());
    }

    DownloadManager::Item* m_item = nullptr;
};

bool newer(DownloadManager::Descr const& d)
{
    // Strictly greater, so equal versions count as up to date: remote 1.3 against local 1.2 is
    // newer, 1.2 against 1.2 is not.
    return d.m_remoteVersion > d.m_localVersion;
}
} // namespace

//==============================================================================
void DownloadManager::show(unsigned int modeFlags, Descriptions* list, juce::ModalComponentManager::Callback* callback)
{
    // Owns the callback from the start, so an early return frees it. It leaves this pointer
    // through release() when the modal state begins.
    std::unique_ptr<juce::ModalComponentManager::Callback> owned(callback);
    if (list != nullptr && (modeFlags & kModeUpdateCheck) != 0)
    {
        if (list->isEmpty())
            return;
        bool applicationNewer = false;
        bool contentNewer = false;
        for (auto* d : *list)
        {
            if (d->m_type == Descr::Application)
                applicationNewer = newer(*d);
            else if (newer(*d))
                contentNewer = true;
        }
        if (!contentNewer && !applicationNewer)
            return;
        // Just the application is newer, so the first entry alone is kept; this relies on the
        // application being at index 0. A list of four shrinks by removeRange(1, 3) to one, and
        // the constructor then builds the small single-row window.
        if (!contentNewer)
            list->removeRange(1, list->size() - 1);
    }

    if (auto* open = instance())
    {
        open->toFront(true);
        return;
    }

    downloadsFolder().createDirectory();

    Descriptions local;
    if (list != nullptr)
    {
        // removeAndReturn(0) gives up ownership, so the entries move over in their order and the
        // caller's list ends up empty.
        while (!list->isEmpty())
            local.add(list->removeAndReturn(0));
    }
    else
    {
        // The lambda fills local by reference and local is read right afterwards, so this relies
        // on run() returning after the task has finished.
        IShowProgressAsync::run("Querying Kormion Server...", false, [&local, modeFlags](IProgress* progress) {
            if (progress != nullptr)
            {
                progress->message("Please wait...");
                progress->value(-1.0);
            }
            auto result = getDescriptions(modeFlags);
            while (!result.isEmpty())
                local.add(result.removeAndReturn(0));
        });
    }

    if (local.isEmpty())
    {
        // No modal state will begin, so the callback is told 0 by hand, the same result that
        // closeButtonPressed passes to exitModalState.
        if (owned != nullptr)
            owned->modalStateFinished(0);
        return;
    }

    auto* window = new DownloadManager(std::move(local));
    window->setVisible(true);
    // JUCE takes the callback over here. The last argument keeps JUCE from deleting the window on
    // dismissal, since closeButtonPressed does that itself.
    window->enterModalState(false, owned.release(), false);
}

DownloadManager::DownloadManager(Descriptions&& list)
    : juce::DocumentWindow("Download Manager", list.size() > 1 ? juce::Colours::black : juce::Colours::transparentWhite,
                           juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton, true)
{
    // The descriptions are taken over before the items are built, because each Child keeps a
    // pointer to its Descr. Both containers stay parallel: row i is m_descriptions[i] and
    // m_items[i].
    while (!list.isEmpty())
        m_descriptions.add(list.removeAndReturn(0));
    auto const n = m_descriptions.size();
    for (auto* d : m_descriptions)
        m_items.push_back(std::make_unique<Item>(*this, *d));
    if (n == 1)
        m_items.front()->child().makeExitVisible();

    int width = m_width;
    int height = m_height;
    if (n >= 2)
    {
        setUsingNativeTitleBar(true);
        setResizable(true, true);
    }
    else
    {
        // A lone entry gets a fixed-size window without a title bar, so there is no close button;
        // makeExitVisible above gives its row the "Dismiss" button instead.
        setTitleBarHeight(0);
        setOpaque(false);
        setDropShadowEnabled(false);
        m_listBox.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
        width = kSingleWidth;
        height = kSingleHeight;
    }
    m_listBox.setRowHeight(kRowHeight);
    m_listBox.setModel(this);
    m_listBox.setBounds(0, 0, width, height);
    // The list box is a member, so the window must not own it. Passing true resizes the window to
    // fit it, and the centring below uses that fitted size.
    setContentNonOwned(&m_listBox, true);
    centreWithSize(getWidth(), getHeight());
}

DownloadManager::~DownloadManager()
{
    // The size is written back from a window with two or more rows, so the fixed single-row size
    // never replaces it.
    if (m_descriptions.size() >= 2)
    {
        m_width = getWidth();
        m_height = getHeight();
    }
    // Tear-down runs from user to used: the list box leaves the window and its model first, then
    // the items go, and last the descriptions that the items point to.
    clearContentComponent();
    m_listBox.setModel(nullptr);
    m_listBox.updateContent();
    m_items.clear();
    m_descriptions.clear();
}

int DownloadManager::getNumRows()
{
    return m_descriptions.size();
}

DownloadManager::Item* DownloadManager::item(int row) const
{
    return row >= 0 && row < (int) m_items.size() ? m_items[(size_t) row].get() : nullptr;
}

// JUCE hands over ownership of existing, so it must be either returned or deleted. It may also ask
// for rows past the end, which get no component. A holder is reused for another row by swapping
// its item.
juce::Component* DownloadManager::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* holder = dynamic_cast<RowHolder*>(existing);
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    if (holder == nullptr)
    {
        delete existing;
        holder = new RowHolder();
    }
    holder->setItem(item(row));
    return holder;
}

void DownloadManager::closeButtonPressed()
{
    if (downloadsInProgress() > 0 || m_downloading > 0)
    {
        showMessage("Cannot Exit",
                    "It is strongly advised to download the additional content.\n\nHowever, if you wish to exit this "
                    "window, please cancel any downloads in progress.",
                    400, 250);
        return;
    }
    // Ends the modal state with 0 before the window goes. Nothing may touch a member after the
    // delete, and callers must return at once.
    exitModalState(0);
    delete this;
}

//==============================================================================
DownloadManager::Item::Item(DownloadManager& window, Descr& d)
    : m_panel(d.m_title, m_child = new Child(window, d), true)
{
    m_panel.m_title.m_fontHeight = kTitleFontHeight;
    m_panel.m_marginLeft = m_panel.m_marginRight = m_panel.m_marginTop = m_panel.m_marginBottom = 0.0f;
    m_panel.m_fillColour = juce::Colour(d.m_rowColour);
    addAndMakeVisible(m_panel);
}

DownloadManager::Item::~Item() = default;

void DownloadManager::Item::resized()
{
    // The clamp avoids negative sizes: at a width of 10, 10 - 14 gives -4 and the panel gets 0.
    m_panel.setBounds(kItemMargin, kItemMargin, juce::jmax(0, getWidth() - 2 * kItemMargin),
                      juce::jmax(0, getHeight() - 2 * kItemMargin));
}

//==============================================================================
DownloadManager::Item::Child::Child(DownloadManager& window, Descr& d) : m_window(window), m_descr(&d)
{
    m_info.setText(d.m_info, juce::dontSendNotification);
    m_info.setFont(juce::Font(kTextFontHeight));
    m_info.setJustificationType(juce::Justification::topLeft);
    m_info.setMinimumHorizontalScale(1.0f);
    addAndMakeVisible(m_info);

    if (!d.m_download.isEmpty())
    {
        m_download.setButtonText(d.m_download.toString(true) == downloadAllMarker().toString(true) ? kDownloadAll
                                                                                                   : kDownload);
        m_download.setJustificationType(juce::Justification::centredRight);
        m_download.addListener(this);
        addAndMakeVisible(m_download);
    }
    if (d.m_websiteText.isNotEmpty())
    {
        m_website.setButtonText(d.m_websiteText);
        m_website.setJustificationType(juce::Justification::centredRight);
        m_website.addListener(this);
        addAndMakeVisible(m_website);
    }

    m_status.setJustificationType(juce::Justification::centredLeft);
    m_status.setFont(juce::Font(kTextFontHeight));
    m_status.setColour(juce::Label::textColourId, kormi::ui::Constants::Color::SELECTION_MENU);
    addChildComponent(m_status);
    addChildComponent(m_progressBar);
    addChildComponent(m_dismiss);

    // The update flag wins when both are set, and the same choice picks the settings key when the
    // box is clicked.
    if ((d.m_modeFlags & kModeUpdateCheck) != 0 || (d.m_modeFlags & kModeMissingContent) != 0)
    {
        bool const update = (d.m_modeFlags & kModeUpdateCheck) != 0;
        m_option.setButtonText(update ? "Do not check for software/content updates"
                                      : "Do not check for missing content on startup");
        if (!update)
            m_option.setColour(juce::ToggleButton::textColourId, juce::Colour(0xFFC8C8C8));
        m_option.onClick = [this, update] {
            if (auto* manager = Settings::Manager::instance())
            {
                auto const key =
                    update ? Settings::FreeKey::message_box_version_update : Settings::FreeKey::check_missing_content;
                // The box says "Do not check" while the setting says whether to check, so the
                // state is inverted: a ticked box stores false.
                manager->getProperties().setValue(key, !m_option.getToggleState());
                manager->save();
            }
        };
        addAndMakeVisible(m_option);
    }

    // The timer must exist before updateUI runs, because that stops or starts it without a null
    // check.
    auto timer = std::make_unique<kormi::TimerCallback>([this](juce::Timer*) { timerTick(); });
    m_timer = std::move(timer);
    updateUI(nullptr);
}

DownloadManager::Item::Child::~Child()
{
    // The timer goes first, since its callback captures this and writes to a member.
    m_timer.reset();
}

void DownloadManager::Item::Child::timerTick()
{
    // Copies the atomic progress into the plain value. This runs every 100 ms, but just while
    // updateUI keeps the timer started.
    m_progressValue = m_progress.load();
}

void DownloadManager::Item::Child::makeExitVisible()
{
    m_dismiss.setButtonText("Dismiss");
    m_dismiss.setJustificationType(juce::Justification::centredRight);
    m_dismiss.addListener(this);
    m_dismiss.setVisible(true);
}

void DownloadManager::Item::Child::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;
    juce::Grid grid;
    grid.templateColumns = { Track(Fr(5)), Track(Fr(1)) };
    // The rows share the height 2:1:1:1 after the gaps: 109 pixels less three gaps of 3 leave 100,
    // so 40, 20, 20 and 20.
    grid.templateRows = { Track(Fr(2)), Track(Fr(1)), Track(Fr(1)), Track(Fr(1)) };
    grid.columnGap = juce::Grid::Px(kGridGap);
    grid.rowGap = juce::Grid::Px(kGridGap);
    // Takes rows first and then columns, as 1-based grid lines with the end excluded: (1, 5, 1, 3)
    // covers the whole grid. withArea wants both starts before both ends, hence the reordering.
    auto item = [](juce::Component& c, int r0, int r1, int c0, int c1) {
        return juce::GridItem(c).withArea(juce::GridItem::Property(r0), juce::GridItem::Property(c0),
                                          juce::GridItem::Property(r1), juce::GridItem::Property(c1));
    };
    grid.items.add(item(m_info, 1, 5, 1, 3));
    // The website link moves up a row when the download button needs the bottom one, so updateUI
    // calls resized() after changing that button's visibility.
    if (m_download.isVisible())
    {
        grid.items.add(item(m_website, 3, 4, 1, 3));
        grid.items.add(item(m_download, 4, 5, 1, 3));
    }
    else
    {
        grid.items.add(item(m_website, 4, 5, 1, 3));
    }
    grid.items.add(item(m_status, 3, 4, 1, 2));
    grid.items.add(item(m_progressBar, 4, 5, 1, 2));
    grid.items.add(item(m_dismiss, 2, 3, 1, 3));
    grid.items.add(item(m_option, 4, 5, 1, 2));
    auto area = getLocalBounds().reduced(kChildMargin);
    area.removeFromRight(kChildRightExtra);
    grid.performLayout(area);
}

void DownloadManager::Item::Child::updateUI(kormi::curl::Request::Response const* response)
{
    auto& d = *m_descr;
    // m_downloading must already be false when a finished download reports here; otherwise this
    // branch treats it as still running and ignores the response. The option is hidden because the
    // progress bar uses the same grid cell.
    if (m_downloading)
    {
        m_progressBar.setVisible(true);
        m_download.setButtonText(kCancel);
        m_status.setText("Downloading " + d.m_downloadFile.getFileName() + "...", juce::dontSendNotification);
        m_status.setVisible(true);
        m_option.setVisible(false);
        m_timer->startTimer(kProgressTimerMs);
        resized();
        return;
    }
    m_timer->stopTimer();
    if (response != nullptr)
    {
        m_progressValue = 0.0;
        m_progressBar.setVisible(false);
        m_download.setButtonText(kDownload);
        switch (response->result)
        {
            case kResultOk:
                m_status.setText("Download successful", juce::dontSendNotification);
                if (d.m_type == Descr::SoundFont)
                    if (auto* manager = PluginsManager::instance())
                        manager->scan("SF", true);
                break;
            case kResultCancelled: m_status.setVisible(false); break;
            case kResultMissing:
                m_status.setText("Download Failed: Unknown Error", juce::dontSendNotification);
                m_status.setVisible(true);
                return;
            // Returns instead of breaking, so the version text below can't replace the failure
            // message. The button already reads "Download" again, ready for another try.
            case kResultDigest:
                m_status.setText("Failed to verify file integrity: Please try downloading again.",
                                 juce::dontSendNotification);
                m_status.setVisible(true);
                return;
            case kResultCannotWrite:
                m_status.setText("Cannot open file for writing.", juce::dontSendNotification);
                break;
            default:
                m_status.setText(curl_easy_strerror((CURLcode) response->result), juce::dontSendNotification);
                break;
        }
        if (response->result != kResultCancelled)
            m_status.setVisible(true);
    }

    // Headers and items that aren't installed have no local version to report, so their button and
    // status stay as they are.
    if (d.m_type == Descr::Header || !d.isInstalled())
    {
        resized();
        return;
    }
    m_status.setVisible(true);
    if (newer(d))
    {
        m_status.setText("Available Update v" + d.m_remoteVersion.toString() + " >> Local v"
                             + d.m_localVersion.toString(),
                         juce::dontSendNotification);
        m_download.setVisible(!d.m_download.isEmpty());
        resized();
        return;
    }
    // After a download the result text stays; the up-to-date text is for a refresh without a
    // response.
    if (response == nullptr && d.m_type != Descr::Application)
        m_status.setText("Content exists and it's up to date", juce::dontSendNotification);
    m_download.setVisible(false);
    if (d.m_type == Descr::Application && d.m_downloadFile.existsAsFile())
    {
        m_download.setButtonText(kShowInFinder);
        m_download.setVisible(true);
    }
    resized();
}

void DownloadManager::Item::Child::showStatus(juce::String const& text)
{
    m_download.setVisible(false);
    m_status.setText(text, juce::dontSendNotification);
    m_status.setVisible(true);
    m_progressValue = 0.0;
}

void DownloadManager::Item::Child::downloadFinished(kormi::curl::Request::Response const& response)
{
    // Pairs with the increment in buttonClicked and never goes below zero. Without it
    // closeButtonPressed would go on refusing to close.
    if (m_window.m_downloading > 0)
        --m_window.m_downloading;
    updateUI(&response);
}

void DownloadManager::Item::Child::buttonClicked(juce::Button* button)
{
    if (button == &m_dismiss)
    {
        // This may delete the window and with it this Child, so nothing here may be used
        // afterwards.
        m_window.closeButtonPressed();
        return;
    }
    if (button == &m_website)
    {
        m_descr->m_website.launchInDefaultBrowser();
        return;
    }
    if (button != &m_download)
        return;

    // Starts the rows after row 0 by replaying a click on each. A row already downloading reads
    // "Cancel", fails the label test and so isn't cancelled by accident.
    if (m_download.getButtonText() == kDownloadAll)
    {
        // Every row, whether or not the list box shows it now.
        for (int row = 1; row < m_window.getNumRows(); ++row)
            if (auto* other = m_window.item(row);
                other != nullptr && other->child().m_download.getButtonText() == kDownload)
                other->child().buttonClicked(&other->child().m_download);
        m_download.setVisible(false);
        return;
    }
    if (m_downloading)
    {
        // Just raises the flag. The row keeps its downloading look until downloadFinished delivers
        // the result.
        m_cancelRequested = true;
        return;
    }
    if (m_descr->m_type == Descr::Application && m_descr->m_downloadFile.existsAsFile())
    {
        kormi::platform::revealInFileManager(m_descr->m_downloadFile);
        return;
    }
    // Counted before the start, so closing is refused from here on and downloadFinished has a
    // count to take back.
    ++m_window.m_downloading;
    startDownload(*this, *m_descr);
    updateUI(nullptr);
}
} // namespace vantelo::ui
