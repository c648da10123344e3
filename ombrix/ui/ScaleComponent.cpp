/*
 * Edits a tuning processor: its base key (integer parameter 0), the offsets of the twelve pitch
 * classes (float parameters 0 to 11) and its presets. Controls store through the processor, which
 * calls its listeners back; each key then follows its own parameter, and the editor follows the
 * base key. Moving a key's slider also marks the tuning as custom, and the preset button rereads
 * the name. A new base key rotates the offsets only while BaseKey::choose has its flag raised, so
 * choosing there and changing the parameter elsewhere have different effects.
 */
#include "ombrix/ui/ScaleComponent.h"

#include "ombrix/Ombrix.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/zsf.h"

#include <algorithm>
#include <array>

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace
{
// Ties a key's label to the float parameter holding its offset. The index counts semitones from C,
// whatever the base key is.
struct ScaleKeyInfo
{
    char const* name;
    unsigned parameter;
};

// The two tables together use each index from 0 to 11 once. The order here is also the order of
// m_naturals, which naturalAboveSharp indexes, so moving an entry would misplace the sharps.
constexpr std::array<ScaleKeyInfo, 7> scaleNaturals {
    { { "C", 0 }, { "D", 2 }, { "E", 4 }, { "F", 5 }, { "G", 7 }, { "A", 9 }, { "B", 11 } }
};
constexpr std::array<ScaleKeyInfo, 5> scaleSharps {
    { { "C#", 1 }, { "D#", 3 }, { "F#", 6 }, { "G#", 8 }, { "A#", 10 } }
};
/** The natural key (index into the naturals) above each sharp: D, E, G, A, B. */
constexpr std::array<int, 5> naturalAboveSharp { { 1, 2, 4, 5, 6 } };

// Gives null for a null pointer or another kind of processor, so callers test the result before
// using it.
Processor::Scale* asScale(Processor* p)
{
    return dynamic_cast<Processor::Scale*>(p);
}

/** f as the double of its shortest decimal text: a step of 0.01f snaps 0 to 0, not to
    -2e-8 as its binary value would from a minimum of -1. */
double asDecimal(float f)
{
    return juce::String(f).getDoubleValue();
}

void refreshPresetsOver(juce::Component& c)
{
    // A key that has no editor above it yet, as while it is being built, finds no owner and does
    // nothing.
    if (auto* owner = c.findParentComponentOfClass<ScaleComponent>())
        if (owner->m_pPresets != nullptr)
            owner->m_pPresets->refreshText();
}
} // namespace

//==============================================================================
ScaleComponent::ScaleComponent(Hierarchy const& hierarchy)
    : EntityComponent(hierarchy, new Skin(), 3), m_pProcessor(hierarchy.processor),
      m_lastBase(hierarchy.processor->intParameter(0)->value)
{
    // One copy of the hierarchy serves both controls: it carries parameter 0 for the base key,
    // then is cleared of it so that the preset button is bound to no parameter.
    auto h = m_hierarchy;
    h.intParameter = m_pProcessor->intParameter(0);
    h.floatParameter = nullptr;
    m_pBaseKey = std::make_unique<BaseKey>(*this, h);
    addAndMakeVisible(*m_pBaseKey);

    // Made up front so that save() has a folder to write into. The result is not checked here;
    // save() gives up if its file cannot be opened.
    userFolder().createDirectory();
    h.intParameter = nullptr;
    m_pPresets = std::make_unique<Presets>(m_pSkin.get(), h);
    addAndMakeVisible(*m_pPresets);

    m_pKeyboard = std::make_unique<Keyboard>(*this);
    addAndMakeVisible(*m_pKeyboard);
}

// Members are destroyed in reverse order of declaration, so the keys stop listening while the
// preset button they refresh still exists.
ScaleComponent::~ScaleComponent() = default;

juce::File ScaleComponent::userFolder()
{
    if (auto* library = lib::instance())
        return library->m_workingDirectory.getChildFile("Scales");
    return {};
}

