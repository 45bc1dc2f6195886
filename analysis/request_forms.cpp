// Filling the request forms, opening pages in the browser and starting the
// renderer.
#include "analysis/request_forms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/child_process.h"
#include "model/file_handle.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/cursors.h"
#include "toolbox/standard_file.h"

namespace {

// Fills HTML templates and opens the results in a browser, and starts POV-Ray renders and reports
// how they ended. A form is read as a template, filled in order with escaped values, written to
// disk and then passed to OpenFileInBrowser. Renders run as separate processes: LaunchPovRay
// records each one it starts in gRenders, and CheckPovRayRenders has to be called again and again
// to notice those that ended, read their logs and drop them from the list. Failures are shown to
// the user as alerts.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

// True means stop, with the alert already shown. The callers ask this first, so nothing is read,
// asked or written when there is no browser to show it.
bool NoBrowser(const std::string& browser) {
  if (!SplitCommandWords(browser).empty()) return false;
  ShowAlert("environment variable 'TALMA_WWW' is not defined.");
  return true;
}

// Restores the cursor in the destructor, so early returns need no cleanup. Copying is barred
// because a copy's end would bring the normal cursor back too soon.
class WatchCursor {
 public:
  WatchCursor() { SetCursor(GetCursor(watchCursor)); }
  ~WatchCursor() { InitCursor(); }
  WatchCursor(const WatchCursor&) = delete;
  WatchCursor& operator=(const WatchCursor&) = delete;
};

}  // namespace

// The input is read once and the entities go straight to the output, so their own ampersands are
// not escaped again. Both kinds of quote are covered, so a value fits an attribute quoted either
// way.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Works on bytes, with a space becoming %20. Slashes stay, to keep the path's structure;
// parentheses and commas are encoded, so they cannot break the openUrl( ) argument. The unsigned
// type keeps the hex index within 0 to 15 for bytes above 127.
std::string PercentEncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Each dollar sign takes the next value, so the order of values must match the template. Surplus
// dollar signs vanish and surplus values are ignored. Only the template is scanned, so a dollar
// sign inside a value stays as it is.
std::string FillFormTemplate(const std::string& templ, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (char c : templ) {
    if (c != '$') {
      out += c;
    } else if (next < values.size()) {
      out += HtmlEscape(values[next++]);
    }
  }
  return out;
}

std::string RawSequenceFasta(int layer) {
  if (!IsLoadedLayer(layer)) return "";
  std::string out = ">" + gLayer[layer].name + "\n";
  int column = 0;
  for (const auto& g : gLayer[layer].groups) {
    // Leaves out codes outside A to Y, groups flagged OXT or HHT, and groups without an alignment
    // column.
    if (g->code < 'A' || g->code > 'Y' || (g->flags & (kGroupOXT | kGroupHHT)) || g->alignColumn == kNotAligned)
      continue;
    out += g->code;
    // Breaks the line after 50 letters, counting only those written: 120 letters give lines of 50,
    // 50 and 20.
    if (++column == 50) {
      out += '\n';
      column = 0;
    }
  }
  return out + "\n";
}

// Tries twice: first the -remote form, which asks a browser already running to open the page, then
// a plain start with the address as argument. Only when both return a nonzero status is the user
// alerted.
bool OpenFileInBrowser(const std::string& browser, const std::string& path) {
  const std::vector<std::string> words = SplitCommandWords(browser);
  if (words.empty()) {
    ShowAlert("environment variable 'TALMA_WWW' is not defined.");
    return false;
  }
  const std::string url = "file://" + PercentEncodePath(path);
  std::vector<std::string> remote = words;
  remote.push_back("-remote");
  remote.push_back("openUrl(" + url + ")");
  int status = RunProgram(remote, true);
  std::fprintf(stderr, "%s returned: %d\n", CommandLineText(remote).c_str(), status);
  if (status == 0) return true;
  std::vector<std::string> fresh = words;
  fresh.push_back(url);
  status = RunProgram(fresh, false);
  std::fprintf(stderr, "%s returned: %d\n", CommandLineText(fresh).c_str(), status);
  if (status == 0) return true;
  ShowAlert("system command failed: can't launch your web browser ");
  return false;
}

