// The tables through which a lower part of the program calls a higher one:
// after start-up every member of every table is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_hooks.h"
#include "analysis/analysis_services.h"
#include "build/build_hooks.h"
#include "maps/maps_hooks.h"
#include "model/dialog_services.h"
#include "model/services.h"
#include "prefs/prefs_services.h"
#include "shell/analysis_commands.h"
#include "shell/build_link.h"
#include "shell/command_menus.h"
#include "shell/event_loop.h"
#include "shell/maps_link.h"
#include "shell/search_link.h"
#include "shell/shell_services.h"
#include "shell/startup.h"
#include "shell/view_link.h"
#include "support_shell.h"
#include "ui/window_slots.h"
#include "view/view_hooks.h"
#include "view/view_services.h"

namespace {

// The positions (counted in members) of the empty members of a table made
// of function pointers only.
template <typename Table>
std::vector<size_t> EmptyMembers(const Table& table) {
  using Member = void (*)();
  static_assert(sizeof(Table) % sizeof(Member) == 0, "a table holds function pointers only");
  std::vector<size_t> empty;
  for (size_t i = 0; i < sizeof(Table) / sizeof(Member); ++i) {
    Member member = nullptr;
    std::memcpy(&member, reinterpret_cast<const char*>(&table) + i * sizeof(Member), sizeof(Member));
    if (!member) empty.push_back(i);
  }
  return empty;
}

// The positions of the members of two tables of the same kind that hold the
// same function.
template <typename Table>
std::vector<size_t> SameMembers(const Table& a, const Table& b) {
  using Member = void (*)();
  std::vector<size_t> same;
  for (size_t i = 0; i < sizeof(Table) / sizeof(Member); ++i) {
    Member x = nullptr, y = nullptr;
    std::memcpy(&x, reinterpret_cast<const char*>(&a) + i * sizeof(Member), sizeof(Member));
    std::memcpy(&y, reinterpret_cast<const char*>(&b) + i * sizeof(Member), sizeof(Member));
    if (x == y) same.push_back(i);
  }
  return same;
}

// Every table as it was, put back when the test ends: start-up's services
// stay in the test that installed them.
class SavedTables {
 public:
  ~SavedTables() {
    gServices = services;
    gDialogs = dialogs;
    gDialogActions = actions;
    gViewHooks = view;
    gAnalysisHooks = analysis;
    gBuildHooks = build;
    gMapsHooks = maps;
    gDisplayWindowCalls = displayCalls;
  }
  const ModelServices services = gServices;
  const DialogServices dialogs = gDialogs;
  const DialogActions actions = gDialogActions;
  const ViewHooks view = gViewHooks;
  const AnalysisHooks analysis = gAnalysisHooks;
  const BuildHooks build = gBuildHooks;
  const MapsHooks maps = gMapsHooks;
  const DisplayWindowCalls displayCalls = gDisplayWindowCalls;
};

// The tables through which the model and the settings dialogs reach the
// parts above them start with bodies of their own, so that a program
// without those parts (a fuzz target, a bench, a unit test of a lower
// library) never calls an empty member; start-up replaces every one of them
// with the real service.
TEST(HookTables, LowestTablesStartSafeAndStartUpReplacesEveryMember) {
  const SavedTables before;
  const std::vector<size_t> none;
  EXPECT_EQ(EmptyMembers(before.services), none) << "model/services.h";
  EXPECT_EQ(EmptyMembers(before.dialogs), none) << "model/dialog_services.h: DialogServices";
  EXPECT_EQ(EmptyMembers(before.actions), none) << "model/dialog_services.h: DialogActions";
  MakeShellSandbox("hook_tables_defaults");
  LoadMenusHeadless();
  InstallServices();
  EXPECT_EQ(SameMembers(before.services, gServices), none) << "model/services.h";
  EXPECT_EQ(SameMembers(before.dialogs, gDialogs), none) << "model/dialog_services.h: DialogServices";
  EXPECT_EQ(SameMembers(before.actions, gDialogActions), none) << "model/dialog_services.h: DialogActions";
}

TEST(HookTables, EveryMemberIsInstalledAtStartUp) {
  MakeShellSandbox("hook_tables");
  LoadMenusHeadless();
  const SavedTables before;
  InstallServices();
  const std::vector<size_t> none;
  EXPECT_EQ(EmptyMembers(gServices), none) << "model/services.h";
  EXPECT_EQ(EmptyMembers(gDialogs), none) << "model/dialog_services.h: DialogServices";
  EXPECT_EQ(EmptyMembers(gDialogActions), none) << "model/dialog_services.h: DialogActions";
  EXPECT_EQ(EmptyMembers(gViewHooks), none) << "view/view_hooks.h";
  EXPECT_EQ(EmptyMembers(gAnalysisHooks), none) << "analysis/analysis_hooks.h";
  EXPECT_EQ(EmptyMembers(gBuildHooks), none) << "build/build_hooks.h";
  EXPECT_EQ(EmptyMembers(gMapsHooks), none) << "maps/maps_hooks.h";
}

// Every table: each member is put in by exactly one of start-up's
// installers (for the model's and the dialogs' tables: replaced from its
// default by exactly one), so no service has two ways in that could
// disagree.
TEST(HookTables, EachMemberHasOneInstaller) {
  const SavedTables before;
  MakeShellSandbox("hook_tables_installers");
  LoadMenusHeadless();
  struct Installer {
    const char* name;
    void (*install)();
  } installers[] = {
      {"InstallPrefsServices", InstallPrefsServices}, {"InstallAnalysisServices", InstallAnalysisServices},
      {"InstallViewServices", InstallViewServices},   {"InstallShellServices", InstallShellServices},
      {"InstallViewLinks", InstallViewLinks},         {"InstallBuildLinks", InstallBuildLinks},
      {"InstallMapsLinks", InstallMapsLinks},         {"InstallCommandMenus", InstallCommandMenus},
      {"InstallAnalysisCommands", InstallAnalysisCommands}, {"InstallSearchLinks", InstallSearchLinks},
  };
  // Per member of each table, the installers that put it in.
  using Installed = std::vector<std::vector<std::string>>;
  Installed servicesBy(sizeof(ModelServices) / sizeof(void (*)()));
  Installed dialogsBy(sizeof(DialogServices) / sizeof(void (*)()));
  Installed actionsBy(sizeof(DialogActions) / sizeof(void (*)()));
  Installed viewBy(sizeof(ViewHooks) / sizeof(void (*)()));
  Installed buildBy(sizeof(BuildHooks) / sizeof(void (*)()));
  Installed analysisBy(sizeof(AnalysisHooks) / sizeof(void (*)()));
  Installed mapsBy(sizeof(MapsHooks) / sizeof(void (*)()));
  // The members not listed in left (empty, or still the default) were put
  // in by this installer.
  auto note = [](const std::vector<size_t>& left, const char* name, Installed& by) {
    for (size_t m = 0; m < by.size(); ++m)
      if (std::find(left.begin(), left.end(), m) == left.end()) by[m].push_back(name);
  };
  for (const Installer& i : installers) {
    gServices = before.services;
    gDialogs = before.dialogs;
    gDialogActions = before.actions;
    gViewHooks = ViewHooks{};
    gBuildHooks = BuildHooks{};
    gAnalysisHooks = AnalysisHooks{};
    gMapsHooks = MapsHooks{};
    i.install();
    note(EmptyMembers(gViewHooks), i.name, viewBy);
    note(EmptyMembers(gBuildHooks), i.name, buildBy);
    note(EmptyMembers(gAnalysisHooks), i.name, analysisBy);
    note(EmptyMembers(gMapsHooks), i.name, mapsBy);
    note(SameMembers(before.services, gServices), i.name, servicesBy);
    note(SameMembers(before.dialogs, gDialogs), i.name, dialogsBy);
    note(SameMembers(before.actions, gDialogActions), i.name, actionsBy);
  }
  const struct {
    const char* header;
    const Installed& by;
  } tables[] = {{"model/services.h", servicesBy},
                {"model/dialog_services.h: DialogServices", dialogsBy},
                {"model/dialog_services.h: DialogActions", actionsBy},
                {"view/view_hooks.h", viewBy},
                {"build/build_hooks.h", buildBy},
                {"analysis/analysis_hooks.h", analysisBy},
                {"maps/maps_hooks.h", mapsBy}};
  for (const auto& t : tables)
    for (size_t m = 0; m < t.by.size(); ++m)
      EXPECT_EQ(t.by[m].size(), 1u) << t.header << " member " << m << ": " << ::testing::PrintToString(t.by[m]);
}

}  // namespace
