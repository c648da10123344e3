/*
 * Edits the settings record of one function, and its encoder parameters, in two modal dialogs. The
 * settings dialog builds its controls from the capabilities in the record, keeps the edits in
 * those controls and in m_encoder, and writes them back in one go in onOK(). The encoder dialog
 * works on its own Encoder copy, which the settings dialog takes over when the result is not 0.
 * Both lay out their rows with DialogRows, and the labels follow the controls they are attached
 * to.
 */
#include "kormi/ui/MsgBox.h"
#include "vantelo/midi/MidiPorts.h"
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"
#include "vantelo/ui/settings/ControllersCatalogue.h"
#include "vantelo/ui/settings/KeyMapTree.h"
#include "vantelo/ui/settings/SettingsLayout.h"

#include <cmath>

namespace vantelo::ui
{
namespace
{
namespace function_settings
{
constexpr int kFnRowStep = 33;
constexpr int kFnLabelColumn = 120;
constexpr int kFnLedLabelColumn = 170;
constexpr int kFnButtonsReserve = 40;
constexpr int kFnRangeValuesWidth = 80;
constexpr double kFnSpeedMin = 10.0;
constexpr double kFnSpeedMax = 500.0;

char const* const kFnLedCaptions[] = { "Leds Event (Not Present):", "Leds Event (Present On):",
                                       "Leds Event (Present Off):" };

// The control is added first because an attached label takes its parent and visibility from it.
// Placing the control later also places the label at its left, so resized() never deals with
// labels.
void labelledControl(juce::Component& parent, juce::Label& label, juce::String const& text, juce::Component& control)
{
    parent.addAndMakeVisible(control);
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&control, true);
}

/** Top-down rows inside the margin, each 26 high, min(remaining, 33) apart. */
struct DialogRows
{
    // Both width and bottom are clamped, so a window smaller than its margins gives empty rows
    // instead of negative sizes.
    DialogRows(juce::Component const& c, int bottomReserve)
        : x(settings_layout::kInset), y(settings_layout::kInset),
          width(std::max(0, c.getWidth() - 2 * settings_layout::kInset)),
          bottom(std::max(settings_layout::kInset, c.getHeight() - bottomReserve - settings_layout::kInset))
    {
    }
    juce::Rectangle<int> next()
    {
        juce::Rectangle<int> const r(x, y, width, settings_layout::kRowHeight);
        // Near the bottom the step shrinks: from y = 100 with bottom = 120 the next row starts at
        // 120, and any further rows stay there, on top of each other, instead of leaving the area.
        y += std::min(std::max(0, bottom - y), kFnRowStep);
        return r;
    }
    int x, y, width, bottom;
};
} // namespace function_settings
} // namespace

using namespace function_settings;
using FunctionSettingsDialog = KeyMapTree::ViewItem::Component::SettingsComponent;
using FunctionEncoderDialog = FunctionSettingsDialog::EncoderComponent;

