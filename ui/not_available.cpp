// The one alert of commands whose work is not built yet, naming the command
// by the text its menu item shows.
#include "ui/not_available.h"

#include "model/alerts.h"
#include "toolbox/menus.h"

void ShowNotAvailableYet(const std::string& what) { ShowAlert("Sorry, " + what + " is not available yet."); }

void ShowMenuItemNotAvailableYet(int menuId, int item) {
  std::string text;
  MenuHandle menu = GetMenu(static_cast<int16_t>(menuId));
  if (menu) GetMenuItemText(menu, static_cast<int16_t>(item), &text);
  // "Project…               Shift +" names the command by its first words.
  if (auto shift = text.find("  "); shift != std::string::npos) text.erase(shift);
  const std::string ellipsis = "\xE2\x80\xA6";
  if (text.size() >= ellipsis.size() && text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
    text.erase(text.size() - ellipsis.size());
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  if (text.empty()) text = "this command";
  else text = "\"" + text + "\"";
  ShowNotAvailableYet(text);
}
