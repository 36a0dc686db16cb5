// The main frame's resources: its menu bar, its two key tables and the
// places of the main toolbar.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/commands/commands.h"
#include "platform/commands/menus.h"

namespace kes {

// The menu bar of the edition: File, Edit, View, Insert, Format, Options,
// Database (the seventh), Calculations, Help.
std::vector<MenuEntry> frameMenus();
// "LayoutKeys" and "FORMAT_PTSIZE_KEYS".
AcceleratorTable layoutKeys();
AcceleratorTable pointSizeKeys();
// The main toolbar's 31 places (0: a separator).
std::span<const uint32_t> mainToolbarPlaces();
inline constexpr uint32_t kCmdUndo = 30100;
inline constexpr uint32_t kCmdRedo = 30180;
inline constexpr uint32_t kCmdMasterTable = 30600;
inline constexpr uint32_t kCmdViewSql = 30601;

}  // namespace kes
