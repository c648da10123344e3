/*
 * Runs the editor's row of buttons: it builds them from a table, lays them out, and turns clicks
 * into panels, menus, view changes or scripts. The table, the button array and the index constants
 * share one order, which layout, painting and click handling all rely on. Menus, dialogs and
 * overlay panels answer later, so their callbacks hold weak references and look up the instrument,
 * map or library again before acting. Closing the settings can lead on to a change of samples
 * folder, with the files moved if the user agrees.
 */
#include "ombrix/ui/PluginEditor.h"

#include "ombrix/FileUtils.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Settings.h"
#include "ombrix/js.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/ForegroundProgress.h"
#include "ombrix/ui/SettingsComponent.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
namespace
{
// One row of the button table. The constructor reads these rows and does not keep them.
struct ButtonSpec
{
    char const* name;
    int icon;
    // Alpha, red, green and blue from the top byte down; the leading FF makes the colour opaque.
    juce::uint32 colour;
    bool separator;
    int margin;
    // When false, the constructor clears the caption after creating the button, and resized() then
    // gives it the narrow icon-only width.
    bool keepsCaption;
};

// Row i becomes m_buttons[i], so the rows must stay in the order of the index constants such as
// LIBRARY, SPLIT and SETTINGS. Swapping two rows would swap what their clicks do.
constexpr std::array<ButtonSpec, 7> kButtons { {
    { "Library", 7, 0xFF99E6CD, false, 2, true },
    { "", 23, 0xFF99E6CD, true, 5, true },
    { "Sampling", 72, 0xFF796082, false, 0, true },
    { "", 74, 0xFF796082, true, 4, true },
    { "Zoom", 14, 0xFF42F2FD, false, 4, false },
    { "JS", 85, 0xFFCB76D4, false, 4, false },
    { "Settings", 12, 0xFFB5A311, false, 4, false },
} };

// Sizes in pixels. A captioned button adds kButtonPadding to its height and text width, one
// without a caption adds kEmptyExtra to its height, and kButtonGap follows either.
constexpr int kButtonPadding = 10;
constexpr int kEmptyExtra = 3;
constexpr int kButtonGap = 3;
constexpr int kSeparatorInset = 3;
constexpr float kSeparatorBrighter = 0.2f;
constexpr int kMovingSamplesWidth = 360;
constexpr int kMovingSamplesHeight = 200;
} // namespace

PluginEditor::Toolbar::Toolbar(PluginEditor& editor) : m_editor(editor)
{
    for (size_t i = 0; i < kButtons.size(); ++i)
    {
        auto const& spec = kButtons[i];
        auto button =
            std::make_unique<TextButtonWithIcon>(spec.name, spec.icon, juce::Colour(spec.colour), spec.separator);
        if (!spec.keepsCaption)
            button->setButtonText({});
        button->m_iconMargin = spec.margin;
        m_buttons[i] = std::move(button);
    }
    // With SPLIT on from the start, switching SAMPLING on gives view mode 3 rather than 2.
    m_buttons[SPLIT]->setToggleState(true, juce::dontSendNotification);
    for (auto& b : m_buttons)
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    // Kept as a replaceable function, so the JS button does not depend on a real file dialog.
    // Cancelling passes an empty File to done.
    m_chooseScript = [](std::function<void(juce::File const&)> done) {
        auto chooser = std::make_shared<juce::FileChooser>("Select Javascript File", juce::File(), "*.js");
        // launchAsync returns at once and the chooser must outlive the dialog. The callback
        // therefore holds a shared pointer to it.
        chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [chooser, done](juce::FileChooser const& c) { done(c.getResult()); });
    };
}

PluginEditor::Toolbar::~Toolbar()
{
    // Deletes the buttons in the destructor body, last one first, while the toolbar's other
    // members still exist.
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it)
        it->reset();
}

// Call after the instrument or its file has changed. Without an instrument the previous caption
// stays.
void PluginEditor::Toolbar::update()
{
    if (auto const instrument = m_editor.m_processor.instrument())
    {
        auto const name = FileUtils::displayName(instrument->file.getFileNameWithoutExtension(), 3);
        if (name != m_buttons[LIBRARY]->getButtonText())
        {
            m_buttons[LIBRARY]->setButtonText(name);
            m_buttons[LIBRARY]->repaint();
        }
    }
    // A new caption changes the width of the Library button and so the position of every visible
    // button after it.
    resized();
    repaint();
}

// Places visible buttons from left to right. With a height of 24, a caption 50 wide gives 24 + 50
// + 10 = 84, so the next button starts at 87, while an icon alone takes 24 + 3 = 27.
void PluginEditor::Toolbar::resized()
{
    int const H = getHeight();
    int remaining = getWidth();
    int x = 0;
    for (auto& b : m_buttons)
    {
        if (!b->isVisible())
            continue;
        auto const caption = b->getButtonText();
        int const w = caption.isNotEmpty() ? H + juce::roundToInt(m_font.getStringWidthFloat(caption)) + kButtonPadding
                                           : H + kEmptyExtra;
        b->setBounds(x, 0, std::max(w, 0), H);
        // Limits the step to the space left, so x stops at the toolbar's right edge. At a width of
        // 100, a step of 87 leaves 13, and the next step is 13 instead of 30. Buttons after that
        // start at 100, out of view.
        int const advance = std::min(remaining, w + kButtonGap);
        x += advance;
        remaining -= advance;
    }
}

