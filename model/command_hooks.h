// Services that the menus, the keyboard and the toolbar call in parts of the
// program built apart from them: the analyses, building and the force field, maps and surfaces, and the
// program's own windows (Control Panel, Align, info and text windows). The
// settings dialogs and prompts are in model/dialog_services.h.
//
// Every member starts null. A menu item, key or button whose service is
// null says "Sorry, ... is not available yet." and changes nothing; the
// part that builds the service points the member at it in its
// Install...Services() (this table lives in the model so that every
// subsystem library can reach it). Signatures follow the services' own
// interfaces.
#pragma once

#include <cstdint>
#include <string>

struct CommandHooks {
  // --- Pick tools (each starts its tool in the 3D view)
  void (*PickSelectGroups)(bool adding) = nullptr;
  void (*PickSameColorGroups)(bool adding, bool shift) = nullptr;
  void (*PickDistance)() = nullptr;
  void (*PickAngle)() = nullptr;
  void (*PickDihedral)() = nullptr;
  void (*PickShowPhiPsi)() = nullptr;
  void (*PickLabelAtom)() = nullptr;
  void (*PickNeighborsOfAtom)() = nullptr;
  void (*PickViewCenter)() = nullptr;
  void (*PickSuperposeThreeAtoms)() = nullptr;
  void (*PickMutateGroup)(int mode, int residueKind) = nullptr;
  void (*PickTorsion)() = nullptr;
  // 0 when the tool ran.
  int (*PickLoopAnchors)(int mode) = nullptr;
  void (*PickBreakBackbone)() = nullptr;
  void (*PickLigateBackbone)() = nullptr;
  void (*PickAddResidue)() = nullptr;
  void (*PickAddBond)() = nullptr;
  void (*PickAddHBond)() = nullptr;
  void (*PickAddWater)() = nullptr;
  void (*PickRemoveBond)() = nullptr;
  void (*PickRemoveHBond)() = nullptr;

  // --- Selections, RMS and superposition
  void (*ExtendSelectionToOtherLayers)(int layer) = nullptr;
  // mode 14 identical, 15 identical or similar.
  void (*SelectResiduesMatchingReference)(int reference, int layer, int mode) = nullptr;
  // Return values as the Select menu reads them.
  int (*MarkNeighborsOfSelection)(int mode) = nullptr;
  int (*MarkGroupsNearOtherChains)(int mode) = nullptr;
  int (*MarkGroupsNearOtherLayers)(int mode) = nullptr;
  int (*SelectPairsWithinRmsd)(int reference, int layer) = nullptr;
  double (*ComputeLayerRms)(int reference, int layer) = nullptr;
  void (*SetStdDevIntoBFactors)() = nullptr;
  void (*RandomizeSelectedGroups)(int layer, double length) = nullptr;
  // 0 on success.
  int (*FitSelectedGroups)(int reference, int moving) = nullptr;
  int (*ImproveLayerFit)() = nullptr;
  void (*MatchSecondaryStructures)(int count, double a, double b) = nullptr;
  // Shows the group, optionally selects it alone, and centres on the atom.
  void (*CenterViewOnGroup)(int group, int layer, int atom, bool deselectOthers, bool select) = nullptr;
  void (*ShowSigmaStatus)(double level) = nullptr;

  // --- Alignment, threading, patterns and the modelling server
  void (*RemoveGapColumns)() = nullptr;
  void (*FindSequence)(int layer) = nullptr;
  // Non-zero ends the command (nothing found, or the database missing).
  int (*ScanPatternDatabase)(int layer) = nullptr;
  void (*FitBySequenceAlignment)(int reference, int layer, int chain, int& count) = nullptr;
  void (*ShiftIsolatedGaps)() = nullptr;
  void (*JoinIsolatedResidues)() = nullptr;
  void (*RefineGapsByBackboneDistance)() = nullptr;
  void (*SaveAlignment)() = nullptr;
  void (*RestoreAlignment)() = nullptr;
  // 0 on success.
  int (*GenerateStructuralAlignment)(int reference, int layer) = nullptr;
  void (*ThreadModelOnTemplate)(int templateLayer, int modelLayer) = nullptr;
  // 0 when computed.
  int (*ComputeThreadingEnergy)(int first, int last, int table) = nullptr;
  // Non-zero when a flag changed.
  int (*HideUnmatchedModelResidues)() = nullptr;
  void (*MarkSelectionIgnored)(int layer, bool ignore) = nullptr;
  void (*InsertGapInAllLayers)(int count) = nullptr;
  void (*InsertGapInLayer)(int layer, int count) = nullptr;
  void (*InsertGapInStructures)(int count) = nullptr;
  void (*InsertGapInRawSequence)(int count) = nullptr;
  void (*ShiftSelectedSegment)(int step, int layer) = nullptr;
  void (*LoadKerafitAlignment)() = nullptr;
  void (*SaveKerafitAlignment)(const std::string& path) = nullptr;
  void (*OpenTemplateSearchForm)() = nullptr;
  void (*SubmitModellingRequest)() = nullptr;
  // Ramachandran zones: kind 1 allowed, 2 core; mode 1 selects.
  void (*CheckRamaZones)(int first, int last, int kind, int mode) = nullptr;

