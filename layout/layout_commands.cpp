// Menu texts of the layout view's commands (Edit, View, Insert, Format,
// Options, Database, Calculations menus and the File menu's own entries).
// The view registers them when it is made; their handlers come with the
// layout editor.
#include <array>

#include "layout/layout_views.h"
#include "platform/edition.h"

namespace kes {

namespace {

constexpr CommandInfo kLayoutCommands[] = {
    {30000, "&Close"},
    {32016, "E&xit\bAlt+F4"},
    {30030, "&Print...\bCtrl+P"},
    {30031, "Print"},
    {30040, "Print Pre&view"},
    {32020, "&Preferences..."},
    {32018, "&Default Settings..."},
    {32022, "&File Settings..."},
    {32025, "&Chart Settings..."},
    {30100, "&Undo\bCtrl+Z"},
    {30180, "&Redo\bCtrl+Y"},
    {30101, "Undo List"},
    {30110, "Cu&t\bCtrl+X"},
    {30120, "&Copy\bCtrl+C"},
    {30130, "&Paste\bCtrl+V"},
    {30140, "Cle&ar\bDelete"},
    {30150, "&Move Fields\bF7"},
    {30160, "Duplicate &Fields\bShift+F7"},
    {30170, "Paste Clipboard &Image"},
    {57639, "Paste &Special..."},
    {30202, "&Toolbars..."},
    {32829, "&Rulers..."},
    {30214, "&Grid"},
    {30204, "&Field Names"},
    {30400, "&Field...\bInsert"},
    {30410, "Band &Line\bShift+F11"},
    {30420, "&Create Band Line...\bCtrl+F11"},
    {30430, "&Text File..."},
    {30440, "Li&ne"},
    {30450, "&Box"},
    {30460, "&Picture from File"},
    {32812, "P&icture from Field"},
    {57856, "&Object..."},
    {30470, "C&hart"},
    {30502, "&Font...\bF5"},
    {30504, "&Properties...\bF9"},
    {32819, "Left"},
    {32820, "Center"},
    {32821, "Right"},
    {32822, "Top"},
    {32823, "Middle"},
    {32824, "Bottom"},
    {30510, "Band Line &Justify..."},
    {30514, "&Record Layout..."},
    {30206, "R&ulers...\bF8"},
    {20212, "&Snap To Grid\bShift+F8"},
    {30600, "&Master Table..."},
    {30601, "View/Change SQL"},
    {30610, "&Joins..."},
    {30620, "&Sort Order..."},
    {30630, "&Group Order..."},
    {30640, "&Filter..."},
    {30700, "&Calculated Field..."},
    {30710, "&Total Field..."},
    {32808, "Pa&rameteKES Field..."},
    {30720, "&User Function..."},
    {30740, "&Auto Total..."},
    {30730, "&Purge Calculations..."},
};

// The Xbase edition names the record selection a query.
constexpr CommandInfo kXbaseLayoutCommands[] = {
    {30640, "&Query..."},
};

}  // namespace

void registerLayoutCommands() {
  registerCommands(kLayoutCommands);
  if (isXbase()) registerCommands(kXbaseLayoutCommands);
}

}  // namespace kes