void SubmitModellingRequest(const std::string& browser) {
  if (NoBrowser(browser)) return;
  std::string templ;
  const std::string templPath = PathFor(kPathData, "OR_req.htm");
  // The template is read before the user is asked for a name, so a missing one ends the request
  // early.
  if (templPath.empty() || !ReadWholeFile(templPath, templ)) {
    ShowAlert("Cannot open Orlanda submission form: \"OR_req.htm\" (looked for in '" + PathFor(kPathData, "") +
              "')");
    return;
  }
  StandardFileReply reply;
  Point where;
  SetPt(&where, -1, -1);
  StandardPutFile("Modelling request name:", "tmp.htm", where, &reply);
  if (!reply.good) return;
  // Created after the dialog, so the watch shows only during the work that follows.
  WatchCursor watch;
  const std::string requestPath = reply.path;
  std::string directory, name;
  // For /home/u/loop.htm the directory is /home/u, the request name loop and the project file
  // /home/u/proj_loop.pdb. A name whose only dot comes first, such as .htm, is kept whole.
  const size_t slash = requestPath.rfind('/');
  directory = slash == std::string::npos ? "." : requestPath.substr(0, slash);
  name = slash == std::string::npos ? requestPath : requestPath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string requestName = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string projectPath = directory + "/proj_" + requestName + ".pdb";
  if (SaveProjectFile(projectPath) != 0) return;  // the writer has alerted
  const std::string s = gModellingSettings ? gModellingSettings->modellingServer : "";
  const std::string email = gModellingSettings ? gModellingSettings->email : "";
  const std::string user = gModellingSettings ? gModellingSettings->userName : "";
  // These five values must stay in the order of the dollar signs in OR_req.htm. The project was
  // saved before this, so the path in the form names a file already written.
  const std::string form = FillFormTemplate(templ, {s, email, user, requestName, projectPath});
  PendingFile out;
  // The steps are chained: the commit is reached only if the text was written, and the browser
  // only if the commit succeeded.
  if (!BeginPendingFile(out, requestPath) || std::fputs(form.c_str(), out.file.get()) < 0 ||
      !CommitPendingFile(out)) {
    ShowAlert("Cannot write request");
    return;
  }
  OpenFileInBrowser(browser, requestPath);
}

void OpenTemplateSearchForm(const std::string& browser) {
  if (NoBrowser(browser)) return;
  std::string templ;
  const std::string templPath = PathFor(kPathData, "OR_templ.htm");
  if (templPath.empty() || !ReadWholeFile(templPath, templ)) {
    ShowAlert("Cannot open the template search form: \"OR_templ.htm\" (looked for in '" + PathFor(kPathData, "") +
              "')");
    return;
  }
  WatchCursor watch;
  int layer = -1;
  // Takes the first loaded raw sequence layer that has groups, else the current layer. If that one
  // is not loaded either, the sequence is empty and the form still opens.
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (IsLoadedLayer(l) && (gLayer[l].flags & kLayerRawSequence) && gLayer[l].groupCount() > 0) {
      layer = l;
      break;
    }
  if (layer < 0) layer = gCurrentLayer;
  const std::string server = gModellingSettings ? gModellingSettings->templateServer : "";
  const std::string form = FillFormTemplate(templ, {server, RawSequenceFasta(layer)});
  const std::string path = PathFor(kPathTemp, "temp-000.htm");
  FileHandle out = path.empty() ? FileHandle() : CreateFreshFile(path);
  if (!out || std::fputs(form.c_str(), out.get()) < 0 || std::fflush(out.get()) != 0) {
    ShowAlert("Cannot write temp. file");
    return;
  }
  // Closes the file before the browser is told to read it.
  out.reset();
  OpenFileInBrowser(browser, path);
}

// Only user.htm is looked up in the user's folder; other pages come from the data folder.
void OpenPageInBrowser(const std::string& browser, const std::string& page) {
  if (NoBrowser(browser)) return;
  const bool user = page == "user.htm";
  const std::string path = PathFor(user ? kPathUser : kPathData, page);
  if (path.empty() || !FileExists(path)) {
    ShowAlert("Sorry, the page \"" + page + "\" was not found in '" + (user ? gUserDir : PathFor(kPathData, "")) +
              "'");
    return;
  }
  OpenFileInBrowser(browser, path);
}

namespace {

// A render under way: the renderer's process, the scene's full path and
// file name, the scene's time of change when the render started, and the
// log of the renderer's output.
struct Render {
  int pid;
  std::string scenePath;
  std::string scene;
  timespec sceneTime;
  std::string log;
};
// Holds a render from its successful start until CheckPovRayRenders finds that it has ended.
std::vector<Render> gRenders;

// A missing path or one that is not a regular file gives time zero; exists tells that case apart
// from a real time.
timespec ChangeTime(const std::string& path, bool* exists = nullptr) {
  struct stat info {};
  const bool found = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (exists) *exists = found;
  return found ? info.st_mtim : timespec{0, 0};
}

// Nanoseconds matter only when the seconds are equal.
bool NotOlder(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

// The picture a render of the scene writes beside it: the scene's name with
// the extension of any of POV-Ray's output formats (the talma-pov script and
// POV-Ray itself write PNG). It counts only when it is at least as new as
// the scene: an older one is the picture of an earlier render. Equal times
// are taken as new, as a file system with whole-second times gives a quick
// render the scene's own time.
bool FreshPictureOf(const Render& r) {
  std::string base = r.scenePath;
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  // The dot counts only after the last slash, so /a.b/scene keeps its folder name intact.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  for (const char* extension : {".png", ".tga", ".ppm", ".bmp", ".exr", ".hdr", ".jpg"}) {
    bool exists = false;
    const timespec t = ChangeTime(base + extension, &exists);
    if (exists && NotOlder(t, r.sceneTime)) return true;
  }
  return false;
}

// A fresh log file under the temporary folder; "" when none can be made.
std::string RenderLogPath() {
  std::string pattern = PathFor(kPathTemp, "povray-XXXXXX");
  if (pattern.empty()) pattern = "/tmp/talma-povray-XXXXXX";
  // mkstemp writes the generated name over the X's, so it needs a writable copy ending in a zero
  // byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  // Only the name is needed from here on; the empty file stays on disk and keeps the name taken.
  close(fd);
  return name.data();
}

}  // namespace

