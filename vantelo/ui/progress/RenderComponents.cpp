#include "vantelo/ui/progress/RenderComponents.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/audio/AudioEngine.h"

namespace vantelo::ui
{
namespace
{
namespace render_window
{
/** The text of path up to its last slash, and the name after it without its extension. */
struct PathParts
{
    juce::String folder;
    juce::String stem;
};

PathParts split(juce::String const& path)
{
    PathParts parts;
    auto const slash = path.lastIndexOfChar('/');
    parts.folder = slash >= 0 ? path.substring(0, slash) : juce::String();
    auto const name = slash >= 0 ? path.substring(slash + 1) : path;
    auto const dot = name.lastIndexOfChar('.');
    parts.stem = dot > 0 ? name.substring(0, dot) : name;
    return parts;
}

juce::String firstExtension(juce::AudioFormat const& format)
{
    auto const extensions = format.getFileExtensions();
    return extensions.isEmpty() ? juce::String() : extensions[0];
}

void caption(juce::Label& label, char const* text, juce::Component& owner, juce::Component& control)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&control, true);
    owner.addAndMakeVisible(label);
}

void refuse(juce::String const& text)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
    kormi::ui::MsgBox::show("Render Song", text, options, nullptr);
}
} // namespace render_window
} // namespace

RenderInstructionsComponent::RenderInstructionsComponent(juce::String const& title,
                                                         std::shared_ptr<AudioRenderer> renderer)
    : m_spRenderer(std::move(renderer))
{
    auto const file = m_spRenderer->m_file;
    m_file.setText(file.getFullPathName(), false);
    addAndMakeVisible(m_file);
    render_window::caption(m_fileLabel, "Output File:", *this, m_file);

    m_browse.addListener(this);
    addAndMakeVisible(m_browse);

    // The format that writes the offered file's extension (".bwf" is WAV too).
    auto const extension = file.getFileExtension();
    for (size_t i = 0; i < m_format.m_formats.size(); ++i)
        if (extension.isNotEmpty() && m_format.m_formats[i]->getFileExtensions().contains(extension, true))
        {
            m_format.onSelectAudioFormat((int) i + 1);
            break;
        }
    m_format.m_onResult = [this](int id) { onFormatChanged(id); };
    addAndMakeVisible(m_format);
    render_window::caption(m_formatLabel, "Audio Format:", *this, m_format);

    auto* engine = Highlander<AudioEngine>::instance();
    auto const rate = engine != nullptr ? engine->interruptSampleRate() : 0.0;
    m_rate.setSampleRate(rate > 0.0 ? rate : DEFAULT_RATE);
    addAndMakeVisible(m_rate);
    render_window::caption(m_rateLabel, "Sample Rate:", *this, m_rate);

    setName(title);
    kormi::ui::grabKeyboardFocus(m_ok);
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

RenderInstructionsComponent::~RenderInstructionsComponent()
{
    m_browse.removeListener(this);
}

void RenderInstructionsComponent::resized()
{
    ModalWindow::resized();
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const h = std::max(0, getHeight() - 2 * MARGIN);
    int const c = std::min(w, LABEL_COLUMN);
    int const step = ROW + MARGIN;
    int const browse = ROW + MARGIN; // the browse button and the gap before it
    m_file.setBounds(MARGIN + c, MARGIN, std::max(w - c, browse) - browse, ROW);
    m_browse.setBounds(w - (ROW - MARGIN), MARGIN, ROW, ROW);
    m_format.setBounds(MARGIN + c, MARGIN + std::min(h, step), w - c, ROW);
    m_rate.setBounds(MARGIN + c, MARGIN + std::min(h, 2 * step), w - c, ROW);
}

void RenderInstructionsComponent::buttonClicked(juce::Button* button)
{
    if (button != &m_browse)
    {
        ModalWindow::buttonClicked(button);
        return;
    }
    auto const folder = browseFolder();
    auto const start = juce::File::isAbsolutePath(folder) ? juce::File(folder) : juce::File();
    m_pChooser = std::make_unique<juce::FileChooser>("Choose output file", start, browsePattern());
    auto const chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
    m_pChooser->launchAsync(chooserFlags, [safe = juce::Component::SafePointer<RenderInstructionsComponent>(this)](
                                              juce::FileChooser const& chooser) {
        auto const chosen = chooser.getResult();
        if (safe != nullptr && chosen != juce::File())
            safe->m_file.setText(chosen.getFullPathName(), false);
    });
}

juce::String RenderInstructionsComponent::browseFolder() const
{
    return render_window::split(m_file.getText()).folder;
}

juce::String RenderInstructionsComponent::browsePattern() const
{
    auto const extension = render_window::firstExtension(*m_format.selectedFormat());
    return extension.isEmpty() ? juce::String() : "*" + extension;
}

void RenderInstructionsComponent::onFormatChanged(int id)
{
    m_format.onSelectAudioFormat(id);
    if (id == 0)
        return;
    auto const text = m_file.getText();
    auto const parts = render_window::split(text);
    auto const name = parts.stem + render_window::firstExtension(*m_format.selectedFormat());
    m_file.setText(text.containsChar('/') ? parts.folder + "/" + name : name, true);
}

bool RenderInstructionsComponent::onOK()
{
    auto const path = m_file.getText().trim();
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
    {
        render_window::refuse("Please give the full path of the output file.");
        return false;
    }
    juce::File const file(path);
    if (!confirmFileOverwrite(file))
        return false;
    m_spRenderer->m_spFormat = m_format.selectedFormat();
    m_spRenderer->m_sampleRate = m_rate.m_sampleRate;
    m_spRenderer->m_file = file;
    return true;
}
} // namespace vantelo::ui
