// vesk-pictures: pictures of the main screen, its keys and its views for the README. The whole
// program runs in-process on the headless console, on the same demo directory that scripts/demo
// makes, and every screen it waits on is a TextScreen; each picture is one of those screens written
// out as an SVG of its 80 x 25 cells, so the pictures show exactly what the program draws.
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "headless/headless_console.hpp"
#include "model/cp437.hpp"
#include "program/program.hpp"
#include "sample_records.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view usage =
    "usage: vesk-pictures DIRECTORY\n"
    "Runs vesk on a demo directory of 999 generated messages and writes pictures of the main\n"
    "screen, the statistics panel, a page of the To-field survey, the message browser, the\n"
    "traffic screen's charts and senders and the main screen's keys into DIRECTORY, as SVG\n"
    "files; then the main screen of a directory of 12,000 messages.\n";

constexpr int demoMessages = 999;  // as many as scripts/demo generates
// A server's directory as it often is: the count in the title then runs on into row 3.
constexpr int largeMessages = 12000;

// One cell is 10 x 20 pixels; at this size a monospace font's advance is about one cell, and every
// glyph is placed at its cell anyway.
constexpr int cellWidth = 10;
constexpr int cellHeight = 20;
constexpr int baseline = 15;
constexpr std::string_view fontSize = "16.5";
constexpr std::string_view fontFamily = "'DejaVu Sans Mono', Menlo, Consolas, monospace";

// The usual RGB values of the PC text palette, in the order of Colour.
constexpr std::array<std::string_view, 16> palette{
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// The block characters are drawn as rectangles, as parts of their cell, so that blocks side by side
// join without the gaps a font leaves.
struct BlockShape {
    std::uint8_t code;
    double left, top, width, height;  // in cells
};
constexpr std::array<BlockShape, 5> blockShapes{{
    {0xDB, 0.0, 0.0, 1.0, 1.0},  // full block
    {0xDC, 0.0, 0.5, 1.0, 0.5},  // lower half
    {0xDF, 0.0, 0.0, 1.0, 0.5},  // upper half
    {0xDD, 0.0, 0.0, 0.5, 1.0},  // left half
    {0xDE, 0.5, 0.0, 0.5, 1.0},  // right half
}};

// The key that answers each wait of the program, in order, and the picture taken of the screen that
// wait showed (none where the file name is empty).
struct Step {
    std::string key;
    std::string_view file;
    std::string_view title;
};

// The main screen of the larger directory, the first screen the program waits on.
std::vector<Step> largeScript() {
    return {{vesk::extendedKey(vesk::scanCode::f1), "main-screen-large.svg",
             "VESK: the main screen of a directory of 12,000 messages"}};
}

std::vector<Step> pictureScript() {
    using vesk::extendedKey;
    namespace code = vesk::scanCode;
    return {
        {extendedKey(code::f1), "main-screen.svg", "VESK: the main screen"},
        {vesk::key(' '), "statistics.svg", "VESK: the F1 statistics panel"},
        {extendedKey(code::f2), "", ""},
        {vesk::escape, "to-field-survey.svg", "VESK: the first page of the F2 To-field survey"},
        {extendedKey(code::f3), "", ""},
        {vesk::escape, "browser.svg", "VESK: the F3 message browser"},
        {extendedKey(code::f5), "", ""},
        {vesk::key('m'), "traffic.svg",
         "VESK: the F5 traffic screen, the messages of the last 30 days"},
        {extendedKey(code::pageDown), "traffic-months.svg",
         "VESK: the F5 traffic screen, the messages of the last 30 months"},
        {vesk::escape, "traffic-senders.svg",
         "VESK: the F5 traffic screen, the ten busiest senders"},
        {vesk::key('?'), "", ""},
        {vesk::key(' '), "main-screen-keys.svg", "VESK: the keys of the main screen"},
    };
}

struct Failure {
    std::string reason;
};

const BlockShape* blockShapeOf(std::uint8_t code) {
    for (const BlockShape& shape : blockShapes) {
        if (shape.code == code) return &shape;
    }
    return nullptr;
}

bool isBlank(std::uint8_t code) {
    const char32_t glyph = vesk::cp437Glyph(code);
    return glyph == U' ' || glyph == U'\u00A0';
}

// A cell that the text layer draws: neither blank nor a block.
bool isGlyph(const vesk::Cell& cell) {
    return !isBlank(cell.character) && blockShapeOf(cell.character) == nullptr;
}

void appendEscaped(std::string& out, std::uint8_t code) {
    switch (vesk::cp437Glyph(code)) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            out += vesk::cp437Utf8(code);
    }
}

int cellX(int column) {
    return (column - 1) * cellWidth;
}
int cellY(int row) {
    return (row - 1) * cellHeight;
}

// The backgrounds of one row as rectangles, one for each run of cells of the same colour; black is
// the picture's own background.
void writeBackgrounds(std::ostream& svg, const vesk::TextScreen& screen, int row) {
    int column = 1;
    while (column <= vesk::screenColumns) {
        const int colour = vesk::cellAt(screen, row, column).background;
        int end = column;
        while (end < vesk::screenColumns &&
               vesk::cellAt(screen, row, end + 1).background == colour) {
            ++end;
        }
        if (colour != vesk::black) {
            svg << "<rect x=\"" << cellX(column) << "\" y=\"" << cellY(row) << "\" width=\""
                << (end - column + 1) * cellWidth << "\" height=\"" << cellHeight << "\" fill=\""
                << palette.at(static_cast<std::size_t>(colour)) << "\"/>\n";
        }
        column = end + 1;
    }
}

