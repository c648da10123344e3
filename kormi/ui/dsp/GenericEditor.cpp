/*
 * Builds an effect's editor from the processor's parameters: the constructor asks Impl for a group
 * name and a control kind, creates the panels and controls, and attaches them to the value tree.
 * Sizes flow from groupSize to the editor's resized, which places the panels, and on to
 * Group::resized, which places the controls inside them. The preset list drives comboBoxChanged,
 * which applies, saves or deletes, while m_rememberedId keeps the last real preset as an action
 * item is shown. Parameter changes return through parameterValueChanged, which mirrors linked
 * pairs and drops the current program unless m_selectingPreset is set. Dialogs answer later, so
 * their callbacks hold a SafePointer and test it first.
 */
#include "kormi/ui/dsp/GenericEditor.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"

#include <algorithm>

namespace kormi::dsp
{
namespace Color = kormi::ui::Constants::Color;

namespace
{
// Inside a group: the title line and the places of the title-line controls.
constexpr int groupTitleHeight = 24;
constexpr int groupFooter = 19;
// Equals knobPanelWidth minus knobPitch (100 - 87), so a full row fits exactly: the seventh panel
// starts at 6 * 87 = 522 and ends at 622, and groupSize gives 13 + 7 * 87 = 622.
constexpr int groupSidePadding = 13;
// Wider than knobPitch, so neighbouring panels overlap by 13 pixels. Their contents do not: with
// the margin of 7 a knob covers 7 to 93 of its panel, and the next one starts at 87 + 7 = 94.
constexpr int knobPanelWidth = 100;
constexpr int knobPanelHeight = 120;
constexpr int knobTitleHeight = 22;
juce::Rectangle<int> const onOffBounds(0, 7, 36, 18); // x counted from the right edge: width − 43
juce::Rectangle<int> const listBounds(7, 18, 100, 18);
juce::Colour const comboText(0xFF2D58A3);
juce::Colour const onColour(0xFF00C900);
juce::Colour const offColour(0xFFC90000);
juce::Colour const onOffOutline(0xFF2A2A2A);
juce::Colour const onOffHover(0xFF646464);

// The area left after taking by pixels off each side. Width and height stop at 0, so a component
// smaller than two margins gets an empty rectangle and not a negative one.
juce::Rectangle<int> inset(int width, int height, int by)
{
    return { by, by, std::max(width - 2 * by, 0), std::max(height - 2 * by, 0) };
}

// An empty function becomes null, because a callback object wrapping it would throw when called.
// Otherwise the result is a heap object handed over as a raw pointer, so the receiver has to take
// ownership.
juce::ModalComponentManager::Callback* callbackOf(std::function<void(int)> done)
{
    return done ? juce::ModalCallbackFunction::create(std::move(done)) : nullptr;
}
} // namespace

//==============================================================================
GenericEditor::Dialogs GenericEditor::Dialogs::toolkit()
{
    using kormi::ui::MsgBox;
    Dialogs dialogs;
    dialogs.askName = [](juce::String const& title, juce::String const& message, juce::String& name,
                         std::function<void(int)> done) {
        // The name travels by reference and is written when the window closes, after this call has
        // returned. The caller must keep the string alive until then; saveAs does so with a
        // shared_ptr.
        kormi::ui::InputWindow::show(title, message, name, std::move(done));
    };
    dialogs.tell = [](juce::String const& title, juce::String const& message, int flags) {
        MsgBox::Options options;
        options.flags = flags;
        MsgBox::show(title, message, options, nullptr);
    };
    dialogs.ask = [](juce::String const& title, juce::String const& message, int flags, std::function<void(int)> done) {
        MsgBox::Options options;
        options.flags = flags;
        MsgBox::show(title, message, options, callbackOf(std::move(done)));
    };
    return dialogs;
}

//==============================================================================
GenericEditor::GroupBase::GroupBase(GenericEditor* editor, juce::String name)
    : m_editor(editor), m_name(std::move(name))
{
}

void GenericEditor::GroupBase::paint(juce::Graphics& g)
{
    g.setColour(Color::BACKGROUND_TAB);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
    g.setColour(Color::TAB_INDICATOR);
    g.setFont(18.0f);
    g.drawText(m_name, inset(getWidth(), getHeight(), margin), juce::Justification::topLeft, true);
}

// Counts by kind and not by list size, since on/off buttons and lists sit beside the title and
// need no cell in the knob rows.
int GenericEditor::Group::knobCount() const
{
    return (int) std::count_if(m_parameters.begin(), m_parameters.end(),
                               [](auto const& p) { return p->getPrmUI() == kindKnob; });
}

// Places the controls in the order they were added. Only knobs advance x and y; they start below
// the title line plus the effect's extra padding, both cut to the panel's height so that y stays
// inside it.
void GenericEditor::Group::resized()
{
    auto* impl = m_editor->m_impl;
    int const gh = getHeight();
    int y = std::min(gh, groupTitleHeight);
    y += std::min(gh - y, impl->getAdditionalGroupPadding());
    int x = 0;
    int inRow = 0;
    for (auto const& control : m_parameters)
    {
        // True means that the effect has placed this control itself. It then takes no cell in the
        // row, though knobCount still counts it if it is a knob, so the panel keeps the room for
        // it.
        if (impl->setUIParameterBounds(control.get()))
            continue;
        auto* component = control->getUIComponent();
        switch (control->getPrmUI())
        {
            case kindKnob:
                component->setBounds(x, y, knobPanelWidth, knobPanelHeight);
                // The eighth knob begins a new row: after the seventh, x returns to 0 and y grows
                // by 127. The extra right padding is skipped here because nothing follows in the
                // row.
                if (++inRow == knobsPerRow)
                {
                    inRow = 0;
                    x = 0;
                    y += knobRowPitch;
                }
                else
                {
                    x += knobPitch + impl->getAdditionalParameterRightPadding(control->getParameter());
                }
                break;
            // The button is 36 wide and starts 43 from the right edge, which leaves 7 pixels, the
            // usual margin. It moves with the panel's width.
            case kindOnOff: component->setBounds(onOffBounds.withX(getWidth() - 43)); break;
            case kindList: component->setBounds(listBounds); break;
            default: break;
        }
    }
}

//==============================================================================
GenericEditor::ParameterKnob::ParameterKnob(GenericEditor* editor, juce::AudioProcessorParameter* parameter)
    : ParameterBase(editor, parameter),
      m_knob(juce::Slider::TextBoxBelow, kormi::ui::Knob::ARC | kormi::ui::Knob::TICKS | kormi::ui::Knob::OUTLINE)
{
    m_knob.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::white.withAlpha(0.0f));
    addAndMakeVisible(m_knob);
}