juce::File ScaleComponent::factoryFolder()
{
    auto const binary = juce::File::getSpecialLocation(juce::File::currentApplicationFile);
    auto folder = binary.getParentDirectory();
    // The walk starts at the binary itself and the nearest ".vst3" name wins; it ends at the root,
    // which is its own parent. A binary at /plugins/X.vst3/Contents/x86_64-linux/X.so gives
    // /plugins/ombrix_scales.
    for (auto d = binary; d.getParentDirectory() != d; d = d.getParentDirectory())
        if (d.hasFileExtension(".vst3"))
        {
            folder = d.getParentDirectory();
            break;
        }
    return folder.getChildFile("ombrix_scales");
}

int ScaleComponent::preferedHeight() const
{
    return zsf::scaled(HEIGHT);
}

void ScaleComponent::paint(juce::Graphics& g)
{
    EntityComponent::paint(g);
    int const w = getWidth(), h = getHeight();
    int const t = std::min(zsf::scaled(TITLE_HEIGHT), h);
    int const k = m_pKeyboard->getHeight();
    g.setColour(m_pSkin->panel_back_background());
    // Fills the panel between the title and 3 pixels above the keyboard, which paints its own
    // background. With h = 600, t = 30 and k = 526 the fill is 41 high and ends at 71, the
    // keyboard starting at 74. The inner minimum keeps the height from going negative in a small
    // window.
    g.fillRect(0, t, w, (h - t) - std::min(k + 3, h - t));
}

void ScaleComponent::resized()
{
    EntityComponent::resized();
    int const w = getWidth(), h = getHeight();

    int const hx = std::min(w, zsf::scaled(HEADER_X));
    int const hy = std::min(h, zsf::scaled(HEADER_Y));
    // The same margin is taken on both sides, each limited to the width that is left, so a narrow
    // window gives width 0 and not a negative one.
    juce::Rectangle<int> const header(hx, hy, (w - hx) - std::min(zsf::scaled(HEADER_X), w - hx),
                                      zsf::scaled(HEADER_HEIGHT));
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateColumns = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.templateRows = { Track(juce::Grid::Fr(1)) };
    grid.columnGap = juce::Grid::Px(zsf::scaled(HEADER_GAP));
    grid.rowGap = juce::Grid::Px(0);
    // Columns are given by grid lines: 1 to 3 covers the first two tracks, and 3 starts the last.
    // Unscaled, a header 272 wide has tracks of (272 - 14) / 3 = 86, so the presets get 179 and
    // the base key 86.
    grid.items = { juce::GridItem(*m_pPresets).withColumn({ 1, 3 }),
                   juce::GridItem(*m_pBaseKey).withColumn({ 3, {} }) };
    grid.performLayout(header);

    int const kx = std::min(w, zsf::scaled(KEYBOARD_X));
    int const ky = std::min(h, zsf::scaled(KEYBOARD_Y));
    m_pKeyboard->setBounds(kx, ky, (w - kx) - std::min(w - kx, zsf::scaled(KEYBOARD_X)), h - ky);
}

void ScaleComponent::onParameterChanged(Entity* entity, Entity::Parameter<int>* parameter)
{
    if (entity != m_pProcessor || parameter != m_pProcessor->intParameter(0))
        return;
    int const base = parameter->value;
    if (m_rotateOnBaseChange)
    {
        // All offsets are copied first, because the loop below writes to places it has yet to read
        // from.
        std::array<float, 12> c {};
        for (unsigned i = 0; i < 12; ++i)
            c[i] = m_pProcessor->floatParameter(i)->value;
        int const d = base - m_lastBase;
        for (int i = 0; i < 12; ++i)
        {
            // The remainder takes the sign of d + i, hence the correction. From base 0 to 2, the
            // offset of C moves to D and that of B (11) to 13 % 12 = 1; from 2 back to 0, index 0
            // gives -2, which becomes 10.
            int t = (d + i) % 12;
            if (t < 0)
                t += 12;
            // The synchronous notification lets each key move its slider through
            // onParameterChanged, without running the slider's own change handler.
            m_pProcessor->setValueOf((unsigned) t, c[(size_t) i], juce::sendNotificationSync);
        }
    }
    // Kept up to date even when nothing was rotated: after a preset brings base 5, choosing 7 must
    // rotate by 2, not by the distance from an older key.
    m_lastBase = base;
    // A preset brings its own base key: the choice shows it.
    auto const name = m_pProcessor->intParameterToString(parameter->type, (int) parameter->id, base);
    if (name != m_pBaseKey->getButtonText())
        m_pBaseKey->setButtonText(name);
}

