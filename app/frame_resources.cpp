/*
 * Holds the main frame's commands as constant tables and turns them into the forms the platform
 * layer takes. Key names are parsed into a new accelerator table on each call, the toolbar places
 * are handed out as a view of the static array, and the menu bar is built afresh with the entries
 * of the current edition. The tables are tied together only by command numbers, so a renumbered
 * command has to be changed in each table that lists it.
 */
#include "app/frame_resources.h"

#include "app/recent_file_list.h"

#include <array>
#include <string_view>

#include "platform/edition.h"

namespace kes {

namespace {

constexpr uint32_t kToolbarPlaces[] = {
    32000, 32001, 30010, 0,     30031, 30040, 32787, 30060, 32830, 0,     30110,
    30120, 30130, 0,     30100, 30180, 0,     30440, 30450, 30460, 30470, 0,
    30600, 30610, 30620, 30630, 30640, 0,     30700, 32808, 30710,
};
static_assert(std::size(kToolbarPlaces) == 31);

// Keys are views of string literals, so the tables can be constexpr and own no memory.
struct KeyDecl {
  std::string_view key;
  uint32_t command;
};

// Ctrl+B, Ctrl+I, Ctrl+U and Shift+F8 send numbers from the format bar's button range, 20202 to
// 20215, written here as literals.
constexpr KeyDecl kLayoutKeys[] = {
    {"Delete", 30140},       {"Shift+Delete", 30110},    {"Insert", 30400},
    {"F11", 30400},          {"Ctrl+Insert", 30120},     {"Ctrl+C", 30120},
    {"Shift+Insert", 30130}, {"Ctrl+V", 30130},          {"Ctrl+X", 30110},
    {"Ctrl+Z", 30100},       {"Ctrl+Y", 30180},          {"Up", 20000},
    {"Alt+Up", 20104},       {"Shift+Up", 20026},        {"Down", 20001},
    {"Alt+Down", 20108},     {"Shift+Down", 20027},      {"Left", 20006},
    {"Ctrl+Left", 20008},    {"Alt+Left", 20112},        {"Shift+Left", 20022},
    {"Ctrl+Shift+Left", 20024}, {"Right", 20007},        {"Ctrl+Right", 20009},
    {"Alt+Right", 20116},    {"Shift+Right", 20023},     {"Ctrl+Shift+Right", 20025},
    {"PgUp", 20002},         {"Shift+PgUp", 20021},      {"PgDn", 20003},
    {"Shift+PgDn", 20020},   {"Home", 20004},            {"Ctrl+Home", 20030},
    {"End", 20005},          {"Ctrl+End", 20031},        {"Tab", 20014},
    {"Shift+Tab", 20015},    {"Enter", 20046},           {"Space", 20017},
    {"Ctrl+Space", 20016},   {"Shift+Space", 20050},     {"Esc", 20045},
    {"F1", 32024},           {"Ctrl+F1", 32032},         {"Shift+F3", 20100},
    {"F2", 32771},
    {"F5", 30502},           {"F7", 30150},              {"Shift+F7", 30160},
    {"Ctrl+F7", 20044},      {"F8", 30206},              {"Shift+F8", 20212},
    {"F9", 30504},           {"Shift+F10", 20118},       {"Ctrl+F11", 30420},
    {"Shift+F11", 30410},    {"Ctrl+B", 20202},          {"Ctrl+I", 20203},
    {"Ctrl+U", 20204},       {"Ctrl+N", 32000},          {"Ctrl+O", 32001},
    {"Ctrl+S", 30010},       {"Ctrl+P", 30030},          {"Alt+Insert", 20032},
    {"Alt+Delete", 20033},   {"Home", 20028},            {"End", 20029},
};

// These are the format bar's kCmdPointSizeEnter and kCmdPointSizeEscape. The layout table gives
// Enter and Esc to 20046 and 20045, so the two tables must stay apart.
constexpr KeyDecl kPointSizeKeys[] = {{"Enter", 20060}, {"Esc", 20062}};

AcceleratorTable makeTable(std::span<const KeyDecl> decls) {
  AcceleratorTable t;
  for (const KeyDecl& d : decls) {
    int key = 0;
    unsigned modifiers = 0;
    // A name that parseKeyName rejects is left out without a message; a misspelt entry shows only
    // as a key missing from the table.
    if (parseKeyName(d.key, key, modifiers)) t.add(key, modifiers, d.command);
  }
  return t;
}

}  // namespace

std::span<const uint32_t> mainToolbarPlaces() { return kToolbarPlaces; }
AcceleratorTable layoutKeys() { return makeTable(kLayoutKeys); }
AcceleratorTable pointSizeKeys() { return makeTable(kPointSizeKeys); }

std::vector<MenuEntry> frameMenus() {
  const bool sql = !isXbase();
  // Export... is followed by the spreadsheet add-ins' commands (chart,
  // pivot table).
  std::vector<MenuEntry> file{{32000}, {32001}, {30000}, {0},     {30010}, {30020}, {0},
                              {30030}, {30040}, {30512}, {0},     {30060}, {32827}, {32828},
                              {32830}, {30028}, {57612}, {0},     {kCmdRecentFile1}, {0}, {32016}};
  // Lands between 32000 and 32001, which relies on 32000 staying the first entry.
  if (sql) file.insert(file.begin() + 1, MenuEntry{32002});
  std::vector<MenuEntry> database{{30600}, {30610}, {30620}, {30630}, {30640}};
  if (sql) {
    database.push_back({0});
    // 32787 belongs to both editions: here it follows the separator among the SQL commands,
    // otherwise it comes straight after 30640.
    for (uint32_t id : {30650u, 30660u, 32787u, 32005u}) database.push_back({id});
  } else {
    database.push_back({32787});
  }
  // An entry with number 0 and a text opens a submenu, 0 alone is a separator. Database has to
  // stay the seventh menu, as the header promises.
  return {
      {0, "&File", file},
      {0, "&Edit",
       {{30100}, {30180}, {30101}, {0}, {30110}, {30120}, {30130}, {30170}, {57639}, {30140}, {0}, {30150},
        {30160}}},
      {0, "&View", {{30202}, {32829}, {0}, {30214}, {30204}}},
      {0, "&Insert",
       {{30400}, {0}, {30410}, {30420}, {0}, {30430}, {0}, {30440}, {30450}, {30460}, {32812},
        {57856}, {30470}}},
      {0, "F&ormat",
       {{30502},
        {30504},
        {0, "&Align", {{32819}, {32820}, {32821}, {32822}, {32823}, {32824}}},
        {0},
        {30510},
        {30514},
        {30206},
        {20212}}},
      {0, "O&ptions", {{32020}, {32018}, {32022}, {32025}}},
      {0, "&Database", database},
      {0, "&Calculations", {{30700}, {30710}, {32808}, {30720}, {0}, {30740}, {30730}}},
      {0, "&Help", {{32024}, {32032}}},
  };
}

}  // namespace kes
