// The idle service: the fixed order of the redraws, bits that a redraw sets
// (kept for the next pass, never lost), the busy flag, and the pending
// current layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/state.h"
#include "model/window_slots.h"
#include "shell/idle.h"
#include "support_shell.h"

namespace {

std::vector<uint32_t> gCalls;
uint32_t gSetByService[32] = {};  // bits each service ORs in when it runs

int Index(uint32_t bit) {
  for (int i = 0; i < 32; ++i)
    if (bit == (1u << i)) return i;
  return -1;
}

template <uint32_t Bit>
void Record() {
  gCalls.push_back(Bit);
  gRedrawFlags |= gSetByService[Index(Bit)];
}

class IdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("idle");
    MakeLayers(2);
    for (int i = 0; i < 32; ++i) saved[i] = GetRedrawService(1u << i);
    using Service = void (*)();
    const Service recorders[14] = {Record<0x2000>, Record<0x400>, Record<0x100>, Record<0x200>, Record<0x800>,
                                   Record<0x1>,    Record<0x80>,  Record<0x2>,   Record<0x4>,   Record<0x8>,
                                   Record<0x10>,   Record<0x20>,  Record<0x40>,  Record<0x1000>};
    for (int i = 0; i < kIdleOrderCount; ++i) SetRedrawService(kIdleOrder[i], recorders[i]);
    gCalls.clear();
    for (uint32_t& b : gSetByService) b = 0;
    gRedrawFlags = 0;
    gDrawingBusy = 0;
  }
  void TearDown() override {
    for (int i = 0; i < 32; ++i) SetRedrawService(1u << i, saved[i]);
  }
  RedrawService saved[32];
};

TEST_F(IdleTest, ServicesRunInTheFixedOrderAndTheWordIsCleared) {
  gRedrawFlags = 0x3FFF;
  ServiceIdle();
  EXPECT_EQ(gCalls, (std::vector<uint32_t>{0x2000, 0x400, 0x100, 0x200, 0x800, 0x1, 0x80, 0x2, 0x4, 0x8, 0x10, 0x20,
                                           0x40, 0x1000}));
  EXPECT_EQ(gRedrawFlags, 0u);
}

TEST_F(IdleTest, BitsSetDuringAPassAreServicedInTheNextOne) {
  struct Case {
    const char* name;
    uint32_t start;
    uint32_t service;  // the service that sets...
    uint32_t sets;     // ...this bit
    std::vector<uint32_t> firstPass, secondPass;
  } cases[] = {
      // The 3D view asks for the menus, which come earlier in the order.
      {"earlier bit", 0x1, 0x1, 0x2000, {0x1}, {0x2000}},
      // The menus ask for the 3D view, which comes later: still the next pass.
      {"later bit", 0x2000, 0x2000, 0x1, {0x2000}, {0x1}},
      // A service asking for itself again is not run twice in one pass.
      {"same bit", 0x20, 0x20, 0x20, {0x20}, {0x20}},
  };
  for (const Case& c : cases) {
    for (uint32_t& b : gSetByService) b = 0;
    gSetByService[Index(c.service)] = c.sets;
    gRedrawFlags = c.start;
    gCalls.clear();
    ServiceIdle();
    EXPECT_EQ(gCalls, c.firstPass) << c.name;
    EXPECT_EQ(gRedrawFlags, c.sets) << c.name << ": the bit set during the pass waits";
    gSetByService[Index(c.service)] = 0;
    gCalls.clear();
    ServiceIdle();
    EXPECT_EQ(gCalls, c.secondPass) << c.name;
    EXPECT_EQ(gRedrawFlags, 0u) << c.name;
  }
}

TEST_F(IdleTest, BusyLeavesBitsPendingButAppliesTheCurrentLayer) {
  gCurrentLayer = 0;
  gPendingCurrentLayer = 1;
  gRedrawFlags = 0x21;
  gDrawingBusy = 1;
  ServiceIdle();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(gCurrentLayer, 1);
  EXPECT_EQ(gRedrawFlags & 0x21u, 0x21u);
  gDrawingBusy = 0;
  ServiceIdle();
  // The new layer's Views menu asked for the menus (0x2000), which come
  // first; then the 3D view and the rest left pending.
  ASSERT_GE(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0], 0x2000u);
  EXPECT_EQ(gCalls[1], 0x1u);
  EXPECT_EQ(gRedrawFlags, 0u);
}

TEST_F(IdleTest, PendingLayerBeyondTheLastBecomesTheLast) {
  gCurrentLayer = 0;
  gPendingCurrentLayer = 7;
  ServiceIdle();
  EXPECT_EQ(gCurrentLayer, 1);
  EXPECT_EQ(gDisplayWindowSlot.title, "L1");
}

}  // namespace