void GenericEditor::ParameterKnob::paint(juce::Graphics& g)
{
    g.setColour(Color::STD_OUTLINE);
    g.setFont(15.0f);
    g.drawText(getParameter()->getName(256), inset(getWidth(), getHeight(), margin), juce::Justification::centredTop,
               true);
}

// Reserves the title strip that paint writes the name into and gives the knob the rest. A panel of
// 100 by 120 gives w = 86, h = 106 and t = 22, so the knob lies at (7, 29) with size 86 by 84. In
// a very low panel the title takes the height first and the knob shrinks to 0.
void GenericEditor::ParameterKnob::resized()
{
    int const w = std::max(getWidth() - 2 * margin, 0);
    int const h = std::max(getHeight() - 2 * margin, 0);
    int const t = std::min(h, knobTitleHeight);
    m_knob.setBounds(margin, margin + t, w, h - t);
}

GenericEditor::ParameterOnOff::ParameterOnOff(GenericEditor* editor, juce::AudioProcessorParameter* parameter)
    : ParameterBase(editor, parameter), juce::Button("OnOff")
{
    // If the button toggled itself as well, a click would change the state twice, once here and
    // once through the attached parameter.
    setClickingTogglesState(false);
}

void GenericEditor::ParameterOnOff::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    bool const on = getToggleState();
    auto const base = on ? onColour : offColour;
    auto const w = (float) getWidth();
    auto const h = (float) getHeight();
    // A radial gradient: the brighter colour sits at the centre and the base colour is reached at
    // the corner.
    g.setGradientFill(juce::ColourGradient(base.brighter(0.4f), w / 2.0f, h / 2.0f, base, w, h, true));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 10.0f);
    g.setColour(onOffOutline);
    g.drawRoundedRectangle(0.0f, 0.0f, w, h, 5.0f, 1.0f);
    g.setFont(down ? 11.0f : 12.0f);
    // Hovering wins over the state, so the text colour tells on from off only while the mouse is
    // elsewhere.
    g.setColour(highlighted ? onOffHover : (on ? juce::Colours::black : juce::Colours::white));
    g.drawText(on ? "ON" : "OFF", getLocalBounds(), juce::Justification::centred, true);
}