//==============================================================================
FunctionSettingsDialog::SettingsComponent(DataItem* item) : m_pItem(item)
{
    setName("Settings");
    auto const a = record();
    Attributes const defaults;
    // Without a record the dialog opens on default attributes. The shared pointer a keeps the
    // referenced record alive for the whole constructor.
    Attributes const& r = a != nullptr ? *a : defaults;
    int const id = m_pItem->functionId();
    // Buttons get LED events, volatile and trigger-on-up options; continuous functions do not.
    // Range, encoder and hold depend on the record's capability bits instead.
    bool const button = !isContinuousFunction(id);

    if (r.can(Attributes::CAP_RANGE))
    {
        labelledControl(*this, m_rangeLabel, "Range:", m_range);
        // The record holds no step of its own: its ranges (tempo, transposition) are whole numbers.
        m_range.setRange(r.limits[0], r.limits[1], 1.0);
        m_range.setPopupDisplayEnabled(true, true, this);
        addAndMakeVisible(m_rangeValues);
        m_rangeValues.setJustificationType(juce::Justification::centred);
        m_rangeValues.setColour(juce::Label::outlineColourId, juce::Colours::grey);
        // The handler is installed before the values are set silently, then called once by hand,
        // so the value text is filled from the start.
        m_range.onValueChange = [this] {
            m_rangeValues.setText(juce::String(m_range.getMinValue(), 0) + " - "
                                      + juce::String(m_range.getMaxValue(), 0),
                                  juce::dontSendNotification);
        };
        m_range.setMinAndMaxValues(r.range[0], r.range[1], juce::dontSendNotification);
        m_range.onValueChange();
        labelledControl(*this, m_syncLabel, "Sync Multiplier:", m_sync);
        m_sync.setTextBoxIsEditable(true);
        m_sync.setRange(1.0, 100.0, 1.0);
        m_sync.setTextValueSuffix("%");
        // The multiplier is shown in whole percent with the fraction dropped: 0.335 gives 33.
        // Anything below 1 % is raised to 1 by the slider's range.
        m_sync.setValue((double) (int) (r.syncMultiplier * 100.0f), juce::dontSendNotification);
    }
    if (r.can(Attributes::CAP_CONTINUOUS))
    {
        addAndMakeVisible(m_encoderToggle);
        m_encoderToggle.setToggleState(r.has(Attributes::FLAG_ENCODER), juce::dontSendNotification);
        // A working copy that the encoder dialog updates; the record itself changes in onOK().
        m_encoder = r.encoder;
        // Added hidden; its visibility follows the encoder toggle and gets its first value near
        // the end of the constructor.
        addChildComponent(m_setup);
        m_encoderToggle.onClick = [this] { m_setup.setVisible(m_encoderToggle.getToggleState()); };
        m_setup.onClick = [this] { showEncoderSetup(); };
    }
    if (button)
    {
        // The middle row, "Present On", exists only for functions with an on/off state, so two or
        // three rows are shown. resized() and onOK() rely on the same flags.
        m_ledShown = { true, r.can(Attributes::CAP_STATE), true };
        // Stays empty without a controller or an open MIDI input.
        std::optional<juce::MidiDeviceInfo> device;
        if (auto* controller = m_pItem->m_pController)
            if (auto* input = controller->getMidiInput())
                device = input->getDeviceInfo();
        for (int row = 0; row < LED_ROWS; ++row)
        {
            // All three selectors are created, even a hidden one, because the update loop below
            // dereferences each of them.
            m_leds[(size_t) row] = std::make_unique<SelectMidiMessageComponent>();
            if (!m_ledShown[(size_t) row])
                continue;
            juce::String caption = kFnLedCaptions[row];
            // Without a state there is no on and off to tell apart, so the third row speaks of
            // presence alone.
            if (row == 2 && !r.can(Attributes::CAP_STATE))
                caption = "Leds Event (Present):";
            labelledControl(*this, m_ledLabels[(size_t) row], caption, *m_leds[(size_t) row]);
            m_leds[(size_t) row]->m_device = device;
        }
        // A second pass, because each row refers to the others' selectors and captions, which must
        // exist by then. Three shown rows get two copy sources each, two rows get one.
        for (int row = 0; row < LED_ROWS; ++row)
        {
            if (!m_ledShown[(size_t) row])
                continue;
            for (int other = 0; other < LED_ROWS; ++other)
                if (other != row && m_ledShown[(size_t) other])
                    m_leds[(size_t) row]->m_copySources.emplace_back(
                        "Copy from " + m_ledLabels[(size_t) other].getText().dropLastCharacters(1),
                        m_leds[(size_t) other].get());
        }
        // Stored messages are loaded only when the record says LEDs are configured; otherwise the
        // rows stay unfilled, which onOK() accepts as "no LEDs".
        if (r.has(Attributes::FLAG_LED))
        {
            m_leds[0]->m_message = r.ledsNull;
            if (m_ledShown[1])
                m_leds[1]->m_message = r.ledsOn;
            m_leds[2]->m_message = r.ledsOff;
            for (auto& led : m_leds)
                led->update();
        }
    }
    // Ids below 4 are the modifier functions.
    if (id < 4)
    {
        addAndMakeVisible(m_clearModifiers);
        m_clearModifiers.setToggleState(r.has(Attributes::FLAG_CLEAR_MODIFIERS), juce::dontSendNotification);
    }
    if (r.can(Attributes::CAP_HOLD))
    {
        addAndMakeVisible(m_hold);
        m_hold.setToggleState(r.has(Attributes::FLAG_HOLD), juce::dontSendNotification);
        // Hold and trigger-on-up exclude each other: ticking hold clears the other box and locks
        // it until hold is released.
        m_hold.onClick = [this] {
            bool const on = m_hold.getToggleState();
            if (on)
                m_triggerOnUp.setToggleState(false, juce::dontSendNotification);
            m_triggerOnUp.setEnabled(!on);
        };
    }
    if (button)
    {
        addAndMakeVisible(m_volatile);
        m_volatile.setToggleState(r.has(Attributes::FLAG_VOLATILE), juce::dontSendNotification);
        addAndMakeVisible(m_triggerOnUp);
        m_triggerOnUp.setToggleState(r.has(Attributes::FLAG_TRIGGER_ON_UP), juce::dontSendNotification);
        // Must follow the setup of m_hold, whose state it reads. For a function that cannot hold,
        // m_hold is unticked and the box stays enabled.
        m_triggerOnUp.setEnabled(!m_hold.getToggleState());
    }
    m_setup.setVisible(m_encoderToggle.isVisible() && m_encoderToggle.getToggleState());
    m_showEncoder = [this](EncoderComponent* dialog) {
        // The settings dialog may be gone when the encoder dialog closes, so the callback checks a
        // SafePointer instead of using this. It also reads the encoder dialog's result through the
        // raw pointer, so that dialog has to exist until the callback has run.
        juce::Component::SafePointer<FunctionSettingsDialog> self(this);
        kormi::ui::ModalWindow::show(
            dialog,
            [self, dialog](int result) {
                // A result of 0 discards the edited encoder.
                if (result != 0 && self != nullptr)
                    self->m_encoder = dialog->m_encoder;
            },
            true);
    };
    // Setting the size runs resized(), which needs the rows and visibility flags prepared above,
    // so it comes last.
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

FunctionSettingsDialog::~SettingsComponent() = default;

// Null when there is no controller or the controller has no record for the function; the
// constructor and onOK() handle both.
std::shared_ptr<FunctionSettingsDialog::Attributes const> FunctionSettingsDialog::record() const
{
    auto* controller = m_pItem != nullptr ? m_pItem->m_pController : nullptr;
    return controller != nullptr ? controller->functional().attributes(m_pItem->functionId()) : nullptr;
}

bool FunctionSettingsDialog::isContinuous() const
{
    return isContinuousFunction(m_pItem->functionId());
}

void FunctionSettingsDialog::showEncoderSetup()
{
    // The new dialog receives a copy of the pending m_encoder, so reopening it shows edits not yet
    // written to the record.
    if (m_showEncoder)
        m_showEncoder(new EncoderComponent(m_encoder));
}

void FunctionSettingsDialog::resized()
{
    ModalWindow::resized();
    DialogRows rows(*this, 0);
    int labelColumn = 0;
    // Hidden controls use up no row. A column of 0 or more becomes the indent for later rows too;
    // -1 keeps the last one, which lines the toggles up with the controls above them.
    auto place = [&](juce::Component& c, int column) {
        if (!c.isVisible())
            return;
        if (column >= 0)
            labelColumn = std::min(rows.width, column);
        c.setBounds(rows.next().withTrimmedLeft(labelColumn));
    };
    place(m_range, kFnLabelColumn);
    if (m_range.isVisible())
    {
        // The values take the place of a text box at the right.
        auto const area = m_range.getBounds();
        // In an area 300 wide the slider keeps 216, a gap of 4 follows, and the values take the
        // last 80.
        int const values = std::min(area.getWidth(), kFnRangeValuesWidth);
        m_range.setBounds(area.withTrimmedRight(values + 4));
        m_rangeValues.setBounds(area.withLeft(area.getRight() - values));
    }
    place(m_sync, kFnLabelColumn);
    if (m_encoderToggle.isVisible())
    {
        auto const row = rows.next().withTrimmedLeft(labelColumn);
        // Toggle and setup button share one row. With 360 between the margins t is 120: the toggle
        // is 160 wide, and the button starts at 167 and is 100 wide.
        int const t = (getWidth() - 2 * settings_layout::kInset) / 3;
        m_encoderToggle.setBounds(row.withWidth(std::max(0, t + 40)));
        m_setup.setBounds(row.getX() + std::min(getWidth(), t + 47), row.getY(), std::max(t, 20) - 20, row.getHeight());
    }
    for (int row = 0; row < LED_ROWS; ++row)
        if (m_ledShown[(size_t) row])
            place(*m_leds[(size_t) row], kFnLedLabelColumn);
    for (auto* toggle : { &m_clearModifiers, &m_hold, &m_volatile, &m_triggerOnUp })
        place(*toggle, -1);
}

bool FunctionSettingsDialog::onOK()
{
    auto* controller = m_pItem->m_pController;
    auto const a = record();
    // With nothing to write to, OK just closes the dialog.
    if (controller == nullptr || a == nullptr)
        return true;
    bool const button = !isContinuous();

    // The LED rows are checked before anything is written: a refused OK leaves the record as it was.
    int filled = 0;
    // For a continuous function both counts stay 0 and the check passes.
    int shown = 0;
    for (int row = 0; row < LED_ROWS; ++row)
        if (button && m_ledShown[(size_t) row])
        {
            ++shown;
            filled += m_leds[(size_t) row]->m_message.has_value() ? 1 : 0;
        }
    // All or nothing: with two rows shown, none or both may be filled, and a single one is
    // refused.
    if (filled != 0 && filled != shown)
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
        kormi::ui::MsgBox::show("Missing Data", "You must configure all leds events state", options, nullptr);
        return false;
    }

    auto set = [](Attributes& r, uint32_t flag, bool on) { r.flags = on ? (r.flags | flag) : (r.flags & ~flag); };
    int const id = m_pItem->functionId();
    controller->functional().editAttributes(id, [&](Attributes& r) {
        if (r.can(Attributes::CAP_RANGE))
        {
            auto const low = (float) m_range.getMinValue();
            r.range[0] = low;
            // Keeps the upper end from falling below the lower one.
            r.range[1] = std::max((float) m_range.getMaxValue(), low);
            // Back from percent to factor: 50 is stored as 0.5.
            r.syncMultiplier = (float) m_sync.getValue() / 100.0f;
        }
        if (button)
        {
            // A button shows at least two rows, so equal counts here mean all are filled, never 0
            // == 0; the messages can be dereferenced.
            if (filled == shown)
            {
                r.ledsNull = *m_leds[0]->m_message;
                // Without a state there is no middle row, and ledsOn keeps its earlier value.
                if (m_ledShown[1])
                    r.ledsOn = *m_leds[1]->m_message;
                r.ledsOff = *m_leds[2]->m_message;
                set(r, Attributes::FLAG_LED, true);
            }
            else
            {
                // Unfilled rows remove the earlier messages together with the flag.
                r.ledsNull = r.ledsOn = r.ledsOff = juce::MidiMessage();
                set(r, Attributes::FLAG_LED, false);
            }
        }
        if (r.can(Attributes::CAP_CONTINUOUS))
        {
            set(r, Attributes::FLAG_ENCODER, m_encoderToggle.getToggleState());
            // Stored even when the toggle is off, so the setup is there again when the encoder is
            // switched back on.
            r.encoder = m_encoder;
        }
        if (id < 4)
            set(r, Attributes::FLAG_CLEAR_MODIFIERS, m_clearModifiers.getToggleState());
        if (r.can(Attributes::CAP_HOLD))
            set(r, Attributes::FLAG_HOLD, m_hold.getToggleState());
        // Trigger-on-up is written only without hold, which also resolves a record that held both
        // flags.
        if (button)
        {
            set(r, Attributes::FLAG_VOLATILE, m_volatile.getToggleState());
            set(r, Attributes::FLAG_TRIGGER_ON_UP, m_triggerOnUp.getToggleState() && !m_hold.getToggleState());
        }
    });
    return true;
}