// The setting may carry arguments of its own, which stay ahead of the options added here. The
// scene comes last, as in: talma-pov -a -w 640 -h 480 m.pov.
std::vector<std::string> PovRayCommand(const std::string& pov, const std::string& scene) {
  std::vector<std::string> argv = SplitCommandWords(pov);
  if (gPovAntialias) argv.push_back("-a");
  if (gPovStereo) argv.push_back("-s");
  argv.push_back("-w");
  argv.push_back(std::to_string(gPovWidth));
  argv.push_back("-h");
  argv.push_back(std::to_string(gPovHeight));
  argv.push_back(scene);
  return argv;
}

// A result of 0 means only that the process started; whether a picture came out is learnt later in
// CheckPovRayRenders.
int LaunchPovRay(const std::string& pov, const std::string& scene) {
  if (SplitCommandWords(pov).empty()) {
    ShowAlert("environment variable 'TALMA_POV' is not defined.");
    return 1;
  }
  const std::vector<std::string> argv = PovRayCommand(pov, scene);
  std::fprintf(stderr, "POV: %s\n", CommandLineText(argv).c_str());
  const size_t slash = scene.rfind('/');
  // Gives "." for m.pov, "/" for /m.pov and /a for /a/m.pov.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : scene.substr(0, slash);
  const std::string log = RenderLogPath();
  const int pid = log.empty() ? -1 : StartLoggedProgram(argv, folder, log);
  if (pid < 0) {
    if (!log.empty()) std::remove(log.c_str());
    ShowAlert("system command failed: can't launch POV-Ray ");
    return 1;
  }
  // Storing the scene's time here means that a later rewrite of the scene does not make this
  // render's picture look old.
  gRenders.push_back({pid, scene, scene.substr(slash == std::string::npos ? 0 : slash + 1), ChangeTime(scene), log});
  return 0;
}

// Goes through the lines up to three times, from the strongest sign to the weakest: an error line,
// then one with fatal or failed in any case, then the first that is not blank. An error line thus
// wins even when a "failed" line comes before it.
std::string FirstRenderErrorLine(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
  }
  for (const std::string& line : lines)
    if (line.find("Error") != std::string::npos || line.find("error:") != std::string::npos) return line;
  for (const std::string& line : lines) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("fatal") != std::string::npos || lower.find("failed") != std::string::npos) return line;
  }
  for (const std::string& line : lines)
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
  return {};
}

void CheckPovRayRenders() {
  // The index moves on only past renders still running; erasing one shifts the next into its
  // place.
  for (size_t i = 0; i < gRenders.size();) {
    int status = 0;
    if (!ProgramEnded(gRenders[i].pid, status)) {
      ++i;
      continue;
    }
    // Copied because the erase destroys the entry. It leaves the list before any alert, so
    // PendingPovRayRenders no longer counts it.
    const Render done = gRenders[i];
    gRenders.erase(gRenders.begin() + static_cast<long>(i));
    std::string output;
    // Keeps at most 1 MiB of the log. If it cannot be opened, the output stays empty and the
    // messages below do without it.
    if (std::FILE* f = std::fopen(done.log.c_str(), "rb")) {
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && output.size() < (1u << 20)) output.append(buffer, got);
      std::fclose(f);
    }
    std::remove(done.log.c_str());
    // A renderer can end well and write nothing: POV-Ray run bare reads
    // the "-h" of the size as a request for help, prints it and exits 0.
    if (status == 0 && FreshPictureOf(done)) continue;
    std::string line = FirstRenderErrorLine(output);
    // A status of 0 here means that the renderer reported success but left no fresh picture beside
    // the scene.
    if (status == 0) {
      if (output.find("display usage information") != std::string::npos)
        ShowAlert("POV-Ray made no picture of " + done.scene +
                  ": it showed its help, as it reads the \"-h\" of the height as a request for help. Set "
                  "TALMA_POV to the talma-pov script of the program's data folder, which passes the size on as "
                  "+W and +H.");
      else
        ShowAlert("POV-Ray made no picture of " + done.scene + (line.empty() ? "." : ": " + line));
      continue;
    }
    if (line.empty()) line = "it stopped with status " + std::to_string(status);
    // The talma-pov wrapper already says which scene failed.
    if (line.rfind("POV-Ray could not render", 0) == 0) ShowAlert(line);
    else ShowAlert("POV-Ray could not render " + done.scene + ": " + line);
  }
}

// A render that has ended still counts until CheckPovRayRenders has handled it.
int PendingPovRayRenders() { return static_cast<int>(gRenders.size()); }
