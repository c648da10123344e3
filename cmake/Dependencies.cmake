# Every third-party library comes from Debian's packages (see scripts/setup.sh).
find_package(JUCE CONFIG REQUIRED)
# JUCE's recommended flags put "-g -O0" after ours on every Debug command line; the
# Debug flags are the project's own (see the top CMakeLists.txt). Release keeps -O3.
set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS
    $<$<CONFIG:Release>:-O3>)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(yaml-cpp REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(RapidJSON QUIET)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
# Debian builds JUCE against the system codecs and image libraries instead of its bundled copies.
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
# The lyrics viewer's web view: JUCE's Linux web browser loads WebKitGTK at run time and
# needs only its headers to compile.
pkg_check_modules(WEBKIT REQUIRED webkit2gtk-4.0 gtk+-x11-3.0)

# websocketpp, asio and RapidJSON are header-only.
add_library(project_headeronly INTERFACE)
target_compile_definitions(project_headeronly INTERFACE ASIO_STANDALONE _WEBSOCKETPP_CPP11_STL_)