void writeBlocks(std::ostream& svg, const vesk::TextScreen& screen, int row) {
    for (int column = 1; column <= vesk::screenColumns; ++column) {
        const vesk::Cell& cell = vesk::cellAt(screen, row, column);
        const BlockShape* shape = blockShapeOf(cell.character);
        if (shape == nullptr) continue;
        svg << "<rect x=\"" << cellX(column) + shape->left * cellWidth << "\" y=\""
            << cellY(row) + shape->top * cellHeight << "\" width=\"" << shape->width * cellWidth
            << "\" height=\"" << shape->height * cellHeight << "\" fill=\""
            << palette.at(cell.foreground) << "\"/>\n";
    }
}

// One text element for each run of glyphs of the same colour, every glyph placed at its own cell.
void writeGlyphRun(std::ostream& svg, const vesk::TextScreen& screen, int row, int from, int to) {
    std::string positions;
    std::string glyphs;
    for (int column = from; column <= to; ++column) {
        if (!positions.empty()) positions += ' ';
        positions += std::to_string(cellX(column));
        appendEscaped(glyphs, vesk::cellAt(screen, row, column).character);
    }
    svg << "<text x=\"" << positions << "\" y=\"" << cellY(row) + baseline << "\" fill=\""
        << palette.at(vesk::cellAt(screen, row, from).foreground) << "\">" << glyphs << "</text>\n";
}

void writeGlyphs(std::ostream& svg, const vesk::TextScreen& screen, int row) {
    int column = 1;
    while (column <= vesk::screenColumns) {
        const vesk::Cell& first = vesk::cellAt(screen, row, column);
        if (!isGlyph(first)) {
            ++column;
            continue;
        }
        int end = column;
        while (end < vesk::screenColumns && isGlyph(vesk::cellAt(screen, row, end + 1)) &&
               vesk::cellAt(screen, row, end + 1).foreground == first.foreground) {
            ++end;
        }
        writeGlyphRun(svg, screen, row, column, end);
        column = end + 1;
    }
}

std::string screenSvg(const vesk::TextScreen& screen, std::string_view title) {
    const int width = vesk::screenColumns * cellWidth;
    const int height = vesk::screenRows * cellHeight;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\" font-family=\"" << fontFamily
        << "\" font-size=\"" << fontSize << "\">\n"
        << "<title>" << title << "</title>\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\""
        << palette[vesk::black] << "\"/>\n";
    for (int row = 1; row <= vesk::screenRows; ++row) writeBackgrounds(svg, screen, row);
    for (int row = 1; row <= vesk::screenRows; ++row) writeBlocks(svg, screen, row);
    for (int row = 1; row <= vesk::screenRows; ++row) writeGlyphs(svg, screen, row);
    svg << "</svg>\n";
    return svg.str();
}

// A fresh directory that the program runs in, as the current directory, and the one to go back to.
struct ScratchPlace {
    fs::path previous;
    fs::path scratch;
};

ScratchPlace enterScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "vesk-pictures-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw Failure{"cannot make a scratch directory"};
    ScratchPlace place{fs::current_path(), pattern};
    fs::current_path(place.scratch);
    return place;
}

void leaveScratchDirectory(const ScratchPlace& place) {
    std::error_code ignored;
    fs::current_path(place.previous, ignored);
    fs::remove_all(place.scratch, ignored);
}

std::vector<vesk::TextScreen> runDemo(int messages, const std::vector<Step>& steps) {
    vesk::samples::writeDirectory(vesk::directoryFileName,
                                  vesk::samples::realisticMessages(messages));
    std::vector<std::string> keys;
    for (const Step& step : steps) keys.push_back(step.key);
    vesk::HeadlessConsole console(keys);
    try {
        const vesk::ProgramEnd end = vesk::runProgram(console);
        throw Failure{"the program ended early, with status " + std::to_string(end.status) +
                      end.report};
    } catch (const vesk::ScriptEnded&) {
    }
    if (console.frames().size() < steps.size()) throw Failure{"the program waited too few times"};
    return console.frames();
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    out.close();
    if (!out) throw Failure{"cannot write " + path.string()};
}

void writePictures(const fs::path& directory, int messages, const std::vector<Step>& steps) {
    const ScratchPlace place = enterScratchDirectory();
    std::vector<vesk::TextScreen> frames;
    try {
        frames = runDemo(messages, steps);
    } catch (...) {
        leaveScratchDirectory(place);
        throw;
    }
    leaveScratchDirectory(place);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].file.empty()) continue;
        writeFile(directory / steps[i].file, screenSvg(frames[i], steps[i].title));
        std::cout << (directory / steps[i].file).string() << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (arguments.size() != 1 || arguments[0].starts_with("-")) {
        std::cerr << usage;
        return 2;
    }
    try {
        const fs::path directory = fs::absolute(arguments[0]);
        fs::create_directories(directory);
        writePictures(directory, demoMessages, pictureScript());
        writePictures(directory, largeMessages, largeScript());
    } catch (const Failure& failure) {
        std::cerr << "vesk-pictures: " << failure.reason << "\n";
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "vesk-pictures: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
