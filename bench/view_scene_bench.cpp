// Scene geometry and colour-scheme speed, printed for a person to read:
// emitting a layer of N tryptophans (both halves of every hetero bond, a
// label-free backbone), one HET molecule of N atoms, and colouring a
// layer of N groups by chain, for N growing tenfold. Each line gives the
// time and the time per item; linear work keeps the second column flat.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "model/dictionary.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/group_geometry.h"
#include "view/het_geometry.h"
#include "view/scene_primitives.h"

namespace {

long gPrimitives = 0;
void CountCylinder(const double*, const double*) { ++gPrimitives; }
void CountSphere(const double*) { ++gPrimitives; }

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A layer of n groups with the given code and atom count, atoms spread on a
// line so every position differs; chains cycle through 36 identifiers.
int MakeLayer(int n, char code, int atoms) {
  const int layer = ++gLastLayer;
  ResetLayerRecord(layer);
  LayerRecord& l = gLayer[layer];
  static const char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < n; ++i) {
    auto g = std::make_unique<GroupRecord>();
    std::vector<AtomInfo> infos;
    ResizeGroupAtoms(*g, infos, atoms, 0);
    for (int a = 0; a < atoms; ++a) {
      g->atom(a)[0] = i * 3.8 + a * 0.3;
      g->atom(a)[1] = a * 0.9;
      g->atom(a)[2] = (a % 3) * 0.7;
      infos[a].element = a % 4 == 0 ? kElementN : kElementC;
    }
    g->code = code;
    g->chain = kChains[(i / 100) % 36];
    g->flags = kGroupShown | kGroupSideChainShown;
    g->backboneColor = g->sideChainColor = Color2Index(gBackgroundColor);
    l.groups.push_back(std::move(g));
    l.atomInfos.push_back(std::move(infos));
  }
  return layer;
}

void Clear() {
  for (int i = 0; i <= gLastLayer; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
}

}  // namespace

int main() {
  InitApplicationState(1280, 1024);
  UpdateColorIndices();
  SetSceneBackEnd(kTargetPovRay, {CountCylinder, CountSphere, nullptr});
  gOutputTarget = kTargetPovRay;

  std::printf("%-34s %10s %14s\n", "work", "seconds", "us per item");
  for (int n : {1000, 10000, 100000}) {
    Clear();
    const int layer = MakeLayer(n, 'W', 14);
    BeginLayerDrawing(layer);
    gPrimitives = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      BeginGroupDrawing(i);
      EmitGroupGeometry(layer, *gLayer[layer].groups[i], i);
    }
    const double s = Seconds(start);
    std::printf("emit %6d tryptophans (%ld prims) %10.4f %14.3f\n", n, gPrimitives, s, 1e6 * s / n);
  }
  for (int n : {1000, 10000, 100000}) {
    Clear();
    const int layer = MakeLayer(1, kHetCode, n);
    GroupRecord& g = *gLayer[layer].groups[0];
    for (int a = 1; a < n; ++a) g.bonds.push_back({static_cast<uint32_t>(a - 1), static_cast<uint32_t>(a), 0, 1, 0});
    g.sideChainColor = g.backboneColor = Color2Index(RGBColor{65535, 0, 0});
    BeginLayerDrawing(layer);
    gPrimitives = 0;
    const auto start = std::chrono::steady_clock::now();
    EmitHetGroup(layer, g, 0);
    const double s = Seconds(start);
    std::printf("HET molecule of %6d atoms        %10.4f %14.3f\n", n, s, 1e6 * s / n);
  }
  for (int n : {1000, 10000, 100000}) {
    Clear();
    const int layer = MakeLayer(n, 'A', 5);
    const auto start = std::chrono::steady_clock::now();
    ColorByChain(layer, layer);
    const double s = Seconds(start);
    std::printf("colour %6d groups by chain      %10.4f %14.3f\n", n, s, 1e6 * s / n);
  }
  return 0;
}