GenericEditor::ParameterCombo::ParameterCombo(GenericEditor* editor, juce::AudioProcessorParameter* parameter)
    : ParameterBase(editor, parameter)
{
    auto const texts = parameter->getAllValueStrings();
    // Ids start at 1 because a juce::ComboBox uses 0 for "nothing selected". The items must exist
    // before the attachment is made, as it maps the normalised value over the item count: with
    // three items, 0.5 selects index 1, which is id 2.
    for (int i = 0; i < texts.size(); ++i)
        addItem(texts[i], i + 1);
    auto const clear = juce::Colours::white.withAlpha(0.0f);
    setColour(juce::ComboBox::outlineColourId, clear);
    setColour(juce::ComboBox::focusedOutlineColourId, clear);
    setColour(juce::ComboBox::backgroundColourId, Color::BACKGROUND_TAB);
    setColour(juce::ComboBox::textColourId, comboText);
    setColour(juce::ComboBox::arrowColourId, comboText);
}

//==============================================================================
GenericEditor::GenericEditor(juce::AudioProcessor& owner, Impl* impl) : juce::AudioProcessorEditor(owner), m_impl(impl)
{
    auto& tree = m_impl->getValueTreeState();
    // Panels and controls keep the processor's parameter order. A parameter without a group name
    // gets no control, but the editor still listens to it, so changing it also drops the current
    // program.
    for (auto* parameter : owner.getParameters())
    {
        auto const groupName = m_impl->getParameterGroup(parameter);
        if (groupName.isNotEmpty())
        {
            // Groups are matched by exact name, so parameters of one group need not be neighbours;
            // the panel stands where its first parameter appeared.
            auto found =
                std::find_if(m_groups.begin(), m_groups.end(), [&](auto const& g) { return g->m_name == groupName; });
            Group* group = found != m_groups.end() ? found->get() : nullptr;
            if (group == nullptr)
            {
                m_groups.push_back(std::make_unique<Group>(this, groupName));
                group = m_groups.back().get();
                addAndMakeVisible(*group);
            }

            auto const* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            auto const id = ranged != nullptr ? ranged->getParameterID() : juce::String();
            std::unique_ptr<ParameterBase> control;
            switch (m_impl->getParameterComponent(parameter))
            {
                case kindList:
                {
                    auto combo = std::make_unique<ParameterCombo>(this, parameter);
                    // The attachment keeps a reference to the control, which stays valid when the
                    // unique_ptr moves into the group, since only the pointer moves and not the
                    // object.
                    m_comboAttachments.add(
                        new juce::AudioProcessorValueTreeState::ComboBoxAttachment(tree, id, *combo));
                    control = std::move(combo);
                    break;
                }
                case kindOnOff:
                {
                    auto button = std::make_unique<ParameterOnOff>(this, parameter);
                    m_buttonAttachments.add(new ButtonAttachment(tree, id, *button));
                    control = std::move(button);
                    break;
                }
                case kindKnob:
                {
                    auto knob = std::make_unique<ParameterKnob>(this, parameter);
                    m_sliderAttachments.add(
                        new juce::AudioProcessorValueTreeState::SliderAttachment(tree, id, knob->m_knob));
                    control = std::move(knob);
                    break;
                }
                // Other kinds, kindLink among them, get no control, although their group's panel
                // has been created by now.
                default: break;
            }
            if (control != nullptr)
            {
                group->addAndMakeVisible(control->getUIComponent());
                group->m_parameters.push_back(std::move(control));
            }
        }
        parameter->addListener(this);
    }

    m_presetLabel.setText("Presets:", juce::dontSendNotification);
    m_presetLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(m_presetLabel);

    populatePresetsCombo({});
    // Programs count from 0 and item ids from 1, so program 4 selects id 5. A negative program
    // means that no preset is current, and the list then shows no selection.
    if (int const current = owner.getCurrentProgram(); current >= 0)
    {
        m_presetList.setSelectedId(current + 1, juce::dontSendNotification);
        m_rememberedId = current + 1;
    }
    // Added after the first selection, which is also made without notification, so opening the
    // editor does not apply the preset again over the present values.
    m_presetList.addListener(this);
    addAndMakeVisible(m_presetList);
    // The label now stays to the left of the list and follows it, which is why resized places only
    // the list.
    m_presetLabel.attachToComponent(&m_presetList, true);

    m_impl->getLinkedParameters(m_linkedPairs, &m_pLinkParameter);
    if (m_pLinkParameter != nullptr && !m_linkedPairs.empty())
    {
        m_linkToggle.setButtonText("Link L/R Attributes");
        m_linkToggle.setToggleState(m_pLinkParameter->get(), juce::dontSendNotification);
        // A toggle button flips its state before onClick runs, so the state read here is the new
        // one.
        m_linkToggle.onClick = [this] {
            m_pLinkParameter->setValueNotifyingHost(m_linkToggle.getToggleState() ? 1.0f : 0.0f);
        };
        addAndMakeVisible(m_linkToggle);
    }

    int width = 0, height = 0;
    m_impl->getEditorSize(width, height);
    // Must stay last: setSize calls resized at once, which needs the groups, the linked pairs and
    // the preset list. During construction that call reaches this class's resized and not an
    // override in a derived class.
    setSize(width, height);
}

