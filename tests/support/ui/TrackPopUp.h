#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/ui/style/TrackComponent.h"

namespace testing_support
{
/** The track pop-up open now (the live pop-up window's panel), or null. */
inline vantelo::ui::TrackComponent::PopUpChild* openTrackPopUp()
{
    auto* window = kormi::ui::PopUpWindow::instance();
    return window != nullptr ? dynamic_cast<vantelo::ui::TrackComponent::PopUpChild*>(window->getContentComponent())
                             : nullptr;
}

/** The source whose track pop-up is open now, or null. */
inline vantelo::AudioSource* trackPopUpSource()
{
    auto* panel = openTrackPopUp();
    return panel != nullptr ? panel->m_header.m_pSource : nullptr;
}
} // namespace testing_support
