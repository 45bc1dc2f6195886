// The Orlanda menu: preparing a sequence to model (the raw-sequence layer,
// the first layer flagged as one), its alignment with a template, residues to
// ignore or lock, the threading display, and the requests to the modelling
// server. Every refusal is one alert and changes nothing.
#include <string>

#include "analysis/alignment_export.h"
#include "analysis/layer_alignment.h"
#include "analysis/request_forms.h"
#include "analysis/threading.h"
#include "model/alerts.h"
#include "model/environment.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/general_dialogs.h"
#include "shell/command_menus.h"
#include "shell/load_front_end.h"
#include "shell/menu_support.h"
#include "ui/file_dialogs.h"

namespace {

constexpr int kKerafitSaveKind = 5;
constexpr int kRawSequenceOpenKind = 9;

// The kMaxLayers bound keeps the index inside gLayer even if gLastLayer runs past it. With
// gLastLayer at -1 the loop never starts and the result is -1, so callers test for a negative
// value, since layer 0 is a valid answer.
int RawSequenceLayer() {
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (gLayer[l].flags & kLayerRawSequence) return l;
  return -1;
}

// Does nothing, without an alert, when the current layer is not loaded. The alignment is redrawn
// only while ignored residues are drawn as stars; otherwise the marks change without a redraw.
void IgnoreSelected(bool ignore) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  MarkSelectionIgnored(gCurrentLayer, ignore);
  if (gDrawIgnoredAsStar) gRedrawFlags |= kRedrawAlign;
}

void FindTemplates() {
  if (!gModellingSettings || gModellingSettings->templateServer.empty()) {
    ShowAlert(
        "You need to set the address of your Template server in the \"Orlanda Preferences\" dialog before looking "
        "for templates");
    return;
  }
  // Reached only once a server address is set, so a user lacking both the address and the sequence
  // sees just the first alert.
  if (RawSequenceLayer() < 0) {
    ShowAlert("Sorry, you must load a raw amino-acids sequence before looking for QrPdb templates");
    return;
  }
  OpenTemplateSearchForm(gBrowserCommand);
}

void SubmitRequest() {
  const ModellingSettings* m = gModellingSettings.get();
  // The null test must come first, as the later tests read through m.
  if (!m || m->userName.empty() || m->email.empty() || m->modellingServer.empty()) {
    ShowAlert(
        "You need to set your name and e-mail address in the \"Orlanda Preferences\" dialog before submitting a "
        "modelling request");
    // The command ends after the dialog even if the fields are now filled in; the user has to
    // choose it again to submit.
    RunModellingPrefsDialog();
    return;
  }
  const int raw = RawSequenceLayer();
  if (raw < 0) {
    ShowAlert(
        "Before sending a request, you need to load the raw sequence to be modelled, and align it at best against "
        "your template in the \"Align Window\".");
    return;
  }
  // Threading runs before the form opens, so the request follows the alignment as it stands now,
  // whatever autoUpdateThreading says.
  ThreadModelOnTemplate(gReferenceLayer, raw);
  SubmitModellingRequest(gBrowserCommand);
}

}  // namespace

// Takes the 1-based item number from DoMenuCommand, so the cases must stay in step with the menu's
// item order. Numbers without a case, such as 4 or 8, do nothing.
void DoModellingMenu(int item) {
  switch (item) {
    case 1:
      // RawSequenceLayer returns the first flagged layer, so a second raw sequence would be out of
      // reach of the other commands.
      if (RawSequenceLayer() >= 0) {
        ShowAlert("Sorry, you can't load more than one raw seq at the same time");
        break;
      }
      // The flag is raised just for this call and dropped whatever the outcome, so a cancelled or
      // failed load does not turn the next ordinary open into a raw one.
      gLoadAsRawSequence = 1;
      OpenMoleculeFile(kRawSequenceOpenKind, 1, 1);
      gLoadAsRawSequence = 0;
      break;
    case 2:
      if (RawSequenceLayer() < 0) {
        ShowAlert("Sorry, you must load a raw amino-acids sequence before loading a Kerafit Alignment");
        break;
      }
      LoadKerafitAlignment();
      break;
    case 3:
      if (RawSequenceLayer() < 0) {
        ShowAlert(
            "Sorry, to save a Kerafit Alignment, your workspace must contain at least one template and one "
            "sequence to model");
        break;
      }
      // gPath is read only after the dialog returns 0; any other result saves nothing.
      if (AskFileToSave(kKerafitSaveKind) == 0) SaveKerafitAlignment(gPath);
      break;
    case 5: IgnoreSelected(true); break;
    case 6: IgnoreSelected(false); break;
    case 7:
      gDrawIgnoredAsStar = !gDrawIgnoredAsStar;
      gRedrawFlags |= kRedrawAlign;
      break;
    case 9:
    case 10:
    case 11: ShowAlert("In Development"); break;
    case 13:
      if (!IsLoadedLayer(gCurrentLayer)) break;
      SetGroupFlagsWhere(gCurrentLayer, kGroupSelected, kGroupLocked);
      gRedrawFlags |= kRedrawAlign;
      break;
    case 14:
      if (!IsLoadedLayer(gCurrentLayer)) break;
      // The mask has every bit set except kGroupLocked, so the lock is cleared and a group's other
      // flags stay.
      MaskGroupFlagsWhere(gCurrentLayer, kGroupSelected, ~kGroupLocked);
      gRedrawFlags |= kRedrawAlign;
      break;
    case 16: ShowAlert("In development."); break;
    case 17:
    case 18: ShowAlert("In development"); break;
    case 20:
      // Flips the setting alone; no threading runs until something asks for it, as item 21 does.
      if (gModellingSettings) gModellingSettings->autoUpdateThreading = !gModellingSettings->autoUpdateThreading;
      break;
    case 21: {
      const int raw = RawSequenceLayer();
      if (raw < 0) {
        ShowAlert("Sorry, you need to load a raw sequence first");
        break;
      }
      ThreadModelOnTemplate(gReferenceLayer, raw);
      break;
    }
    case 22:
      if (gModellingSettings) gModellingSettings->autoThreadingColor = !gModellingSettings->autoThreadingColor;
      break;
    case 24: FindTemplates(); break;
    case 25: SubmitRequest(); break;
    default: break;
  }
}