GenericEditor::~GenericEditor()
{
    // Written first, while the editor and the effect's description are still whole.
    m_impl->presets().writeUserFileIfChanged();
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
    // Attachments refer to the controls and detach from them when destroyed, so they must go while
    // m_groups still owns those controls.
    m_comboAttachments.clear();
    m_buttonAttachments.clear();
    m_sliderAttachments.clear();
}

// Searches the groups by pointer identity. The result still belongs to its group.
GenericEditor::ParameterBase* GenericEditor::findControl(juce::AudioProcessorParameter const* parameter) const
{
    for (auto const& group : m_groups)
        for (auto const& control : group->m_parameters)
            if (control->getParameter() == parameter)
                return control.get();
    return nullptr;
}

void GenericEditor::populatePresetsCombo(juce::String const& selectName)
{
    // The change message arrives later, and comboBoxChanged reads the selected id at that time.
    // After a save it finds the saved preset's item and so applies it; if nothing is selected by
    // then, the id is 0 and nothing happens.
    m_presetList.clear(juce::sendNotificationAsync);
    auto const& list = m_impl->presets().list();
    // Starting from the first entry's author avoids a separator at the top. After that, one is
    // added wherever the author differs from the previous entry, so presets of one author must be
    // adjacent to form a single block.
    auto author = list.empty() ? Presets::factory : list.front()->author;
    for (size_t i = 0; i < list.size(); ++i)
    {
        int const id = (int) i + 1;
        if (list[i]->author != author)
        {
            m_presetList.addSeparator();
            author = list[i]->author;
        }
        m_presetList.addItem(list[i]->name, id);
        // The loop goes on after a match, so with equal names the last one stays selected. Without
        // a match m_rememberedId keeps its old value.
        if (list[i]->name == selectName)
        {
            m_presetList.setSelectedId(id, juce::dontSendNotification);
            m_rememberedId = id;
        }
    }
    m_presetList.addSeparator();
    m_presetList.addItem("Delete", deleteId);
    m_presetList.addItem("Save As...", saveAsId);
}

// Ids from 1 up are preset positions plus one and the actions are negative, so they cannot
// collide. Id 0, an empty selection, falls through and does nothing.
void GenericEditor::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &m_presetList)
        return;
    int const id = m_presetList.getSelectedId();
    if (id >= 1)
    {
        // Applying a preset changes parameters, and parameterValueChanged would answer with
        // setCurrentProgram(-1) and undo the choice. The flag holds that back until this block
        // ends, onPresetSelected included.
        juce::ScopedValueSetter<bool> selecting(m_selectingPreset, true);
        processor.setCurrentProgram(id - 1);
        m_rememberedId = m_presetList.getSelectedId();
        onPresetSelected();
    }
    else if (id == saveAsId)
    {
        saveAs();
    }
    else if (id == deleteId)
    {
        deleteSelected();
    }
}

