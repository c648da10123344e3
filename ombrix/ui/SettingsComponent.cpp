/*
 * Builds the settings panel in two layers: an outer frame with a title and two buttons, and an
 * inner scrollable page with the controls. Stored values are read when the page is constructed;
 * from then on the controls hold the edits, and apply() writes them back. Constant tables tie
 * captions and option ids to the controls by index, so reading and writing must use the same
 * order.
 */
#include "ombrix/ui/SettingsComponent.h"

#include "ombrix/Settings.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/Foreground.h"

#include "kormi/ui/zsf.h"

namespace ombrix::ui
{
namespace
{
struct SliderRow
{
    char const* caption;
    int option;
    double minimum, maximum, step, reset;
};

// Row i drives m_sliders[i] and m_labels[i + 1], label 0 being the folder's. The size has to match
// m_sliders, since one counter indexes both.
constexpr std::array<SliderRow, 4> kSliders { {
    { "Sliders Sensitivity:", Settings::ui_slider_sensitivity, 1.0, 10.0, 0.001, 3.0 },
    { "Sliders Offset:", Settings::ui_slider_offset, 0.001, 0.1, 0.001, 0.03 },
    { "Sliders Sensitivity (Fine):", Settings::ui_slider_fine_sensitivity, 1.0, 10.0, 0.001, 1.0 },
    { "Sliders Offset (Fine):", Settings::ui_slider_fine_offset, 0.001, 0.1, 0.001, 0.01 },
} };

struct ToggleRow
{
    char const* text;
    int option;
};

constexpr std::array<ToggleRow, 2> kToggles { {
    { "Graphs Real Scaling", Settings::ui_graph_real_yrange },
    { "Midi Input Select Notes (Drums Instrument)", Settings::ui_midi_input_note_selection },
} };

constexpr int kTextBoxWidth = 80;
constexpr int kTextBoxHeight = 20;
constexpr float kDialogDarker = 0.1f;
constexpr float kSettingsTitleHeight = 18.0f;
} // namespace

SettingsComponent::Child::Child()
{
    using kormi::ui::zsf;
    juce::Font const font(zsf::scaled(FONT_HEIGHT), juce::Font::plain);
    for (auto& label : m_labels)
        label.setFont(font);
    m_samplesDirectory.m_textEditor.setFont(font);
    for (auto& slider : m_sliders)
    {
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, zsf::scaled(kTextBoxWidth),
                               zsf::scaled(kTextBoxHeight));
    }

    std::array<juce::Component*, 5> const controls { &m_samplesDirectory, &m_sliders[0], &m_sliders[1], &m_sliders[2],
                                                     &m_sliders[3] };
    // An attached label joins its control's parent and stays at that control's left, so labels are
    // neither added as children here nor placed in resized().
    for (size_t i = 0; i < m_labels.size(); ++i)
    {
        m_labels[i].setText(i == 0 ? juce::String("Samples Directory:") : juce::String(kSliders[i - 1].caption),
                            juce::dontSendNotification);
        m_labels[i].setJustificationType(juce::Justification::centredRight);
        m_labels[i].attachToComponent(controls[i], true);
    }

    m_samplesDirectory.m_dialogColour = editorSkin().foreground_background.darker(kDialogDarker);
    m_samplesDirectory.m_textEditor.setText(
        juce::File(Settings::getValue(Settings::lib_samples_directory).toString()).getFullPathName(), true);
    addAndMakeVisible(m_samplesDirectory);

    for (size_t i = 0; i < m_sliders.size(); ++i)
    {
        auto const& row = kSliders[i];
        auto& slider = m_sliders[i];
        slider.setDoubleClickReturnValue(true, row.reset);
        slider.setRange(row.minimum, row.maximum, row.step);
        // The range is already set, so the slider clamps the stored value and snaps it to the
        // step: a stored 12 in a 1 to 10 row shows as 10.
        slider.setValue((double) (float) (double) Settings::getValue(row.option), juce::dontSendNotification);
        addAndMakeVisible(slider);
    }
    for (size_t i = 0; i < m_toggles.size(); ++i)
    {
        m_toggles[i].setButtonText(kToggles[i].text);
        m_toggles[i].setToggleState((bool) Settings::getValue(kToggles[i].option), juce::dontSendNotification);
        addAndMakeVisible(m_toggles[i]);
    }
    setSize(zsf::scaled(WIDTH), zsf::scaled(HEIGHT));
}