  // --- Colourings by comparison, energy, problems and surfaces
  void (*ColorByRms)(int layer) = nullptr;
  void (*ColorByAlignmentDiversity)(int first, int last) = nullptr;
  void (*ColorByThreadingEnergy)(int first, int last, bool markChanged) = nullptr;
  void (*ColorByForceFieldEnergy)(int first, int last, bool markChanged) = nullptr;
  void (*ColorByProteinProblems)(int first, int last) = nullptr;
  void (*ColorSurfaceByElement)(int layer) = nullptr;
  void (*ColorSurfaceByCavity)(int layer) = nullptr;

  // --- Building, torsions, side chains and the force field
  void (*AddCTerminalOxygens)(int layer) = nullptr;
  void (*BuildHydrogenTable)(int layer) = nullptr;
  void (*RemoveNonPolarHydrogens)(int layer) = nullptr;
  // Non-zero when it changed anything; fixed gets the count.
  int (*FixAtomsNomenclature)(int layer, int& fixed) = nullptr;
  void (*FixSideChainsQuick)(int layer, int first, int count, bool selectedOnly) = nullptr;
  void (*FixSideChainsExhaustive)(int layer) = nullptr;
  // Degrees; 999 keeps an angle.
  void (*SetPhiPsiOmega)(int layer, double phi, double psi, double omega) = nullptr;
  void (*GetPhiPsi)(int layer, int group, double& phi, double& psi) = nullptr;
  double (*ComputeEnergy)(int layer, int first, int end, uint32_t terms) = nullptr;
  void (*ResetMinimizerSteps)() = nullptr;
  void (*MinimizeSteepestDescent)(int layer, int steps) = nullptr;
  // The score of the rotamer now on the mutated group.
  int (*ApplyRotamer)() = nullptr;
  // A click in the toolbar's torsion controls (local h, v) while a torsion
  // edit runs; 0 when it was on a control.
  int (*ClickTorsionControls)(int h, int v) = nullptr;

  // --- Maps, surfaces and electrostatics
  // 0 on success.
  int (*ComputeMolecularSurface)(int layer, int mode) = nullptr;
  int (*ComputeElectrostaticPotential)(int layer, int mapSlot) = nullptr;
  void (*TriangulateMap)(int layer) = nullptr;
  void (*FindSurfaceCavities)(int layer) = nullptr;
  void (*MeasureCavities)(int layer) = nullptr;
  void (*DetectContactSurface)(int layer, int other) = nullptr;
  // Non-zero when results were written ("bestfit.txt").
  int (*FitSequenceToFragment)(int layer) = nullptr;

  // --- Windows
  void (*OpenControlPanel)(int layer) = nullptr;
  void (*SetControlPanelScrollRange)(int layer) = nullptr;
  void (*OpenAlignWindow)(int mode) = nullptr;
  void (*SetAlignScrollRange)() = nullptr;
  void (*FitAlignWindow)() = nullptr;
  void (*OpenLayerInfo)() = nullptr;
  void (*FitLayerInfoWindow)() = nullptr;
  void (*OpenSurfaceInfo)(int layer) = nullptr;
  void (*OpenEdmInfo)() = nullptr;
  void (*DrawEdmInfo)() = nullptr;
  void (*OpenRamaPlot)(int layer) = nullptr;
  // A text file in a new text window; 0 when it opened.
  int (*OpenTextFile)(const std::string& path) = nullptr;
  // The current layer's own file in a text window.
  void (*ShowLayerFileText)(int layer) = nullptr;
  // A symmetry operator ("x,y,z" style) applied as a click on its line in a
  // symmetry-operator text window would.
  void (*ApplySymmetryOperator)(const std::string& text) = nullptr;
  // Text-window keys: Up/Down move the marked line (step -1/+1) and act on
  // it as a click (modifier bits: Shift 1, Option 2, Control 4); Home, End,
  // Page Up and Page Down (0x01, 0x04, 0x0B, 0x0C) scroll the text.
  void (*StepTextWindowMarkedLine)(int slot, int step, int modifierBits) = nullptr;
  void (*ScrollTextWindow)(int slot, char key) = nullptr;

  // --- Hardware stereo
  void (*EnterHardwareStereo)() = nullptr;
};

extern CommandHooks gCommandHooks;
