#pragma once

#include "vantelo/settings/UserFolder.h"

#include <juce_core/juce_core.h>

/*  The application's folders. Callable on any thread; each call reads the environment
    afresh, so tests can move HOME. Only getAppSupportDirectory() creates anything.
*/
namespace vantelo
{
/** The application's own folder for its settings and state ("vantelo" in the user's
    configuration folder, see kormi::platform::applicationSupportFolder). Created when
    missing; the outcome is not checked. */
juce::File getAppSupportDirectory();

// getAppUserDirectory(), the user's content root, is declared with the settings that
// make its working folders (vantelo/settings/UserFolder.h).

/** The bundled read-only resources: $VANTELO_RESOURCES_DIR when it names an absolute
    folder (tests and the build tree), else "Resources" beside the executable's folder.
    Returned whether or not it exists. */
juce::File getResourcesDirectory();

/** The development root when the application runs from a build tree: the executable
    path without its last components (four here: executable, its folder, the build
    configuration folder and "build"; five inside a macOS bundle). Nothing is checked. */
juce::File getDevRoot();

/** The factory sound library: "Polvane Audio" in the resources folder when it exists,
    else "Setup"/"Polvane Audio" of the development root when that exists, else the
    first path. Its "Programs"/"Polvane Audio" folder holds the factory programs. */
juce::File getPolvaneDirectory();

/** "NeuralPi" in the resources folder when it exists, else in "Setup" of the
    development root when that exists, else the first path again. The name is spelled
    so by its callers. */
juce::File getNerualPiDirectory();

/** The online documentation's base address (the free setting "ui::help_url", with a
    built-in default) followed directly by the page name. */
juce::URL getHelpUrl(juce::String const& page);

/** Default base address of the online documentation. */
extern char const* const kDefaultHelpUrl;
} // namespace vantelo