void PluginEditor::Toolbar::paint(juce::Graphics& g)
{
    auto const background = editorSkin().window_toolbar_background;
    g.fillAll(background);
    g.setColour(background.brighter(kSeparatorBrighter));
    for (auto& b : m_buttons)
    {
        if (!b->m_separatorAfter)
            continue;
        int const h = b->getHeight();
        int const top = std::min(h, kSeparatorInset);
        // Insets the line at both ends without letting its height go negative. A button 24 high
        // gets 24 - 3 - 3 = 18, and one 4 high gets 4 - 3 - 1 = 0.
        int const height = h - top - std::min(h - top, kSeparatorInset);
        g.fillRect(b->getRight() - 1, b->getY() + top, 1, height);
    }
}

// SAMPLING off gives 1 whatever SPLIT says. SAMPLING on gives 3 with SPLIT and 2 without it.
int PluginEditor::Toolbar::requestedViewMode() const
{
    if (!m_buttons[SAMPLING]->getToggleState())
        return 1;
    return m_buttons[SPLIT]->getToggleState() ? 3 : 2;
}

juce::PopupMenu::Options PluginEditor::Toolbar::menuOptions()
{
    // With a parent component, JUCE draws the menu inside the editor instead of in a desktop
    // window of its own.
    return juce::PopupMenu::Options()
        .withStandardItemHeight(kormi::ui::zsf::halfScaled(PluginEditor::MENU_ITEM_HEIGHT))
        .withParentComponent(findParentComponentOfClass<PluginEditor>());
}

// Items are enabled by the state at the moment the menu is built. The menu is shown
// asynchronously, so each action checks again what it needs.
juce::PopupMenu PluginEditor::Toolbar::saveMenu() const
{
    bool const hasInstrument = m_editor.m_processor.instrument() != nullptr;
    auto const map = m_editor.m_samplingView.m_samplesMap.lock();
    bool const hasMapFile = map != nullptr && map->file.isNotEmpty();
    // The method is const but the actions save through the toolbar, hence the cast.
    juce::Component::SafePointer<Toolbar> self(const_cast<Toolbar*>(this));
    // Save Samples Map acts on the map that was in view when the menu opened. Save As looks up the
    // current one when it is chosen.
    std::weak_ptr<Sounds::Map> const weakMap = map;
    juce::PopupMenu menu;
    menu.addItem("Save Instrument", hasInstrument, false, [self] {
        if (self == nullptr)
            return;
        if (auto const instrument = self->m_editor.m_processor.instrument())
            self->saveInstrument(instrument->file, true);
    });
    menu.addItem("Save Instrument As...", hasInstrument, false, [self] {
        if (self != nullptr)
            self->saveInstrumentAs();
    });
    menu.addSeparator();
    menu.addItem("Save Samples Map", hasMapFile, false, [self, weakMap] {
        auto const m = weakMap.lock();
        if (self == nullptr || m == nullptr)
            return;
        if (!self->saveSampling(juce::File(m->file), m.get()))
            self->m_editor.m_overlay.show(
                new Foreground::Message("Save Failed", "Failed to save samples map",
                                        juce::MessageBoxIconType::WarningIcon,
                                        Foreground::Message::OK | Foreground::Message::LOGS_LINK,
                                        PluginEditor::MESSAGE_WIDTH, PluginEditor::MESSAGE_HEIGHT),
                true, true, nullptr);
    });
    menu.addItem("Save Samples Map As...", hasMapFile, false, [self] {
        if (self != nullptr)
            self->saveSamplingAs();
    });
    return menu;
}

// Offers the percentages in ZOOMS and ticks the stored one. If the stored value is not in that
// list, no item is ticked.
juce::PopupMenu PluginEditor::Toolbar::zoomMenu() const
{
    int const current = (int) Settings::getValue(Settings::ui_zsf);
    juce::PopupMenu menu;
    juce::Component::SafePointer<Toolbar> self(const_cast<Toolbar*>(this));
    for (int percent : ZOOMS)
        menu.addItem(juce::String(percent) + "%", true, percent == current, [self, percent] {
            if (self != nullptr)
                self->chooseZoom(percent);
        });
    return menu;
}

// The scale is applied before applyZoomedSize(), so the editor is resized under the new factor.
// Without a settings manager instance the choice is set but not saved.
void PluginEditor::Toolbar::chooseZoom(int percent)
{
    kormi::ui::zsf::applyUserPercent(percent);
    Settings::Manager::setValue(Settings::ui_zsf, percent);
    if (auto* settings = Settings::Manager::instance())
        settings->save();
    if (auto* editor = findParentComponentOfClass<PluginEditor>())
        editor->applyZoomedSize();
}