void ScaleComponent::BaseKey::choose(int result)
{
    // The flag is up only during the call, so the processor has to report the new base key before
    // Choice::choose returns; a later notification would leave the offsets where they are.
    m_owner.m_rotateOnBaseChange = true;
    Choice::choose(result);
    m_owner.m_rotateOnBaseChange = false;
}

//==============================================================================
ScaleComponent::Keyboard::Keyboard(ScaleComponent& owner) : m_pOwner(&owner)
{
    auto make = [&](ScaleKeyInfo const& info, bool sharp) {
        auto key = std::make_unique<Key>(owner.m_pProcessor);
        key->setName(info.name);
        key->setParameter(info.parameter);
        key->m_sharp = sharp;
        // Adding a key as a child does not hand over ownership; the vectors hold the keys.
        addAndMakeVisible(*key);
        return key;
    };
    for (auto const& info : scaleNaturals)
        m_naturals.push_back(make(info, false));
    // Added after the naturals so that the sharps lie in front of them where the bars overlap.
    for (auto const& info : scaleSharps)
        m_sharps.push_back(make(info, true));
}

ScaleComponent::Keyboard::~Keyboard() = default;

void ScaleComponent::Keyboard::paint(juce::Graphics& g)
{
    auto const c = m_pOwner->m_pSkin->panel_back_background();
    if (!c.isTransparent())
        g.fillAll(c);
}

void ScaleComponent::Keyboard::resized()
{
    int const w = getWidth(), h = getHeight();
    // Seven bars and six gaps of one pixel: a height of 526 gives r = 74 and uses 524, leaving 2
    // pixels at the bottom.
    int const r = (h - 6) / 7;
    int y = 0;
    // Runs backwards through C to B, which puts B at the top.
    for (auto it = m_naturals.rbegin(); it != m_naturals.rend(); ++it)
    {
        (*it)->setBounds(0, y, w, std::max(r, 0));
        y += std::min(h - y, r + 1);
    }
    // Must follow the loop above, since it reads the naturals' bounds. Each sharp is centred on
    // the line between two naturals: with r = 74 the D bar ends at 449, so C# starts at 422 and is
    // 55 high.
    for (size_t i = 0; i < m_sharps.size(); ++i)
    {
        auto const& above = m_naturals[(size_t) naturalAboveSharp[i]];
        m_sharps[i]->setBounds(0, above->getBottom() - (3 * r) / 8, (2 * w) / 3, (3 * r) / 4);
    }
}

//==============================================================================
ScaleComponent::Keyboard::Key::Key(Processor* processor) : m_pProcessor(processor)
{
    addAndMakeVisible(m_spin);
    // Clicks land on the slider, not on the key, so the key listens there to catch the right
    // button. The destructor undoes both registrations.
    m_spin.m_slider.addMouseListener(this, false);
    m_pProcessor->addListener(this);
}

ScaleComponent::Keyboard::Key::~Key()
{
    m_pProcessor->removeListener(this);
    m_spin.m_slider.removeMouseListener(this);
}

