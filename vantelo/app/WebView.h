#pragma once

#include "vantelo/ui/viewers/FileViewer.h"

#include <memory>

namespace vantelo::app
{
/*  The platform's web view (JUCE's web browser on WebKitGTK) for the lyrics viewer. It
    runs in a helper process that only the application's entry point serves, so only the
    application's views' services make it; tests use a fake.
    Message thread only.
*/
std::unique_ptr<vantelo::ui::FileViewer::IWebView> makeWebView();
} // namespace vantelo::app
