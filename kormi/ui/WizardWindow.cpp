/*
 * Runs a paged modal dialog around an Impl that supplies the pages. Button clicks, Return, Escape
 * and the host window's close button all end up in buttonClicked(), which swaps the page component
 * and moves m_page, or leaves through endWith(). m_page is the shared index for the help, the
 * layout and the navigation, so a page change first removes the old page, then moves m_page, and
 * calls updateUI() last.
 */
#include "kormi/ui/WizardWindow.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
namespace wizard_layout
{
constexpr int GAP = 7;
// The strip holds one button with a gap above and below it (7 + 26 + 7 = 40), and BUTTON_BOTTOM is
// the button plus the lower gap (26 + 7 = 33). Change these values together.
constexpr int STRIP = 40;
constexpr int BUTTON_WIDTH = 100;
constexpr int BUTTON_HEIGHT = 26;
constexpr int BUTTON_BOTTOM = 33;
constexpr int MAX_SIZE = 1073741823;
juce::Colour const HELP_FILL { 0xFF283D57 };
} // namespace wizard_layout
} // namespace

WizardWindow::Parent::Parent(WizardWindow* wizard)
    : juce::DialogWindow(wizard->getName(), Constants::Color::BACKGROUND_WINDOW, true, true, 1.0f), m_pWizard(wizard)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
}

void WizardWindow::Parent::closeButtonPressed()
{
    if (m_pWizard != nullptr)
        m_pWizard->buttonClicked(&m_pWizard->m_cancel);
    // Ending the modal state does not delete the host at once: JUCE does that later, from an
    // asynchronous update, so the window is still alive here.
    setVisible(false);
}

//==============================================================================
WizardWindow::WizardWindow(Impl* impl) : m_impl(impl)
{
    setName(juce::String::fromUTF8(m_impl->wizardGetName()));
    auto* label = new juce::Label();
    label->setFont(juce::Font(13.0f));
    m_help.setChild(label, true);
    m_help.m_marginLeft = 7.0f;
    m_help.m_marginRight = 7.0f;
    m_help.m_marginTop = 0.0f;
    m_help.m_marginBottom = 2.0f;
    m_help.m_fillColour = wizard_layout::HELP_FILL;
    addAndMakeVisible(m_help);
    for (auto [button, caption] :
         { std::pair { &m_previous, "Previous" }, std::pair { &m_next, "Next" }, std::pair { &m_cancel, "Cancel" } })
    {
        button->setButtonText(caption);
        addAndMakeVisible(button);
        button->addListener(this);
    }
    if (auto* first = m_impl->wizardGetComponent(0))
    {
        addAndMakeVisible(first);
        kormi::ui::grabKeyboardFocus(*first);
    }
    updateUI();
}

WizardWindow::~WizardWindow()
{
    // The page belongs to the Impl, so it is detached from this window before the Impl is
    // destroyed.
    if (auto* page = m_impl->wizardGetComponent(m_page))
        removeChildComponent(page);
    m_impl.reset();
}

void WizardWindow::show(Impl* impl)
{
    if (impl == nullptr)
        return;
    auto* wizard = new WizardWindow(impl);
    auto* host = new Parent(wizard);
    host->setUsingNativeTitleBar(true);
    // The size is set before the wizard becomes the content, because setContentOwned() with true
    // fits the host around the content's current size. The centring below then reads that fitted
    // size.
    wizard->setSize(impl->wizardGetWidth(), impl->wizardGetHeight());
    host->setContentOwned(wizard, true);
    host->centreWithSize(host->getWidth(), host->getHeight());
    host->setResizable(true, true);
    wizard->m_pParent = host;
    host->setResizeLimits(impl->wizardGetWidth(), impl->wizardGetHeight(), wizard_layout::MAX_SIZE,
                          wizard_layout::MAX_SIZE);
    host->setVisible(true);
    // The last argument makes JUCE delete the host once the modal state ends, and the host deletes
    // its owned content, so neither object needs a delete here.
    host->enterModalState(true, nullptr, true);
}

void WizardWindow::updateUI()
{
    if (auto* label = dynamic_cast<juce::Label*>(m_help.m_pChild))
    {
        juce::String title, text;
        m_impl->wizardGetHelp(m_page, title, text);
        m_help.m_title.setVisible(title.isNotEmpty());
        m_help.m_title.m_title = title;
        m_help.m_title.repaint();
        label->setText(text, juce::dontSendNotification);
        m_help.resized();
    }
    m_previous.setVisible(m_page >= 1);
    m_next.setButtonText(m_impl->wizardGetComponent(m_page + 1) != nullptr ? "Next" : "Finish");
    // A page change leaves the window's size alone, so no resize callback would come. The direct
    // call places the new page and follows its help height.
    resized();
}

// With h = 400 and a help height of 60, the page starts at 60 + 2 * 7 = 74 and is 400 - 74 - 40 =
// 286 high, ending where the button strip begins. In a window too small for that, the sizes stop
// at 0 instead of going negative.
void WizardWindow::resized()
{
    using namespace wizard_layout;
    int const w = getWidth();
    int const h = getHeight();
    int top = 0;
    int const help = m_impl->wizardHelpHeight(m_page);
    if (help >= 1)
    {
        m_help.setBounds(GAP, GAP, std::max(w - 2 * GAP, 0), help);
        top = std::min(h, help + 2 * GAP);
    }
    if (auto* page = m_impl->wizardGetComponent(m_page))
        page->setBounds(0, top, w, std::max(h - top - STRIP, 0));
    int const y = h - BUTTON_BOTTOM;
    // Each button takes 100 + 7 = 107 pixels counted from the right edge, hence 107, 214 and 321.
    m_previous.setBounds(w - 321, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    m_next.setBounds(w - 214, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    m_cancel.setBounds(w - 107, y, BUTTON_WIDTH, BUTTON_HEIGHT);
}

void WizardWindow::paint(juce::Graphics& g)
{
    g.setColour(Constants::Color::BACKGROUND_TRACK);
    g.fillRect(0, getHeight() - wizard_layout::STRIP, getWidth(), wizard_layout::STRIP);
}

bool WizardWindow::keyPressed(juce::KeyPress const& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        buttonClicked(&m_cancel);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        buttonClicked(&m_next);
        return true;
    }
    return false;
}

void WizardWindow::endWith(int result)
{
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(result);
}

void WizardWindow::buttonClicked(juce::Button* b)
{
    if (b == &m_next)
    {
        if (!m_impl->wizardCanNext(m_page))
            return;
        // The next page is looked up before anything is removed: on the last page the current one
        // stays in place and the click becomes a finish, which wizardFinish() can refuse by
        // returning false.
        if (auto* next = m_impl->wizardGetComponent(m_page + 1))
        {
            if (auto* current = m_impl->wizardGetComponent(m_page))
                removeChildComponent(current);
            addAndMakeVisible(next);
            ++m_page;
            updateUI();
        }
        else if (m_impl->wizardFinish())
            endWith(1);
    }
    else if (b == &m_previous)
    {
        if (m_page < 1)
            return;
        // The current page is found through m_page, so it has to be removed before the index
        // moves.
        if (auto* current = m_impl->wizardGetComponent(m_page))
            removeChildComponent(current);
        if (auto* previous = m_impl->wizardGetComponent(m_page - 1))
            addAndMakeVisible(previous);
        --m_page;
        updateUI();
    }
    else if (b == &m_cancel)
        endWith(0);
}
} // namespace kormi::ui