//==============================================================================
FunctionEncoderDialog::EncoderComponent(Encoder const& encoder)
    : m_down(std::make_unique<Select0to127Component>()), m_up(std::make_unique<Select0to127Component>()),
      m_encoder(encoder)
{
    setName("Encoder Setup");
    auto preset = [](int down, int downDirection, int up, int upDirection) {
        Encoder e;
        e.down = down;
        e.downDirection = downDirection;
        e.up = up;
        e.upDirection = upDirection;
        e.speed = 1.0f;
        return e;
    };
    // Each preset pairs a key value with a direction, -1 for down and 1 for up. In "65i/1" both
    // directions are 1, so the decrement key shows as inverted.
    m_presets = { { "63/65", preset(63, -1, 65, 1) },
                  { "127/1", preset(127, -1, 1, 1) },
                  { "65i/1", preset(65, 1, 1, 1) } };
    // Item ids start at 1 because a ComboBox uses 0 for no selection; the index is therefore id -
    // 1.
    for (size_t i = 0; i < m_presets.size(); ++i)
        m_presetsBox.addItem(m_presets[i].first, (int) i + 1);
    m_presetsBox.addItem("Custom", CUSTOM);
    labelledControl(*this, m_presetsLabel, "Presets:", m_presetsBox);
    labelledControl(*this, m_downLabel, "Decrement Key:", *m_down);
    addAndMakeVisible(m_downInverted);
    labelledControl(*this, m_upLabel, "Increment Key:", *m_up);
    addAndMakeVisible(m_upInverted);
    labelledControl(*this, m_speedLabel, "Speed:", m_speed);
    m_speed.setRange(kFnSpeedMin, kFnSpeedMax, 1.0);
    m_speed.setTextValueSuffix("%");
    m_speed.setTextBoxIsEditable(true);
    // 100 % in the middle of the track.
    m_speed.setSkewFactor(std::log(0.5) / std::log((100.0 - kFnSpeedMin) / (kFnSpeedMax - kFnSpeedMin)), false);

    // The speed notification arrives asynchronously, after the handlers below are installed, so
    // m_encoder.speed takes on the slider's rounded and limited value.
    showEncoder(juce::sendNotificationAsync);
    selectPreset();

    m_down->m_onChange = [this](int value) {
        m_encoder.down = value;
        selectPreset();
    };
    m_up->m_onChange = [this](int value) {
        m_encoder.up = value;
        selectPreset();
    };
    // The two keys have opposite defaults: an unticked decrement key counts -1 and an unticked
    // increment key 1, and ticking reverses either.
    m_downInverted.onClick = [this] {
        m_encoder.downDirection = m_downInverted.getToggleState() ? 1 : -1;
        selectPreset();
    };
    m_upInverted.onClick = [this] {
        m_encoder.upDirection = m_upInverted.getToggleState() ? -1 : 1;
        selectPreset();
    };
    m_speed.onValueChange = [this] { m_encoder.speed = (float) (m_speed.getValue() / 100.0); };
    m_presetsBox.onChange = [this] {
        int const id = m_presetsBox.getSelectedId();
        // Skips an empty selection and "Custom", which have no entry in m_presets; the current
        // values then stay.
        if (id < 1 || id > (int) m_presets.size())
            return;
        // The whole encoder is replaced, so picking a preset also returns the speed to 100 %.
        m_encoder = m_presets[(size_t) id - 1].second;
        showEncoder(juce::sendNotificationAsync);
    };
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

FunctionEncoderDialog::~EncoderComponent() = default;

// Finds the preset that matches the keys and directions. Speed is left out of the comparison, so a
// preset remains selected while the user changes the speed.
void FunctionEncoderDialog::selectPreset()
{
    for (size_t i = 0; i < m_presets.size(); ++i)
    {
        auto const& p = m_presets[i].second;
        if (p.down == m_encoder.down && p.downDirection == m_encoder.downDirection && p.up == m_encoder.up
            && p.upDirection == m_encoder.upDirection)
        {
            // Silent on purpose: a notification would run onChange, which loads the preset and
            // overwrites the user's speed.
            m_presetsBox.setSelectedId((int) i + 1, juce::dontSendNotification);
            return;
        }
    }
    m_presetsBox.setSelectedId(CUSTOM, juce::sendNotificationAsync);
}

void FunctionEncoderDialog::showEncoder(juce::NotificationType speedNotification)
{
    m_down->m_value = m_encoder.down;
    m_down->updateText();
    // A direction of 0 leaves both inverted boxes unticked, as the tests are >= 1 here and < 0
    // below.
    m_downInverted.setToggleState(m_encoder.downDirection >= 1, juce::dontSendNotification);
    m_up->m_value = m_encoder.up;
    m_up->updateText();
    m_upInverted.setToggleState(m_encoder.upDirection < 0, juce::dontSendNotification);
    m_speed.setValue(m_encoder.speed * 100.0, speedNotification);
}

void FunctionEncoderDialog::resized()
{
    ModalWindow::resized();
    // Space is kept free at the bottom for the buttons, limited to the window's height.
    DialogRows rows(*this, std::min(getHeight(), kFnButtonsReserve));
    int const column = std::min(rows.width, kFnLabelColumn);
    // The order of this list is the order from top to bottom; with enough height the sixth row
    // starts 165 below the first.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &m_presetsBox, m_down.get(), &m_downInverted,
                                                                        m_up.get(), &m_upInverted, &m_speed })
        c->setBounds(rows.next().withTrimmedLeft(column));
}
} // namespace vantelo::ui