// Stacks the rows from a 7 px inset and leaves the caption column free for the attached labels. At
// a width of 640, unscaled, W is 626 and c is 140, so controls start at x 147 and are 486 wide.
// Rows start at y 7, 40, 73, 106 and 139, the switches at 172 and 199.
void SettingsComponent::Child::resized()
{
    using kormi::ui::zsf;
    int const W = std::max(getWidth() - 14, 0);
    int R = std::max(getHeight() - 14, 0);
    int const c = std::min(W, zsf::scaled(CAPTION_WIDTH));
    int const x = c + 7;
    int const r = zsf::scaled(ROW_HEIGHT);
    int const step = r + zsf::scaled(MARGIN);
    int y = 7;
    m_samplesDirectory.setBounds(x, y, W - c, r);
    // R is the height still left. Taking at most R stops y at the bottom inset when the page is
    // too low for the rows.
    auto advance = [&](int by) {
        int const a = std::min(R, by);
        y += a;
        R -= a;
    };
    for (auto& slider : m_sliders)
    {
        advance(step);
        slider.setBounds(x, y, W - c, r);
    }
    advance(step);
    m_toggles[0].setBounds(x, y, W - c, zsf::scaled(TOGGLE_HEIGHT));
    advance(zsf::scaled(TOGGLE_HEIGHT) + zsf::scaled(MARGIN));
    m_toggles[1].setBounds(x, y, W - c, zsf::scaled(TOGGLE_HEIGHT));
}

void SettingsComponent::Child::apply()
{
    auto const text = m_samplesDirectory.m_textEditor.getText();
    // juce::File expects an absolute path, so other text is turned away before one is built. A
    // rejected folder leaves the stored one unchanged.
    if (text.isNotEmpty() && juce::File::isAbsolutePath(text))
    {
        juce::File const folder(text);
        if (folder.exists())
            Settings::Manager::setValue(Settings::lib_samples_directory, folder.getFullPathName());
    }
    for (size_t i = 0; i < m_sliders.size(); ++i)
        Settings::Manager::setValue(kSliders[i].option, (double) (float) m_sliders[i].getValue());
    for (size_t i = 0; i < m_toggles.size(); ++i)
        Settings::Manager::setValue(kToggles[i].option, m_toggles[i].getToggleState() ? 1 : 0);
    // Listeners are told after the rows are stored, so one that reads the settings again gets the
    // new values.
    if (auto* palette = skin::instance())
        palette->notifyListeners();
    if (auto* settings = Settings::Manager::instance())
        settings->save();
}

SettingsComponent::SettingsComponent() : m_pChild(new Child()), m_scrollable(m_pChild)
{
    addAndMakeVisible(m_scrollable);
    m_ok.addListener(this);
    m_cancel.addListener(this);
    addAndMakeVisible(m_ok);
    addAndMakeVisible(m_cancel);
    setSize(kormi::ui::zsf::scaled(WIDTH), kormi::ui::zsf::scaled(HEIGHT));
}

SettingsComponent::~SettingsComponent() = default;

// apply() reads the controls, so it must run before the close; after the close no member may be
// touched.
void SettingsComponent::buttonClicked(juce::Button* b)
{
    if (b == &m_ok)
        m_pChild->apply();
    if (b == &m_ok || b == &m_cancel)
        Foreground::closeEnclosing(this); // deletes this panel
}

void SettingsComponent::paint(juce::Graphics& g)
{
    using kormi::ui::zsf;
    auto const& palette = editorSkin();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zsf::scaled((float) MARGIN));
    g.setColour(palette.foreground_font);
    g.setFont(g.getCurrentFont().boldened().withHeight(zsf::scaled(kSettingsTitleHeight)));
    int const m = zsf::scaled(MARGIN);
    g.drawText("Settings", m, m, std::max(getWidth() - 2 * m, 0), std::max(getHeight() - 2 * m, 0),
               juce::Justification::centredTop, true);
}

// Two nested margins give an inset of 2 * m. At 640 by 480, unscaled, W is 612 and H is 452; the
// page starts at y 38 with a height of 395. BUTTON_ROW includes the gap above the buttons: its 33
// px become 7 of gap and a row 26 high at y 440. OK starts at x 459, Cancel at 546, ending at the
// page's right edge, 626.
void SettingsComponent::resized()
{
    using kormi::ui::zsf;
    int const m = zsf::scaled(MARGIN);
    int const W = std::max(std::max(getWidth() - 2 * m, 0) - 2 * m, 0);
    int const H = std::max(std::max(getHeight() - 2 * m, 0) - 2 * m, 0);
    int const t = std::min(H, zsf::scaled(TITLE_BAND));
    int const S = std::max(H - t - zsf::scaled(BUTTON_ROW), 0);
    m_scrollable.setBounds(2 * m, 2 * m + t, W, S);
    int const rowTop = 2 * m + t + std::min(H - t, S + m);
    int const rowHeight = (H - t) - std::min(H - t, S + m);
    int const bw = zsf::scaled(BUTTON_WIDTH);
    int const okX = 2 * m + W - (m + 2 * bw);
    m_ok.setBounds(okX, rowTop, bw, rowHeight);
    m_cancel.setBounds(okX + m + bw, rowTop, bw, rowHeight);
}
} // namespace ombrix::ui
