// The menus' enabled items and check marks as a function of the program's
// state: the layers, the windows, the maps and the settings. Items not named
// keep the state of their resource.
#pragma once

#include <cstdint>
#include <vector>

// One Menu Manager call: enable, disable or (un)check an item; item 0 is the
// whole menu.
struct MenuStateCall {
  enum Op { kEnable, kDisable, kCheck, kUncheck } op;
  int16_t menu;
  int16_t item;
};

// The calls that bring the menus in line with the state, in order.
std::vector<MenuStateCall> ComputeMenuState();
// Makes the calls through the Menu Manager (on the menus in the bar), then
// redraws the bar.
void UpdateMenuState();