// Needed after an action item was picked, since the list would otherwise go on showing "Delete" or
// "Save As..." as its selection. A remembered id of 0 clears the selection.
void GenericEditor::restoreSelection()
{
    // Shown again without applying it: the edits made since the preset stay.
    m_presetList.setSelectedId(m_rememberedId, juce::dontSendNotification);
}

void GenericEditor::saveAs()
{
    // Shared because the dialog writes into the string after saveAs has returned; the copy held by
    // the callback keeps it alive.
    auto name = std::make_shared<juce::String>();
    if (m_rememberedId >= 1)
        *name = m_presetList.getItemText(m_presetList.indexOfItemId(m_rememberedId));
    if (name->startsWith(Presets::userPrefix))
        *name = name->replace(Presets::userPrefix, "");

    juce::Component::SafePointer<GenericEditor> self(this);
    m_dialogs.askName("Save Preset", "Please select a name for your preset", *name, [self, name](int result) {
        if (self == nullptr)
            return;
        if (result == 0)
        {
            self->restoreSelection();
            return;
        }
        if (name->isEmpty())
        {
            self->m_dialogs.tell("Saved Failed", "Name should not be empty",
                                 kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL);
            self->restoreSelection();
            return;
        }
        // Does not test self, so both callers must have done so just before. The list is rebuilt
        // with the name the stored preset carries, which may differ from the one typed.
        auto save = [self, name] {
            if (auto* saved = self->m_impl->presets().save(*name, self->m_author))
                self->populatePresetsCombo(saved->name);
        };
        if (self->m_impl->presets().find(*name, self->m_author) == nullptr)
        {
            save();
            return;
        }
        // Asked without waiting: the sampler's plug-in build runs no modal loops.
        self->m_dialogs.ask("Preset Already Exists", "Overwrite Preset \"" + *name + "\"?",
                            kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::SMALL,
                            [self, save](int answer) {
                                if (self == nullptr)
                                    return;
                                // Only 1, Yes, overwrites. No, Cancel and any other answer leave
                                // the stored preset alone and put the old selection back.
                                if (answer == 1)
                                    save();
                                else
                                    self->restoreSelection();
                            });
    });
}

void GenericEditor::deleteSelected()
{
    auto& presets = m_impl->presets();
    // The list shows "Delete" as its selection at this point, so the preset meant is the
    // remembered one, at position id - 1.
    auto* preset = presets.at(m_rememberedId - 1);
    if (m_rememberedId < 1 || preset == nullptr)
    {
        restoreSelection();
        return;
    }
    int const flagsMedium = kormi::ui::MsgBox::Options::MEDIUM;
    // Only presets of the editor's own author may be deleted; the wording then depends on whether
    // a factory preset or someone else's was chosen.
    if (preset->author != m_author)
    {
        m_dialogs.tell("Cannot Delete",
                       juce::String("You may not delete a ")
                           + (preset->author == Presets::factory ? "factory preset" : "user preset"),
                       kormi::ui::MsgBox::Options::OK | flagsMedium);
        restoreSelection();
        return;
    }

    juce::Component::SafePointer<GenericEditor> self(this);
    // The callback gets the position and not the preset pointer, so the list must keep its order
    // until the question is answered.
    int const position = m_rememberedId - 1;
    m_dialogs.ask("Delete " + preset->name,
                  "Are you sure you want to delete \"" + preset->name + "\"?\n(This action is not undo-able)",
                  kormi::ui::MsgBox::Options::YES_NO_CANCEL | flagsMedium, [self, position](int result) {
                      if (self == nullptr)
                          return;
                      if (result != 1)
                      {
                          self->restoreSelection();
                          return;
                      }
                      self->m_impl->presets().remove(position);
                      // Read before the list is rebuilt, because populatePresetsCombo may change
                      // m_rememberedId.
                      int const remembered = self->m_rememberedId;
                      self->populatePresetsCombo({});
                      // Selects the preset before the deleted one: 5 gives id 4. For the first,
                      // max(1, 2) - 1 gives id 1, the preset that moved up. The notification makes
                      // comboBoxChanged apply it and remember its id.
                      self->m_presetList.setSelectedId(std::max(remembered, 2) - 1, juce::sendNotificationAsync);
                  });
}

