// Compiled alone: the only source of the project that sees JUCE's web browser, which is
// off (JUCE_WEB_BROWSER 0) for everything else that includes JUCE's headers.
#undef JUCE_WEB_BROWSER
#define JUCE_WEB_BROWSER 1
#include <juce_gui_extra/juce_gui_extra.h>

#include "vantelo/app/WebView.h"

namespace vantelo::app
{
namespace
{
class WebView : public vantelo::ui::FileViewer::IWebView
{
public:
    juce::Component& component() override { return m_browser; }
    void open(juce::String const& fullPath) override
    {
        m_browser.goToURL(juce::URL(juce::File(fullPath)).toString(false));
    }

private:
    juce::WebBrowserComponent m_browser;
};
} // namespace

std::unique_ptr<vantelo::ui::FileViewer::IWebView> makeWebView()
{
    return std::make_unique<WebView>();
}
} // namespace vantelo::app
