// What each part of the screens is drawn in: the drawing code names a role, and this table alone
// says which foreground and background the role has.
#pragma once

#include <array>
#include <cstddef>

#include "model/text_screen.hpp"

namespace vesk {

enum class ColourRole {
    normalText,       // the text windows, the statistics' values, the credits
    headerBar,        // the two rows at the top, and the version and address on the first
    title,            // the title and the count of messages on the second
    leftBlockOuter,   // the header blocks around the title: the outer one on the left,
    rightBlockOuter,  // the outer one on the right,
    blockMiddle,      // the middle ones on either side,
    blockInner,       // and the inner ones beside the title
    statusBar,        // row 25: the menu, the help line and the prompts
    notice,           // a notice from the start of row 25, "One moment please" and the like
    progressEven,     // the progress mark on the status bar, by the parity of the counter
    progressOdd,
    sectionHead,    // the statistics' section heads and their rules
    panelPosition,  // the detail panel's "Messaggio" line
    panelLabel,     // the detail panel's field names
    panelValue,     // and their values
    surveyList,     // the survey's texts
    countLine,      // the survey's closing count
    listHeads,      // the message list's column heads
    listRow,        // a message of the list
    listCurrent,    // the list's current message
    listNew,        // a message that came while the list was open
    chartBar,       // the bars of the traffic's charts
};

struct RoleColours {
    ColourRole role;
    Colour foreground;
    Colour background;
};

inline constexpr std::array<RoleColours, 22> roleTable{{
    {ColourRole::normalText, lightGrey, black},   {ColourRole::headerBar, brightWhite, blue},
    {ColourRole::title, brightWhite, blue},       {ColourRole::leftBlockOuter, blue, black},
    {ColourRole::rightBlockOuter, green, black},  {ColourRole::blockMiddle, brightWhite, black},
    {ColourRole::blockInner, red, black},         {ColourRole::statusBar, brightWhite, blue},
    {ColourRole::notice, brightWhite, blue},      {ColourRole::progressEven, red, blue},
    {ColourRole::progressOdd, yellow, blue},      {ColourRole::sectionHead, lightMagenta, black},
    {ColourRole::panelPosition, red, black},      {ColourRole::panelLabel, lightGreen, black},
    {ColourRole::panelValue, brightWhite, black}, {ColourRole::surveyList, brightWhite, black},
    {ColourRole::countLine, yellow, black},       {ColourRole::listHeads, lightCyan, black},
    {ColourRole::listRow, lightGrey, black},      {ColourRole::listCurrent, black, cyan},
    {ColourRole::listNew, yellow, black},         {ColourRole::chartBar, yellow, black},
}};

constexpr const RoleColours& roleColours(ColourRole role) {
    return roleTable[static_cast<std::size_t>(role)];
}

// The table is looked up by position, so each role must stand at its own number; and a background
// has only the eight base colours.
constexpr bool roleTableInOrder() {
    for (std::size_t i = 0; i < roleTable.size(); ++i) {
        if (static_cast<std::size_t>(roleTable[i].role) != i) return false;
        if (roleTable[i].background > lightGrey) return false;
    }
    return true;
}
static_assert(roleTableInOrder());
static_assert(roleTable.size() == static_cast<std::size_t>(ColourRole::chartBar) + 1);

inline void setColours(TextScreen& screen, ColourRole role) {
    const RoleColours& colours = roleColours(role);
    setColours(screen, colours.foreground, colours.background);
}

}  // namespace vesk
