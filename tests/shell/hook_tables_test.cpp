// The tables through which a lower part of the program calls a higher one:
// after start-up every member of every table is installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_hooks.h"
#include "build/build_hooks.h"
#include "maps/maps_hooks.h"
#include "model/dialog_services.h"
#include "model/services.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "support_shell.h"
#include "ui/window_slots.h"
#include "view/view_hooks.h"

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

// The tables through which the model and the settings dialogs reach the
// parts above them start with bodies of their own, so that a program
// without those parts (a fuzz target, a bench, a unit test of a lower
// library) never calls an empty member; start-up replaces every one of them
// with the real service.
TEST(HookTables, LowestTablesStartSafeAndStartUpReplacesEveryMember) {
  const ModelServices services = gServices;
  const DialogServices dialogs = gDialogs;
  const DialogActions actions = gDialogActions;
  const std::vector<size_t> none;
  EXPECT_EQ(EmptyMembers(services), none) << "model/services.h";
  EXPECT_EQ(EmptyMembers(dialogs), none) << "model/dialog_services.h: DialogServices";
  EXPECT_EQ(EmptyMembers(actions), none) << "model/dialog_services.h: DialogActions";
  MakeShellSandbox("hook_tables_defaults");
  LoadMenusHeadless();
  const auto follow = gFollowToolbarWindow;
  InstallServices();
  EXPECT_EQ(SameMembers(services, gServices), none) << "model/services.h";
  EXPECT_EQ(SameMembers(dialogs, gDialogs), none) << "model/dialog_services.h: DialogServices";
  EXPECT_EQ(SameMembers(actions, gDialogActions), none) << "model/dialog_services.h: DialogActions";
  gServices = services;
  gDialogs = dialogs;
  gDialogActions = actions;
  gFollowToolbarWindow = follow;
}

TEST(HookTables, EveryMemberIsInstalledAtStartUp) {
  MakeShellSandbox("hook_tables");
  LoadMenusHeadless();
  // The start-up's services stay in this test only.
  const ModelServices services = gServices;
  const DialogServices dialogs = gDialogs;
  const DialogActions actions = gDialogActions;
  const ViewHooks view = gViewHooks;
  const AnalysisHooks analysis = gAnalysisHooks;
  const BuildHooks build = gBuildHooks;
  const MapsHooks maps = gMapsHooks;
  const DisplayWindowCalls displayCalls = gDisplayWindowCalls;
  const auto follow = gFollowToolbarWindow;
  InstallServices();
  const std::vector<size_t> none;
  EXPECT_EQ(EmptyMembers(gServices), none) << "model/services.h";
  EXPECT_EQ(EmptyMembers(gDialogs), none) << "model/dialog_services.h: DialogServices";
  EXPECT_EQ(EmptyMembers(gDialogActions), none) << "model/dialog_services.h: DialogActions";
  EXPECT_EQ(EmptyMembers(gViewHooks), none) << "view/view_hooks.h";
  EXPECT_EQ(EmptyMembers(gAnalysisHooks), none) << "analysis/analysis_hooks.h";
  EXPECT_EQ(EmptyMembers(gBuildHooks), none) << "build/build_hooks.h";
  EXPECT_EQ(EmptyMembers(gMapsHooks), none) << "maps/maps_hooks.h";
  gServices = services;
  gDialogs = dialogs;
  gDialogActions = actions;
  gViewHooks = view;
  gAnalysisHooks = analysis;
  gBuildHooks = build;
  gMapsHooks = maps;
  gDisplayWindowCalls = displayCalls;
  gFollowToolbarWindow = follow;
}

}  // namespace
