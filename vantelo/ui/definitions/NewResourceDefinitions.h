#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/resources/Resource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantelo::ui
{
/*  The dialog that creates a new resource file: a name, and a folder below the working
    folder of the kind. OK checks both, makes the opener's file the new file, asks before
    an existing one is replaced, and lets the kind's dialog create it. The opener's file
    holds the target folder on entry and must outlive the dialog. Message thread only.
*/
class BaseDefinitionComponent : public kormi::ui::ModalWindow
{
public:
    static constexpr int ROW_HEIGHT = 26;
    static constexpr int ROW_STEP = 33;
    static constexpr int MARGIN = 7;

    BaseDefinitionComponent(juce::File& file, juce::String const& title, Resource::Type type);

    void resized() override;
    void buttonClicked(juce::Button* b) override;
    /** Checks the name and folder, sets the opener's file, asks before an overwrite. */
    bool onOK() override;

    /** Lays the kind's own controls into the area below the folder row. */
    virtual void resized(juce::Rectangle<int>& area) { juce::ignoreUnused(area); }
    /** Width of the caption column. */
    virtual int leftPadding() const { return 180; }
    /** The kind's display word ("Song", "Bank", "Lyrics"). */
    virtual juce::String fileType() const = 0;
    /** The file extension with its dot. */
    virtual juce::String extension() const = 0;

    juce::Label m_nameLabel;
    juce::TextEditor m_name;
    juce::Label m_directoryLabel;
    juce::TextEditor m_directory;
    juce::TextButton m_browse { "..." };
    juce::File& m_file;
    Resource::Type m_type;
};

/*  "Song Definition": a new song, copied from one of the song templates. The templates
    are the "*.yaml" files of the resources' "Templates/Songs" folder named
    "<c><number>.<caption>": item id number, text caption.
*/
class SongDefinitionComponent : public BaseDefinitionComponent
{
public:
    static constexpr int WIDTH = 600;
    static constexpr int HEIGHT = 150;

    explicit SongDefinitionComponent(juce::File& file);

    using BaseDefinitionComponent::resized;
    void resized(juce::Rectangle<int>& area) override;
    /** Writes the chosen template's bytes (an empty song without a template) to the new file. */
    bool onOK() override;
    juce::String fileType() const override { return "Song"; }
    juce::String extension() const override { return ".yaml"; }

    /** One offered template. */
    struct Template
    {
        int id;
        juce::String caption;
        juce::File file;
    };
    /** The templates of a listing, in its order; files without a caption or a number of at least 1, and repeated numbers, are left out. */
    static std::vector<Template> listTemplates(juce::Array<juce::File> const& files);

    juce::Label m_templateLabel;
    juce::ComboBox m_template;
    juce::Array<juce::File> m_templates;
};

/** "Bank Definition": a new bank file with its 16 empty memories (or an existing bank's written back). */
class BankDefinitionComponent : public BaseDefinitionComponent
{
public:
    static constexpr int WIDTH = 600;
    static constexpr int HEIGHT = 130;

    explicit BankDefinitionComponent(juce::File& file);
    bool onOK() override;
    juce::String fileType() const override { return "Bank"; }
    juce::String extension() const override { return ".json"; }
};

/** "Lyrics Definition": a new empty text file; an existing one keeps its text. */
class LyricsDefinitionComponent : public BaseDefinitionComponent
{
public:
    static constexpr int WIDTH = 600;
    static constexpr int HEIGHT = 130;

    explicit LyricsDefinitionComponent(juce::File& file);
    bool onOK() override;
    juce::String fileType() const override { return "Lyrics"; }
    juce::String extension() const override { return ".txt"; }
};
} // namespace vantelo::ui