void ScaleComponent::Keyboard::Key::setParameter(unsigned int index)
{
    // Has to run before the key is used: store() and mouseDown() read m_pParameter without a null
    // test.
    m_pParameter = m_pProcessor->floatParameter(index);
    auto* p = m_pParameter;
    auto& slider = m_spin.m_slider;
    slider.setRange(asDecimal(p->minimum), asDecimal(p->maximum), asDecimal(p->step));
    slider.onValueChange = [this] {
        // store() notifies synchronously, and the refresh that causes still sees the old preset
        // name. The name is therefore set afterwards and the button refreshed once more.
        store((float) m_spin.m_slider.getValue());
        if (auto* scale = asScale(m_pProcessor))
            scale->presetName = Presets::custom;
        refreshPresetsOver(*this);
    };
    auto* entity = m_pProcessor;
    slider.textFromValueFunction = [entity, p](double v) {
        return entity->floatParameterToString(p->type, (int) p->id, (float) v, true);
    };
    slider.valueFromTextFunction = [entity, p](juce::String const& text) {
        // Text that cannot be read gives the present value, so the offset stays as it was.
        return (double) entity->floatParameterFromString(p->type, (int) p->id, text).value_or(p->value);
    };
    // Set after the range, which would limit the value, and silently, because a notification would
    // mark the tuning as custom just for opening the editor.
    slider.setValue(p->value, juce::dontSendNotification);
    // Double click, or a click with Alt held, returns the offset to 0.
    slider.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
}

void ScaleComponent::Keyboard::Key::store(float v)
{
    // Setting the same value again sends no notification.
    if (v != m_pParameter->value)
        m_pProcessor->setValueOf(m_pParameter->id, v, juce::sendNotificationSync);
}

void ScaleComponent::Keyboard::Key::mouseDown(juce::MouseEvent const& e)
{
    // The key's own clicks arrive here too, so the source is checked as well as the button.
    if (e.eventComponent != &m_spin.m_slider || !e.mods.isRightButtonDown())
        return;
    auto* editor = findParentComponentOfClass<PluginEditor>();
    if (editor == nullptr)
        return;
    auto* p = m_pParameter;
    // The text arrives later, when the key may already be gone; the pointer then reads as null and
    // the input is dropped.
    juce::Component::SafePointer<Key> self(this);
    editor->showTinyTextInput(&m_spin.m_slider,
                              m_pProcessor->floatParameterToString(p->type, (int) p->id, p->value, false),
                              [self](juce::String const& text) {
                                  if (self == nullptr)
                                      return;
                                  auto* q = self->m_pParameter;
                                  // Text that does not parse stores nothing.
                                  if (auto v = self->m_pProcessor->floatParameterFromString(q->type, (int) q->id, text))
                                      self->store(*v);
                              });
}

void ScaleComponent::Keyboard::Key::setName(juce::String const& name)
{
    juce::Component::setName(name);
    m_spin.m_slider.setName(name);
}

void ScaleComponent::Keyboard::Key::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    auto const c = m_sharp ? palette.scale_keyboard_key_black : palette.scale_keyboard_key_white;
    if (!c.isTransparent())
        g.fillAll(c);
}

void ScaleComponent::Keyboard::Key::resized()
{
    int const w = std::max(getWidth() - 2 * INSET, 0);
    int const h = std::max(getHeight() - 2 * INSET, 0);
    int const sw = zsf::scaled(SPIN_WIDTH), sh = zsf::scaled(SPIN_HEIGHT);
    // Right-aligned and centred in height. Unscaled, a key of 286 x 74 leaves 272 x 60 inside the
    // inset, which puts the box at x = 7 + 272 - 90 = 189 and y = 7 + 12 = 19.
    m_spin.setBounds(INSET + w - sw, INSET + (h - sh) / 2, sw, sh);
}

void ScaleComponent::Keyboard::Key::onParameterChanged(Entity*, Entity::Parameter<float>* parameter)
{
    // Every key hears of every float parameter and takes only its own. The slider is set silently,
    // or the change would come back as an edit by the user.
    if (parameter == m_pParameter)
        m_spin.m_slider.setValue(m_pParameter->value, juce::dontSendNotification);
    refreshPresetsOver(*this);
}

//==============================================================================
ScaleComponent::Presets::Presets(EntitySkin* skin, Hierarchy const& hierarchy)
    : Button(skin, hierarchy), m_pProcessor(hierarchy.processor)
{
    // Holds the last preset taken from a folder menu. Later slider edits change the processor's
    // presetName but not this, so "Save" can still offer the earlier name.
    if (auto* scale = asScale(m_pProcessor))
        m_rememberedName = scale->presetName;
    setButtonText(presetNameNoExtension(m_rememberedName));
}

ScaleComponent::Presets::~Presets() = default;

