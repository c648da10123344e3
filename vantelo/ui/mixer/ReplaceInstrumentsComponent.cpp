/*
 * Collects what to replace and with what, then starts the replacement once the window has been
 * answered. runReplaceInstruments() calls open(), which shares one Result between the component
 * and the callback; onOK() fills it from the ticked boxes, and an answer of 1 hands it to
 * PluginsManager::replaceInstruments() under a progress display. The component itself changes no
 * instrument, so any other answer leaves the sources as they were. The running preset is looked up
 * again each time it is needed and may be absent.
 */
#include "vantelo/ui/mixer/ReplaceInstrumentsComponent.h"

#include "kormi/IShowProgressAsync.h"
#include "vantelo/ui/main/CommandTarget.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/style/Style.h"

namespace vantelo::ui
{
namespace
{
namespace replace_dialog
{
constexpr int INSET = 7;
constexpr int HEADER = 20;
constexpr int ROW = 26;

Arranger::Preset* runningPreset()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr ? arranger->preset() : nullptr;
}

// Null both when no preset is running and when the preset has no style, so callers need a single
// check.
AudioSource* styleGroup()
{
    auto* preset = runningPreset();
    return preset != nullptr ? preset->m_pStyle.get() : nullptr;
}

void appendChildren(AudioSource const* group, std::vector<AudioSource*>& out)
{
    if (group != nullptr)
        for (auto* child : group->getChildren())
            out.push_back(child);
}
} // namespace replace_dialog
} // namespace

