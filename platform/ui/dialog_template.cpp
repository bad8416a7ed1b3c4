/*
 * Parses a dialog template from resource text into a DialogTemplate. The text starts with a
 * "dialog" header line giving the id, caption and size, followed by optional font, menu and style
 * lines and one line per control. LoadDialogTemplate finds the resource named after an id, parses
 * it and accepts it only when the header names the same id. Two helpers convert dialog units to
 * pixels from a base unit size.
 */
#include "platform/ui/dialog_template.h"

#include "platform/ui/resources.h"

namespace {
// The control kinds a line may start with; any other unknown key after the header makes the whole
// parse fail.
const std::set<std::string> kKinds = {"static", "edit", "button", "defbutton", "groupbox", "combobox", "icon", "line", "busy"};
}

const ControlTemplate* DialogTemplate::FindControl(int controlId) const
{
    // Linear scan where the first control with the id wins; an id of -1 never matches, so controls
    // with id -1 cannot be found.
    for (const ControlTemplate& c : controls)
        if (c.id == controlId && controlId != -1)
            return &c;
    return nullptr;
}

bool ParseDialogTemplate(const std::string& text, DialogTemplate& out)
{
    // out starts empty, so nothing from an earlier template survives; on failure it holds what was
    // parsed before the bad line.
    out = DialogTemplate{};
    bool header = false;
    for (const auto& line : TokenizeResourceText(text)) {
        const std::string& key = line[0];
        if (key == "dialog") {
            // Exactly five tokens: dialog, id, caption, cx and cy. A second dialog line overwrites
            // these fields but keeps the controls and styles already read.
            if (line.size() != 5 || !ParseResourceInt(line[1], out.id) || !ParseResourceInt(line[3], out.cx) ||
                !ParseResourceInt(line[4], out.cy))
                return false;
            out.caption = line[2];
            header = true;
        } else if (!header) {
            // Any line before the header fails the parse.
            return false;
        } else if (key == "font") {
            if (line.size() != 3 || !ParseResourceInt(line[2], out.fontSize))
                return false;
            out.fontName = line[1];
        } else if (key == "menu") {
            if (line.size() != 2 || !ParseResourceInt(line[1], out.menu))
                return false;
        } else if (key == "style") {
            out.styles.insert(line.begin() + 1, line.end());
        } else if (kKinds.count(key)) {
            ControlTemplate c;
            c.kind = key;
            // Layout is kind id text x y cx cy, then any style tokens. For example, "button 1 OK
            // 10 20 50 14 default" gives id 1, text "OK", rectangle 10,20,50,14 and style
            // "default".
            if (line.size() < 7 || !ParseResourceInt(line[1], c.id) || !ParseResourceInt(line[3], c.x) ||
                !ParseResourceInt(line[4], c.y) || !ParseResourceInt(line[5], c.cx) || !ParseResourceInt(line[6], c.cy))
                return false;
            c.text = line[2];
            c.styles.insert(line.begin() + 7, line.end());
            out.controls.push_back(std::move(c));
        } else {
            return false;
        }
    }
    // Text without a dialog line fails, including text with no lines at all.
    return header;
}

bool LoadDialogTemplate(int id, DialogTemplate& out)
{
    std::string_view text = FindResourceFile("dialog-" + std::to_string(id) + ".txt");
    // A file whose header names another id is rejected.
    return !text.empty() && ParseDialogTemplate(std::string(text), out) && out.id == id;
}

int DialogUnitsToPixelsX(int x, int baseX)
{
    // One horizontal dialog unit is a quarter of baseX, rounded to nearest: x 10 with baseX 7
    // gives (70+2)/4 = 18.
    return (x * baseX + 2) / 4;
}

int DialogUnitsToPixelsY(int y, int baseY)
{
    // One vertical unit is an eighth of baseY: y 14 with baseY 15 gives (210+4)/8 = 26.
    return (y * baseY + 4) / 8;
}