// Called for every parameter the processor has, on whichever thread made the change. Setting a
// partner below calls this method again from within.
void GenericEditor::parameterValueChanged(int index, float newValue)
{
    auto const& parameters = processor.getParameters();
    auto* changed = index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
    if (changed != nullptr && changed == m_pLinkParameter)
    {
        bool const on = m_pLinkParameter->get();
        // Components may be touched only on the message thread, so from elsewhere the new state is
        // posted. The SafePointer covers an editor closed before the message arrives.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            m_linkToggle.setToggleState(on, juce::dontSendNotification);
        else
            juce::MessageManager::callAsync([self = juce::Component::SafePointer<GenericEditor>(this), on] {
                if (self != nullptr)
                    self->m_linkToggle.setToggleState(on, juce::dontSendNotification);
            });
    }
    else if (changed != nullptr && m_pLinkParameter != nullptr && m_pLinkParameter->get())
    {
        for (auto const& [a, b] : m_linkedPairs)
        {
            auto* first = m_impl->getParameterByInternalEnum(a);
            auto* second = m_impl->getParameterByInternalEnum(b);
            if (changed == first && second != nullptr)
            {
                // This comparison ends the mutual calls. If the first goes to 0.7 while the second
                // holds 0.2, the second is set to 0.7, and the nested call finds the first at 0.7
                // and leaves it.
                if (!juce::approximatelyEqual(second->getValue(), newValue))
                    second->setValueNotifyingHost(newValue);
                break;
            }
            if (changed == second && first != nullptr)
            {
                if (!juce::approximatelyEqual(first->getValue(), newValue))
                    first->setValueNotifyingHost(newValue);
                break;
            }
        }
    }
    // A change made outside preset selection means that the values no longer match a preset, so
    // the program becomes -1. The list keeps showing the old name, and a newly opened editor
    // starts without a selection.
    if (!m_selectingPreset)
        processor.setCurrentProgram(-1);
}

void GenericEditor::paint(juce::Graphics& g)
{
    g.fillAll(Color::BACKGROUND_WINDOW);
}

// Must agree with the steps in Group::resized. Eight knobs without padding give 7 columns and 2
// rows, so 622 by 2 * 127 + 19 = 273, and the second row of panels ends at 24 + 127 + 120 = 271.
juce::Point<int> GenericEditor::groupSize(Group const& group) const
{
    int const knobs = group.knobCount();
    int const columns = std::min(knobs, knobsPerRow);
    // Integer division rounded up: 7 knobs give 13 / 7 = 1 row, 8 give 14 / 7 = 2, and none give
    // 0.
    int const rows = (knobs + knobsPerRow - 1) / knobsPerRow;
    int width = groupSidePadding + knobPitch * columns;
    for (auto const& control : group.m_parameters)
        width += m_impl->getAdditionalParameterRightPadding(control->getParameter());
    int const height = knobRowPitch * rows + m_impl->getAdditionalGroupPadding() + groupFooter;
    return { width, height };
}

void GenericEditor::resized()
{
    int const W = std::max(getWidth() - 2 * margin, 0);
    int const H = std::max(getHeight() - 2 * margin, 0);
    // Right-aligned and shrinking when space is short. In an editor 600 wide, W is 586, so the
    // list starts at 393 and ends at 593, one margin from the edge.
    m_presetList.setBounds(margin + std::max(W - presetListWidth, 0), margin, std::min(W, presetListWidth),
                           presetListHeight);

    if (!m_groups.empty())
    {
        // 33 is the preset list's height plus one margin, 26 + 7, so the first row of groups
        // starts below the list.
        int y = std::min(H, 33);
        y = margin + y + std::min(H - y, m_impl->getAdditionalAllGroupsPadding());
        int x = margin;
        int tallest = 0;
        for (auto const& group : m_groups)
        {
            auto const size = groupSize(*group);
            int const m = std::max(tallest, size.y);
            // W + margin is the x of the right margin, 593 in an editor 600 wide. A group that
            // would reach past it goes to the start of the next row.
            if (x + size.x > W + margin)
            {
                y += m + margin;
                x = margin;
                tallest = 0;
            }
            else
            {
                tallest = m;
            }
            group->setBounds(x, y, size.x, size.y);
            x += size.x + margin;
        }
    }
    if (!m_linkedPairs.empty())
        m_linkToggle.setBounds(margin, H - 19, W, presetListHeight);
}
} // namespace kormi::dsp
