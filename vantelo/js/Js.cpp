#include "vantelo/js/Js.h"
#include "kormi/Strings.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
js::js()
{
    m_engine.registerNativeObject(LIB_NAME, new Lib());
    m_engine.registerNativeObject(LOG_NAME, new Log());
    m_engine.registerNativeObject(SETTINGS_NAME, new Settings());
    m_engine.registerNativeObject(CRYPTO_NAME, new Crypto());
}

js::~js() = default;

bool js::execute(juce::String const& command)
{
    if (command.endsWith(".js"))
    {
        // getChildFile keeps an absolute path and expands a leading "~".
        auto const file = juce::File::getCurrentWorkingDirectory().getChildFile(command);
        if (!file.exists())
            return false;
        run(kormi::loadText(file));
        return true;
    }
    run(command);
    return true;
}

void js::run(juce::String const& code)
{
    auto const result = m_engine.execute(code);
    if (result.failed())
        spdlog::critical("{}", result.getErrorMessage().toStdString());
}

//==============================================================================
js::Log::Log()
{
    setMethod("info", info);
    setMethod("warn", warn);
    setMethod("err", err);
}

namespace
{
juce::var logFirst(juce::var::NativeFunctionArgs const& args, spdlog::level::level_enum level)
{
    // The text is the whole message: placeholders in it stay as they are.
    if (args.numArguments >= 1)
        spdlog::log(level, "{}", args.arguments[0].toString().toStdString());
    return juce::var::undefined();
}
} // namespace

juce::var js::Log::info(juce::var::NativeFunctionArgs const& args)
{
    return logFirst(args, spdlog::level::info);
}
juce::var js::Log::warn(juce::var::NativeFunctionArgs const& args)
{
    return logFirst(args, spdlog::level::err);
}
juce::var js::Log::err(juce::var::NativeFunctionArgs const& args)
{
    return logFirst(args, spdlog::level::critical);
}
} // namespace vantelo