// Must stay static: the lambda in buttonClicked that calls it captures nothing.
void PluginEditor::Toolbar::runScript(juce::File const& file)
{
    auto const result = js::execute(file);
    // The text is passed as an argument and not as the format, so braces in a script's error are
    // not taken for placeholders. An empty message is logged as "Unknown Error".
    if (result.failed())
        log().error("{0}",
                    (result.getErrorMessage().isEmpty() ? juce::String("Unknown Error") : result.getErrorMessage())
                        .toStdString());
}

void PluginEditor::Toolbar::buttonClicked(juce::Button* b)
{
    if (b == m_buttons[LIBRARY].get())
    {
        m_editor.showInstrumentsLibrary();
    }
    else if (b == m_buttons[SAVE].get())
    {
        saveMenu().showMenuAsync(menuOptions());
    }
    else if (b == m_buttons[SAMPLING].get() || b == m_buttons[SPLIT].get())
    {
        // The flip has to come before requestedViewMode(), which reads the toggle states.
        b->setToggleState(!b->getToggleState(), juce::dontSendNotification);
        if (auto* editor = findParentComponentOfClass<PluginEditor>())
            editor->setViewMode(requestedViewMode());
    }
    else if (b == m_buttons[ZOOM].get())
    {
        zoomMenu().showMenuAsync(menuOptions());
    }
    else if (b == m_buttons[JS].get())
    {
        m_chooseScript([](juce::File const& file) {
            // An empty File means the dialog was cancelled.
            if (file != juce::File())
                runScript(file);
        });
    }
    else if (b == m_buttons[SETTINGS].get())
    {
        showSettings();
    }
}

//==============================================================================
// Settings and the samples folder

void PluginEditor::Toolbar::showSettings()
{
    juce::Component::SafePointer<Toolbar> self(this);
    m_editor.m_overlay.show(new SettingsComponent(), true, true, [self](juce::Component*) {
        if (self != nullptr)
            self->onSettingsClosed();
    });
}

// Compares the folder now in the settings with the one the library uses. If they match, or there
// is no library, nothing is asked.
void PluginEditor::Toolbar::onSettingsClosed()
{
    auto* library = lib::instance();
    if (library == nullptr)
        return;
    auto const requested = Settings::getValue(Settings::lib_samples_directory).toString();
    if (requested == library->getSamplesDirectory().getFullPathName())
        return;
    juce::Component::SafePointer<Toolbar> self(this);
    // This runs from the closing callback of the settings panel, so the question is posted to open
    // in the same overlay afterwards.
    juce::MessageManager::callAsync([self] {
        if (self == nullptr)
            return;
        auto* question = new Foreground::Message("Samples Directory Changed",
                                                 "Do you wish to move all your samples to the new samples directory?",
                                                 juce::MessageBoxIconType::QuestionIcon, Foreground::Message::YES_NO,
                                                 kMovingSamplesWidth, kMovingSamplesHeight);
        self->m_editor.m_overlay.show(question, true, true, [self](juce::Component* c) {
            // Asked again: the library may have gone while the question was open.
            auto* current = lib::instance();
            if (self == nullptr || current == nullptr)
                return;
            auto const to = juce::File(Settings::getValue(Settings::lib_samples_directory).toString());
            auto const* message = dynamic_cast<Foreground::Message*>(c);
            if (message != nullptr && message->m_result == 1)
            {
                // Read before the library is switched, since this is where the files still are.
                auto const from = current->getSamplesDirectory();
                juce::MessageManager::callAsync([self, from, to] {
                    if (self != nullptr)
                        self->moveSamples(from, to);
                });
            }
            else
            {
                // Any answer but result 1 switches the folder and leaves the files where they are.
                current->setSamplesDirectory(to);
            }
        });
    });
}

void PluginEditor::Toolbar::moveSamples(juce::File const& from, juce::File const& to)
{
    // The folders are captured by value, so the task does not depend on the caller's references.
    // The switch of the library's folder below does not affect it either.
    auto task = [from, to](IProgress* progress) {
        juce::Array<juce::File> files;
        // Takes files directly in the folder whose names end in ospl, without descending into
        // subfolders. Listing them first avoids moving files out of a folder still being iterated,
        // and gives the count for the progress.
        for (auto const& entry : juce::RangedDirectoryIterator(from, false, "*ospl", juce::File::findFiles))
            files.add(entry.getFile());
        int const n = files.size();
        for (int i = 0; i < n; ++i)
        {
            progress->message(files[i].getFileName());
            files[i].moveFileTo(to.getChildFile(files[i].getFileName()));
            // Four files report 0.25, 0.5, 0.75 and 1. With no files the loop is skipped, so there
            // is no division by zero.
            progress->value((double) (i + 1) / (double) n);
        }
    };
    m_editor.m_overlay.show(new Foreground::Progress("Moving Samples", {}, std::move(task)), true, false, nullptr);
    if (auto* library = lib::instance())
        library->setSamplesDirectory(juce::File(Settings::getValue(Settings::lib_samples_directory).toString()));
}
} // namespace ombrix::ui