ReplaceInstrumentsComponent::ReplaceInstrumentsComponent(std::shared_ptr<Result> result) : m_spResult(std::move(result))
{
    setName("Replace Instruments");
    m_sourcesHeader.m_title = "Instrument Sources";
    m_typeHeader.m_title = "Instrument Type";
    m_noteHeader.m_title = "Note";
    m_melody.setToggleState(true, juce::dontSendNotification);
    // Without a style group the box is both unticked and disabled, so onOK() skips the style
    // tracks.
    bool const hasStyle = replace_dialog::styleGroup() != nullptr;
    m_style.setToggleState(hasStyle, juce::dontSendNotification);
    m_style.setEnabled(hasStyle);
    m_gm.setRadioGroupId(RADIO_GROUP);
    m_soundfonts.setRadioGroupId(RADIO_GROUP);
    m_gm.addListener(this);
    m_soundfonts.addListener(this);

    if (auto* plugins = PluginsManager::instance())
    {
        int selected = 1;
        juce::String defaultPath;
        for (auto const& entry : plugins->m_soundfonts)
            if (entry.isDefault)
            {
                defaultPath = entry.file.getFullPathName();
                break;
            }
        for (int i = 0; i < plugins->m_soundfonts.size(); ++i)
        {
            auto const& file = plugins->m_soundfonts.getReference(i).file;
            // Item ids are the list index plus one because a ComboBox uses 0 for no selection: the
            // third SoundFont gets id 3, and onOK() subtracts one to return to index 2. An empty
            // list ends up as index -1 there and is rejected.
            m_soundfontBox.addItem(file.getFileNameWithoutExtension(), i + 1);
            if (selected == 1 && defaultPath.isNotEmpty() && file.getFullPathName().equalsIgnoreCase(defaultPath))
                selected = i + 1;
        }
        if (m_soundfontBox.getNumItems() > 0)
            m_soundfontBox.setSelectedId(selected, juce::dontSendNotification);
    }
    m_soundfontBox.setEnabled(false);

    m_note.setText(NOTE_TEXT, juce::dontSendNotification);
    m_note.setFont(m_note.getFont().italicised());
    m_note.setJustificationType(juce::Justification::topLeft);

    for (juce::Component* child :
         std::initializer_list<juce::Component*> { &m_sourcesHeader, &m_melody, &m_style, &m_typeHeader, &m_gm,
                                                   &m_soundfonts, &m_soundfontBox, &m_noteHeader, &m_note })
        addAndMakeVisible(child);
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

ReplaceInstrumentsComponent::~ReplaceInstrumentsComponent() = default;

void ReplaceInstrumentsComponent::open(std::function<void(int, std::shared_ptr<Result> const&)> done)
{
    // Both the component and the callback hold this object, so the answers outlive the window. The
    // window pointer needs a shared holder because show() returns it only after the callback has
    // been built, and the SafePointer reads null once the component is deleted.
    auto result = std::make_shared<Result>();
    // The window is hidden before done runs: a long replacement shows only its progress.
    auto window = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    *window = kormi::ui::ModalWindow::show(
        new ReplaceInstrumentsComponent(result),
        [result, window, done = std::move(done)](int answer) {
            if (auto* shown = window->getComponent())
                shown->setVisible(false);
            if (done)
                done(answer, result);
        },
        true);
}

//==============================================================================
void CommandTarget::runReplaceInstruments()
{
    ReplaceInstrumentsComponent::open(
        [](int answer, std::shared_ptr<ReplaceInstrumentsComponent::Result> const& result) {
            if (answer != 1)
                return;
            // The task keeps its own reference to the Result, since this callback may return
            // before the replacement ends.
            IShowProgressAsync::run("Replacing Instruments...", true, [result](IProgress* progress) {
                if (auto* plugins = PluginsManager::instance())
                    plugins->replaceInstruments(result->sources, result->soundfont, progress);
            });
        });
}

void ReplaceInstrumentsComponent::resized()
{
    using namespace replace_dialog;
    ModalWindow::resized();
    int const w = getWidth() - 2 * INSET;
    int const h = getHeight();
    // Cuts each control off at the bottom edge instead of letting a size go negative. With a
    // height of 300, the note at 259 gets 41 of its 78 pixels; with 200 it sits at 200 with height
    // 0.
    auto const place = [h](juce::Component& c, int y, int width, int height) {
        c.setBounds(INSET, juce::jmin(y, h), juce::jmax(width, 0), juce::jmax(0, juce::jmin(height, h - y)));
    };
    place(m_sourcesHeader, 7, w, HEADER);
    place(m_melody, 34, w, ROW);
    place(m_style, 67, w, ROW);
    place(m_typeHeader, 107, w, HEADER);
    place(m_gm, 134, w, ROW);
    place(m_soundfonts, 167, w, ROW);
    place(m_soundfontBox, 196, 3 * w / 4, ROW);
    place(m_noteHeader, 236, w, HEADER);
    place(m_note, 259, w, 78);
}

void ReplaceInstrumentsComponent::buttonClicked(juce::Button* button)
{
    if (button == &m_gm || button == &m_soundfonts)
    {
        // Reads the state of m_soundfonts rather than the sender, so a click on either radio
        // button gives the right answer.
        m_soundfontBox.setEnabled(m_soundfonts.getToggleState());
        return;
    }
    ModalWindow::buttonClicked(button);
}

bool ReplaceInstrumentsComponent::onOK()
{
    auto& result = *m_spResult;
    // Starts from an empty list so that a repeated call cannot add the same sources twice.
    result.sources.clear();
    if (m_melody.getToggleState())
        if (auto* preset = replace_dialog::runningPreset())
            replace_dialog::appendChildren(preset->m_pMelody.get(), result.sources);
    if (m_style.getToggleState())
        replace_dialog::appendChildren(replace_dialog::styleGroup(), result.sources);
    result.soundfont = nullptr;
    // With no SoundFont listed there is none to point to: the General MIDI choice.
    int const index = m_soundfontBox.getSelectedId() - 1;
    auto* plugins = PluginsManager::instance();
    if (m_soundfonts.getToggleState() && plugins != nullptr && index >= 0 && index < plugins->m_soundfonts.size())
        result.soundfont = &plugins->m_soundfonts.getReference(index);
    return true;
}
} // namespace vantelo::ui
