/*
 * Shows the modal about window: a logo, a product text, a list of links and an OK button.
 * AudioStyleWindow::show creates the window, whose constructor builds both panels, fills the link
 * list from a table plus the documentation entry, and sets the size last, so that the layout finds
 * everything in place. The panels share Section, which paints the header bar and places a title
 * and one child below it. Repeated presses on the logo are counted across windows and bring up a
 * hidden message.
 */
#include "vantelo/ui/main/AboutComponent.h"

#include "kormi/ui/MsgBox.h"
#include "vantelo/engine/ApplicationVersion.h"
#include "vantelo/resources/Folders.h"

namespace vantelo::ui
{
namespace about_window
{
juce::Colour const HEADER { 0xFF254E58 };
juce::Colour const HEADER_LINE { 0xFFFB9039 };
constexpr int HEADER_LINE_HEIGHT = 2;

struct Link
{
    char const* name;
    char const* address;
};

// Components the program is built with, each with its home page.
constexpr Link LINKS[] = {
    { "JUCE, the application framework", "https://juce.com" },
    { "spdlog, the logger", "https://github.com/gabime/spdlog" },
    { "FLAC, lossless audio", "https://xiph.org/flac/" },
    { "Ogg Vorbis, compressed audio", "https://xiph.org/vorbis/" },
    { "OpenSSL, secure connections", "https://www.openssl.org" },
    { "libcurl, downloads", "https://curl.se" },
    { "VST3 SDK, plug-in hosting", "https://www.steinberg.net/developers/" },
    { "FreeType, font rendering", "https://freetype.org" },
};
} // namespace about_window

//==============================================================================
AudioStyleWindow::Section::Section()
{
    m_title.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_title);
}

void AudioStyleWindow::Section::paint(juce::Graphics& g)
{
    g.setColour(about_window::HEADER);
    g.fillRect(0, 0, getWidth(), HEADER_HEIGHT);
    g.setColour(about_window::HEADER_LINE);
    // The line sits on the lower edge of the header, or of the section when that is shorter than
    // the header: at a height of 20 under a taller header it is drawn at y 18.
    g.fillRect(0, juce::jmin(getHeight(), HEADER_HEIGHT) - about_window::HEADER_LINE_HEIGHT, getWidth(),
               about_window::HEADER_LINE_HEIGHT);
}

void AudioStyleWindow::Section::resized()
{
    m_title.setBounds(0, 0, getWidth(), TITLE_HEIGHT);
    // The title is fetched here and not in the constructor, where a virtual call would not yet
    // reach the derived class. Once set, it is not asked for again.
    if (m_title.getText().isEmpty())
        m_title.setText(title(), juce::dontSendNotification);
    if (auto* c = child())
    {
        auto area = getLocalBounds();
        // The inset applies at the top and left only; the child reaches the right and bottom
        // edges.
        area.removeFromTop(HEADER_HEIGHT + INSET);
        area.removeFromLeft(INSET);
        c->setBounds(area);
    }
}

//==============================================================================
AudioStyleWindow::AudioStyleWaveform::AudioStyleWaveform()
{
    m_text.setJustificationType(juce::Justification::topLeft);
    m_text.setText(juce::String("Vantelo version ") + kApplicationVersionText
                       + "\nAn arranger workstation: styles, songs, pads and plug-in instruments for the stage."
                       + "\nPlug-ins, sound fonts and styles remain the property of their authors." + "\n"
                       + juce::String::fromUTF8("\xc2\xa9") + " The Vantelo developers. All rights reserved.",
                   juce::dontSendNotification);
    addAndMakeVisible(m_text);
}

juce::String AudioStyleWindow::AudioStyleWaveform::title() const
{
    return "Product";
}

//==============================================================================
AudioStyleWindow::AudioStyleTree::Entity::Entity(juce::Component* parent, juce::String const& name,
                                                 juce::URL const& url)
    : m_link("visit", url)
{
    // Text beyond ASCII has to go through fromUTF8, because juce::String's plain char constructor
    // expects ASCII.
    m_caption.setText(juce::String::fromUTF8("\xe2\x80\xa2") + " " + name, juce::dontSendNotification);
    m_caption.setJustificationType(juce::Justification::centredLeft);
    parent->addAndMakeVisible(m_caption);
    m_link.setJustificationType(juce::Justification::centredRight);
    // Both parts become children of the given parent, not of the entry. The link is added after
    // the caption and so lies in front of it, which keeps it clickable where the full-width
    // caption runs beneath.
    parent->addAndMakeVisible(m_link);
}

AudioStyleWindow::AudioStyleTree::AudioStyleTree()
{
    addAndMakeVisible(m_content);
}

