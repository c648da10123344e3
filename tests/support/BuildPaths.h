#pragma once

/*  Folders and programs of this build tree, for tests and benchmarks. They come from a
    source generated when the build is configured (test_build_paths), not from compiler
    definitions: a source that names no path of its clone compiles the same in every
    clone, and a compiler cache serves it to the next one. Absolute paths, any thread.
*/
namespace testing_support::build
{
char const* sourceFolder(); ///< the project's source tree
char const* buildFolder(); ///< the build tree's top folder
char const* vanteloExecutable(); ///< the application
char const* ombrixVst3Bundle(); ///< the sampler's VST3 bundle
char const* testVst3Binary(); ///< the test instrument's shared object, inside its bundle
char const* brokenVst3Folder(); ///< the broken test bundles' shared objects
char const* scanTestWorker(); ///< the scanning worker the scan tests start
char const* factoryStylesFolder(); ///< the factory styles the build composed (target factory_styles)
char const* factoryStylesTool(); ///< the tool that composes them
char const*
factoryLibraryFolder(); ///< the sampler's factory library package and its version file (target factory_library)
} // namespace testing_support::build
