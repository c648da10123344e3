#include "vantelo/js/Js.h"

#include "kormi/Strings.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
js::Settings::Settings()
{
    setMethod("set", set);
}

juce::var js::Settings::set(juce::var::NativeFunctionArgs const& args)
{
    if (args.numArguments != 2)
    {
        spdlog::critical("Invalid number of arguments");
        return juce::var::undefined();
    }
    auto const key = args.arguments[0].toString();
    auto const id = ::vantelo::Settings::findId(key);
    auto* manager = ::vantelo::Settings::Manager::instance();
    if (id < 0 || manager == nullptr)
    {
        spdlog::error("Failed. Unknown option \"{0}\"", key.toStdString());
        return juce::var::undefined();
    }

    auto const text = args.arguments[1].toString();
    juce::var value;
    switch (::vantelo::Settings::gSettingsOptions[id].kind)
    {
        case ::vantelo::Settings::Number:
            // The integer the text starts with: "12abc" is 12, letters only are 0.
            value = text.getLargeIntValue();
            break;
        case ::vantelo::Settings::Decimal: value = ::vantelo::Settings::toSinglePrecision(kormi::toDouble(text)); break;
        case ::vantelo::Settings::Text:
        case ::vantelo::Settings::XmlText: value = text; break;
    }
    manager->setValue((unsigned) id, value);
    manager->save();
    spdlog::error("Successfully set \"{0}\" to {1}", key.toStdString(), text.toStdString());
    return juce::var::undefined();
}
} // namespace vantelo
