// diff --html: one page a reviewer opens anywhere: A and B as render draws them, one over the
// other with a slider between them, the changed cells framed, the hero's and the enemies' changes
// listed (hovering one marks it on the pictures), and diff's lines. Everything is in the page:
// the pictures as data: URIs, the style and the script inline, and a content policy that lets it
// load nothing else.
#include <string>
#include <vector>

#include "commands.h"
#include "diff.h"
#include "platform/careful_files.h"

namespace vmp {

namespace {

// Turns each three bytes into four digits of six bits. A last group that is short is filled with
// zero bits and its unused digits become '=': the single byte 0x4D gives TQ==. The reserve rounds
// up to whole groups, so 4 bytes reserve 8 characters.
std::string base64(const std::vector<UINT8>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned n = unsigned(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0u);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// `text` as HTML text or an attribute's value; bytes that are no UTF-8 shown as printable does.
std::string escaped(const std::string& text) {
    std::string out;
    // Each character is replaced once, as it is copied, so the ampersands written here are not
    // escaped again. Both kinds of quote are covered because the result also has to fit inside an
    // attribute.
    for (char c : pc::files::printable(text)) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    return out;
}

// The class picks the stroke in kStyle and `mark` ties the box to a list item. Nothing is escaped
// here, so `kind` must be a plain class name.
std::string rect(const char* kind, int mark, Position at, Position size) {
    return "<rect class=\"" + std::string(kind) + "\" data-mark=\"" + std::to_string(mark) + "\" x=\"" +
           std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" width=\"" + std::to_string(size.x) +
           "\" height=\"" + std::to_string(size.y) + "\"/>";
}

// Where something was (in A) and is (in B) for one listed change: boxes on the pictures.
struct Mark {
    // Plain text; it is escaped only when the list is written. A mark's index in the vector is the
    // number that both its boxes and its list item carry as data-mark.
    std::string words;
    std::optional<Position> from, to;
    Position size;
};

// The --cut property, set by the script, drives both the clipping of B and the yellow line, so the
// two cannot drift apart. The hot rule has the same specificity as the cell, was and now rules and
// wins only by coming after them. The marks let the pointer through, and their strokes keep their
// width however far the picture is stretched.
constexpr const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1em; background: #1d1f21; color: #e0e0e0; }
h1 { font-size: 1.2em; } code, pre { font-family: ui-monospace, monospace; }
.compare { position: relative; display: inline-block; max-width: 100%; line-height: 0; }
.compare img, .side img { image-rendering: pixelated; width: 100%; height: auto; display: block; }
.compare .over { position: absolute; inset: 0; clip-path: inset(0 0 0 var(--cut)); }
.compare .line { position: absolute; top: 0; bottom: 0; left: var(--cut); width: 2px; background: #ff0; }
svg.marks { position: absolute; inset: 0; width: 100%; height: 100%; pointer-events: none; }
svg.marks rect { fill: none; vector-effect: non-scaling-stroke; }
svg.marks .cell { stroke: #f0f; stroke-width: 2; }
svg.marks .was { stroke: #0ff; stroke-width: 1.5; stroke-dasharray: 4 3; }
svg.marks .now { stroke: #ff0; stroke-width: 1.5; }
svg.marks .hot { stroke: #fff; stroke-width: 4; }
#slider { width: 100%; }
.side { display: flex; gap: 1em; align-items: flex-start; }
.side figure { margin: 0; flex: 1; }
.side .picture { position: relative; line-height: 0; }
.side figcaption { line-height: 1.4; }
.changes li { cursor: default; } .changes li:hover, .changes li.hot { background: #444; }
)";

// Calls cut once at the start so that the page opens with the slider's initial value applied.
// Hovering looks up boxes by number in the whole document, so a change lights up on the overlay
// and on both side pictures. The text must not contain a closing parenthesis followed by a double
// quote, which would end the raw string.
constexpr const char* kScript = R"(
const page = document.querySelector('.compare');
const slider = document.getElementById('slider');
const cut = () => page.style.setProperty('--cut', slider.value + '%');
slider.addEventListener('input', cut);
cut();
for (const item of document.querySelectorAll('.changes li[data-mark]')) {
  const rects = () => document.querySelectorAll('rect[data-mark="' + item.dataset.mark + '"]');
  item.addEventListener('mouseenter', () => { item.classList.add('hot'); rects().forEach(r => r.classList.add('hot')); });
  item.addEventListener('mouseleave', () => { item.classList.remove('hot'); rects().forEach(r => r.classList.remove('hot')); });
}
)";

}  // namespace

bool write_diff_page(const LevelDiff& d, const fs::path& a, const fs::path& b, const fs::path& game,
                     const fs::path& out) {
    // Both are drawn with B's game folder (or --game): they are most often two versions of one
    // level, and A is often a copy git made elsewhere.
    std::error_code ec;
    const fs::path folder = game_folder(game, fs::absolute(b, ec));
    const RenderLook look;
    const std::vector<UINT8> png_a = render_png(fs::absolute(a, ec), folder, look);
    if (png_a.empty()) return false;
    Picture picture;
    Palette palette;
    // B is drawn in two steps, where A is rendered in one call, because the picture's width and
    // height are needed below for the marks and the page's layout.
    if (!draw_level(fs::absolute(b, ec), folder, true, picture, palette)) return false;
    const std::vector<UINT8> png_b = encode_png(picture, palette, 1, std::nullopt);
    const int width = picture.width, height = picture.height;

    // The hero comes first if it moved, then the enemies in the order of the diff. Changes of size
    // or tileset get no mark and appear only among the lines at the end.
    std::vector<Mark> marks;
    if (d.hero)
        marks.push_back({"hero start: " + place(d.hero->first) + " -> " + place(d.hero->second),
                         d.hero->first,
                         d.hero->second,
                         {kHeroW, kHeroH}});
    for (const EnemyChange& e : d.enemies) {
        const std::string kind = sort_name(e.sort);
        const Position size = enemy_size(e.sort);
        switch (e.what) {
            case EnemyChange::What::added:
                marks.push_back({"enemy added: " + kind + " at " + place(e.to), std::nullopt, e.to, size});
                break;
            case EnemyChange::What::removed:
                marks.push_back(
                    {"enemy removed: " + kind + " at " + place(e.from), e.from, std::nullopt, size});
                break;
            case EnemyChange::What::moved:
                marks.push_back({"enemy moved: " + kind + " " + place(e.from) + " -> " + place(e.to), e.from,
                                 e.to, size});
                break;
        }
    }

    // The view box counts in pixels of B's picture, so the boxes can use level coordinates
    // directly whatever size the page shows.
    std::string svg = "<svg class=\"marks\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\" preserveAspectRatio=\"none\">";
    // Changed cells carry -1, a number no list item has, so hovering never highlights them. The
    // ends are inclusive, hence the + 1: cells 12 to 15 are four tiles wide.
    for (const CellChange& c : d.cells)
        svg += rect("cell", -1, {c.x0 * kTileSide, c.y0 * kTileSide},
                    {(c.x1 - c.x0 + 1) * kTileSide, (c.y1 - c.y0 + 1) * kTileSide});
    // A moved enemy gets two boxes with one number, so both its old and its new place light up
    // together.
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].from) svg += rect("was", int(i), *marks[i].from, marks[i].size);
        if (marks[i].to) svg += rect("now", int(i), *marks[i].to, marks[i].size);
    }
    svg += "</svg>";

    // Each string goes into the page twice, in the overlay and in the side by side view, so the
    // encoding is done once here.
    const std::string uri_a = "data:image/png;base64," + base64(png_a),
                      uri_b = "data:image/png;base64," + base64(png_b);
    // Escaped once for every later use: the title, the heading and the captions take these as they
    // are and must not escape them again.
    const std::string name_a = escaped(a.string()), name_b = escaped(b.string());
    // Small levels are shown larger, so that a cell is not a speck.
    const int shown = std::max(width, std::min(width * 4, 960));
    // The policy allows images only as data: URIs, and style and script only inline, so a font,
    // picture or script linked from elsewhere would not load unless the policy changed too.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
        name_a + " -> " + name_b + "</title>\n<style>" + kStyle + "</style></head><body>\n<h1><code>" +
        name_a + "</code> &rarr; <code>" + name_b + "</code></h1>\n";
    html +=
        "<p>Left of the line A, right of it B; changed cells framed in magenta; where the hero and the "
        "enemies were dashed in cyan, where they are now in yellow.</p>\n";
    // A's image is the only part in normal flow and gives the box its height; B, the line and the
    // marks are laid over it, in that order, so the marks end up on top. A picture 160 pixels wide
    // is shown at 640, one of 320 at 960 and one of 2000 at its own width.
    html += "<div class=\"compare\" style=\"width:" + std::to_string(shown) +
            "px\"><img id=\"a\" alt=\"A\" src=\"" + uri_a +
            "\"><div class=\"over\"><img id=\"b\" alt=\"B\" src=\"" + uri_b +
            "\"></div><div class=\"line\"></div>" + svg + "</div>\n";
    // The value is the cut in percent of the width, so its range has to stay 0 to 100. The script
    // finds the input by its id.
    html += "<div style=\"max-width:" + std::to_string(shown) +
            "px\"><input id=\"slider\" type=\"range\" min=\"0\" max=\"100\" value=\"50\" "
            "aria-label=\"A to the left of the line, B to the right\"></div>\n";
    // Takes a name that is already escaped, and puts a copy of the same marks over whichever
    // picture it is given.
    auto figure = [&](const char* which, const std::string& name, const std::string& uri) {
        return "<figure><figcaption>" + std::string(which) + ": " + name +
               "</figcaption><div class=\"picture\"><img alt=\"" + which + "\" src=\"" + uri + "\">" + svg +
               "</div></figure>";
    };
    html += "<div class=\"side\" style=\"max-width:" + std::to_string(2 * shown) + "px\">" +
            figure("A", name_a, uri_a) + figure("B", name_b, uri_b) + "</div>\n";
    html += "<h2>Hero and enemies</h2>\n<ul class=\"changes\">";
    // Walks the marks in the order used for the boxes, so that equal numbers mean the same change.
    for (size_t i = 0; i < marks.size(); ++i)
        html += "<li data-mark=\"" + std::to_string(i) + "\">" + escaped(marks[i].words) + "</li>";
    if (marks.empty()) html += "<li>no changes</li>";
    html += "</ul>\n<h2>Every difference</h2>\n<pre>";
    for (const std::string& line : diff_lines(d)) html += escaped(line) + "\n";
    if (d.same) html += "the files are the same\n";
    // The script stands last in the body because it looks up the slider and the list items as soon
    // as it runs.
    html += "</pre>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";

    std::string why;
    // The page is written in one go after both pictures have been made, so a failure to draw
    // either one leaves `out` untouched.
    if (!pc::files::write_file(out.string(), html, &why, pc::files::Flush::none)) {
        say_error(why);
        return false;
    }
    return true;
}

}  // namespace vmp