juce::String ScaleComponent::Presets::presetNameNoExtension(juce::String const& name)
{
    // Works on the path alone, so the file need not exist: "Just.scl" gives "Just", and the custom
    // marker, having no dot, comes back unchanged.
    return ScaleComponent::userFolder().getChildFile(name).getFileNameWithoutExtension();
}

std::vector<juce::File> ScaleComponent::Presets::presetFiles(juce::File const& folder)
{
    std::vector<juce::File> files;
    // A missing folder gives an empty list.
    if (!folder.isDirectory())
        return files;
    for (auto const& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        auto const extension = entry.getFile().getFileExtension().toLowerCase();
        if (extension == ".scl" || extension == ".oscl")
            files.push_back(entry.getFile());
    }
    return files;
}

void ScaleComponent::Presets::refreshText()
{
    auto* scale = asScale(m_pProcessor);
    if (scale == nullptr)
        return;
    auto const name = presetNameNoExtension(scale->presetName);
    // Each key calls this on every offset change, so the comparison spares a repaint when the name
    // is the same.
    if (name != getButtonText())
    {
        setButtonText(name);
        repaint();
    }
}

juce::PopupMenu ScaleComponent::Presets::createMenu()
{
    // The menu is shown asynchronously and its items run later, so they check that the button
    // still exists.
    juce::Component::SafePointer<Presets> self(this);
    auto* scale = asScale(m_pProcessor);
    juce::PopupMenu menu;
    menu.addItem("Equal Temperament", [scale] {
        if (scale != nullptr)
            scale->setPreset(nullptr);
    });
    auto folderMenu = [&](juce::File const& folder) {
        juce::PopupMenu sub;
        for (auto const& file : presetFiles(folder))
            sub.addItem(file.getFileNameWithoutExtension(), [self, scale, file] {
                if (self == nullptr || scale == nullptr)
                    return;
                // A preset that cannot be read leaves the tuning as setPreset leaves it.
                scale->setPreset(&file);
                self->m_rememberedName = scale->presetName;
            });
        return sub;
    };
    menu.addSubMenu("Factory", folderMenu(ScaleComponent::factoryFolder()));
    menu.addSubMenu("User", folderMenu(ScaleComponent::userFolder()));
    menu.addSeparator();
    menu.addItem("Save", [self] {
        if (self == nullptr)
            return;
        if (auto* editor = self->findParentComponentOfClass<PluginEditor>())
            editor->showTinyTextInput(self.getComponent(), presetNameNoExtension(self->m_rememberedName),
                                      [self](juce::String const& n) {
                                          if (self != nullptr)
                                              self->save(n);
                                      });
    });
    return menu;
}

void ScaleComponent::Presets::clicked(juce::ModifierKeys const&)
{
    createMenu().showMenuAsync(juce::PopupMenu::Options()
                                   .withTargetComponent(this)
                                   .withStandardItemHeight(zsf::halfScaled(EntityComponent::Toolbar::MENU_ITEM_HEIGHT))
                                   .withMinimumWidth(getWidth())
                                   .withMaximumNumColumns(1));
}

void ScaleComponent::Presets::save(juce::String const& n)
{
    auto* scale = asScale(m_pProcessor);
    auto const folder = ScaleComponent::userFolder();
    if (scale == nullptr || folder == juce::File() || n.isEmpty())
        return;
    // Characters a file name cannot hold are dropped, path separators among them, so the file
    // stays directly in the user folder: "a/b" becomes "ab.oscl".
    auto const file = folder.getChildFile(juce::File::createLegalFileName(n) + ".oscl");
    {
        // The block closes the stream, writing out what is still buffered, before the button is
        // refreshed.
        juce::FileOutputStream out(file, 16384);
        if (out.failedToOpen())
            return;
        // The stream appends: an older, longer preset must not leave its tail.
        out.setPosition(0);
        out.truncate();
        // Renamed only once the file is open, so a failed save leaves the tuning's name as it was.
        scale->presetName = file.getFileName();
        out.writeInt(Processor::Scale::presetVersion);
        scale->write(out);
    }
    refreshText();
}
} // namespace ombrix::ui