AudioStyleWindow::AudioStyleTree::~AudioStyleTree()
{
    // Empties the list from the back before any member is destroyed, so the captions and links
    // leave m_content while it still exists.
    while (!m_entries.empty())
        m_entries.pop_back();
}

juce::String AudioStyleWindow::AudioStyleTree::title() const
{
    return "Built with";
}

void AudioStyleWindow::AudioStyleTree::add(juce::String const& name, juce::URL const& url)
{
    // Does not lay anything out: a new row gets its bounds at the next resized().
    m_entries.push_back(std::make_unique<Entity>(&m_content, name, url));
}

void AudioStyleWindow::AudioStyleTree::resized()
{
    // The base places its child first; the rows are then measured from the bounds m_content has
    // after that.
    Section::resized();
    auto const area = m_content.getLocalBounds().reduced(INSET);
    int const width = juce::jmax(0, area.getWidth());
    int y = area.getY();
    int remaining = juce::jmax(0, area.getHeight());
    for (auto& entry : m_entries)
    {
        entry->m_caption.setBounds(area.getX(), y, width, CAPTION_HEIGHT);
        entry->m_link.setBounds(area.getX() + width - LINK_WIDTH, y, LINK_WIDTH, LINK_HEIGHT);
        // The step shrinks to the height that is left, so y never passes the bottom of the area.
        // With a ROW_STEP of 30 and 50 pixels left, the steps are 30, 20 and then 0.
        int const step = juce::jmin(ROW_STEP, remaining);
        y += step;
        remaining -= step;
    }
}

//==============================================================================
AudioStyleWindow::AudioStyleWindow() : kormi::ui::LogoWindow(LOGO_SIZE, true, true)
{
    m_product = std::make_unique<AudioStyleWaveform>();
    addAndMakeVisible(*m_product);
    m_links = std::make_unique<AudioStyleTree>();
    for (auto const& link : about_window::LINKS)
        m_links->add(link.name, juce::URL(link.address));
    m_links->add("Documentation", getHelpUrl("about"));
    addAndMakeVisible(*m_links);
    m_close.setButtonText("OK");
    m_close.addListener(this);
    addAndMakeVisible(m_close);
    centreWithSize(WIDTH, HEIGHT);
}

AudioStyleWindow::~AudioStyleWindow() = default;

void AudioStyleWindow::show()
{
    auto* window = new AudioStyleWindow();
    window->setVisible(true);
    // The last argument makes JUCE delete the window once its modal state ends, so nobody has to
    // keep the pointer.
    window->enterModalState(true, nullptr, true);
}

int& AudioStyleWindow::pressCount()
{
    // Being static, the count outlives the window: presses made before closing it still count when
    // it is opened again.
    static int easterEggCounter = 0;
    return easterEggCounter;
}

void AudioStyleWindow::mouseDown(juce::MouseEvent const& e)
{
    // Converted to window coordinates, so the logo test also holds for an event that comes from a
    // child component.
    auto const p = e.getEventRelativeTo(this).getPosition();
    auto& count = pressCount();
    if (p.x >= m_logoSize || p.y >= m_logoSize)
    {
        count = 0;
        return;
    }
    if (++count < HIDDEN_MESSAGE_PRESSES)
        return;
    count = 0;
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
    kormi::ui::MsgBox::show("Encore!", "Twenty taps on the logo: the band plays on.", options, nullptr);
}

void AudioStyleWindow::resized()
{
    // The panels are null until the constructor has made them, so an earlier call must not touch
    // them.
    if (m_product == nullptr || m_links == nullptr)
        return;
    int const h = m_logoSize / 2;
    int const W = getWidth();
    int const H = getHeight();
    int const top = h + (m_showTitle ? TITLE_BAND : 0);
    m_product->setBounds(h + 1, top, W - h - 2, PRODUCT_HEIGHT);
    // The smaller of the two offsets keeps the top of the list from falling below the window's
    // lower edge.
    m_links->setBounds(h + 1, top + juce::jmin(H - top, LINKS_OFFSET), W - h - 2, LINKS_HEIGHT);
    // Centred in the part to the right of half the logo: with h 50, a width of 450 and a button of
    // 100, x is 200 and the middle 250.
    m_close.setBounds((W + h - BUTTON_WIDTH) / 2, H - BUTTON_FROM_BOTTOM, BUTTON_WIDTH, BUTTON_HEIGHT);
}

void AudioStyleWindow::buttonClicked(juce::Button* b)
{
    if (b == &m_close)
        exitModalState(0);
}
} // namespace vantelo::ui
