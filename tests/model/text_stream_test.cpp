// Structure files read as a stream: the lines a stream gives equal those of
// the whole text (line ends across the window's chunks, plain and gzip,
// several members), damaged gzip files are told apart, and a 300 MB file
// loads with its progress box while memory stays near the structure built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/progress_clock.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/text_stream.h"
#include "support_loading.h"
#include "support/under_sanitizer.h"

namespace {

std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> WholeLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  std::string_view line;
  while (pos < text.size()) {
    std::string_view rest = text.substr(pos, TextStream::kMaxLine);
    size_t p = 0;
    NextTextLine(rest, p, line);
    if (p == rest.size() && pos + p < text.size() && rest.back() == '\r' && text[pos + p] == '\n') ++p;
    pos += p;
    lines.emplace_back(line);
  }
  return lines;
}

std::vector<std::string> StreamLines(TextStream& s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  std::string_view line;
  while (s.Line(pos, line)) {
    s.Keep(pos);
    lines.emplace_back(line);
  }
  return lines;
}

long StatusKb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (!std::strncmp(line, field, std::strlen(field))) kb = std::strtol(line + std::strlen(field), nullptr, 10);
  std::fclose(f);
  return kb;
}

TEST(TextStream, LinesEqualThoseOfTheWholeText) {
  const size_t chunk = size_t(1) << 20;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"CR LF split by the chunk", std::string(chunk - 1, 'a') + "\r\nb\r\nc"},
      {"LF CR and lone CRs", "one\n\rtwo\rthree\r\r\nfour"},
      {"a line longer than the longest", std::string(TextStream::kMaxLine * 2 + 5, 'x') + "\nend\n"},
      {"empty", ""},
      {"many short lines", [] {
         std::string t;
         for (int i = 0; i < 300000; ++i) t += "ATOM  " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
         return t;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> whole = WholeLines(c.text);
    for (const bool packed : {false, true}) {
      const std::string path = TempFile(packed ? "lines.gz" : "lines.txt");
      // Two gzip members, as concatenated files are.
      WriteFile(path, packed ? Gzip(c.text.substr(0, c.text.size() / 2)) + Gzip(c.text.substr(c.text.size() / 2))
                             : c.text);
      TextStream s;
      ASSERT_EQ(s.Open(path), FileReadStatus::kOk);
      EXPECT_EQ(StreamLines(s), whole) << (packed ? "gzip" : "plain");
      EXPECT_EQ(s.ReadState(), FileReadStatus::kOk);
      std::remove(path.c_str());
    }
    TextStream m;
    m.OpenText(c.text);
    EXPECT_EQ(StreamLines(m), whole) << "in memory";
  }
}

TEST(TextStream, DamagedGzipIsToldApart) {
  const std::string packed = Gzip(std::string(100000, 'A') + "\n");
  const struct {
    const char* what;
    std::string bytes;
    FileReadStatus state;
  } cases[] = {
      {"whole", packed, FileReadStatus::kOk},
      {"padded with zeros", packed + std::string(100, '\0'), FileReadStatus::kOk},
      {"cut short", packed.substr(0, packed.size() - 10), FileReadStatus::kBadGzip},
      {"garbage after the member", packed + "garbage", FileReadStatus::kBadGzip},
      {"a damaged checksum", [&] {
         std::string b = packed;
         b[b.size() - 6] ^= 0x55;
         return b;
       }(),
       FileReadStatus::kBadGzip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempFile("damaged.gz");
    WriteFile(path, c.bytes);
    TextStream s;
    ASSERT_EQ(s.Open(path), FileReadStatus::kOk);
    StreamLines(s);
    EXPECT_EQ(s.ReadState(), c.state);
    std::remove(path.c_str());
  }
  TextStream s;
  EXPECT_EQ(s.Open(std::filesystem::temp_directory_path().string()), FileReadStatus::kCannotOpen);
  EXPECT_EQ(s.Open(TempFile("missing")), FileReadStatus::kCannotOpen);
}

// A cut gzip file loads nothing and says why.
TEST(TextStream, ACutGzipFileIsRefused) {
  std::string text;
  for (int i = 1; i <= 2000; ++i) {
    char line[100];
    std::snprintf(line, sizeof line, "HETATM%5d  O   HOH A%4d    %8.3f   1.000   1.000  1.00 10.00           O\n", i,
                  i % 10000, i * 0.5);
    text += line;
  }
  const std::string packed = Gzip(text);
  ResetLoaderTestState();
  const uint8_t keep = gLoadIgnoreSolvent;
  gLoadIgnoreSolvent = 0;
  EXPECT_EQ(LoadTestText(packed.substr(0, packed.size() - 20), "cut.pdb.gz"), 0);
  gLoadIgnoreSolvent = keep;
  ASSERT_EQ(AlertTexts().size(), 1u);
  EXPECT_NE(AlertTexts()[0].find("the compressed file is damaged or incomplete"), std::string::npos) << AlertTexts()[0];
}

// A file of 300 MB (1ubq's atoms repeated as many chains) is read as a
// stream: the progress box is shown, the peak memory of the load stays
// under twice what the structure holds, and Cancel gives everything back.
// The sanitizer's quarantine keeps freed blocks, so under it the peak
// memory of a load says nothing, and a tenth of the file tries the rest.
TEST(TextStream, ABigFileLoadsInLittleMoreThanItsStructure) {
  const size_t fileBytes = size_t(kAddressSanitizer ? 30 : 300) << 20;
  ResetLoaderTestState();
  const std::string source = SharedStructure("1ubq.pdb");
  std::ifstream in(source);
  std::vector<std::string> atoms;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0) atoms.push_back(line.substr(0, 80));
  ASSERT_EQ(atoms.size(), 602u);
  const std::string path = TempFile("big.pdb");
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    size_t bytes = 0;
    for (long copy = 0; bytes < fileBytes; ++copy) {
      // Chain letter and a residue shift per copy; each copy 100 A along x.
      const char chain = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[copy % 26];
      for (const std::string& a : atoms) {
        std::string line = a;
        line[21] = chain;
        const int number = std::atoi(a.substr(22, 4).c_str()) + static_cast<int>((copy / 26) % 100) * 100;
        char field[16];
        std::snprintf(field, sizeof field, "%4d", number % 10000);
        line.replace(22, 4, field);
        std::snprintf(field, sizeof field, "%8.3f", std::atof(a.substr(30, 8).c_str()) + (copy % 50) * 100.0);
        line.replace(30, 8, field);
        line += '\n';
        bytes += line.size();
        std::fputs(line.c_str(), f);
      }
      if (copy % 26 == 25) {
        std::fputs("TER\n", f);
        bytes += 4;
      }
    }
    std::fclose(f);
  }

  int reports = 0;
  bool cancel = true;
  AlertPresenter presenter;
  presenter.progress = [&](int, long, long) {
    ++reports;
    return cancel ? 1 : 0;
  };
  presenter.close_progress = [] {};
  SetAlertPresenter(presenter);
  const double keepFirst = gProgressFirstReport;
  gProgressFirstReport = 0;  // every report due: the box shows at once

  // Cancel in the progress box: nothing is loaded.
  EXPECT_EQ(LoadStructureFile(path, nullptr), 0);
  EXPECT_GT(reports, 0);
  EXPECT_EQ(gLastLayer, -1);

  cancel = false;
  reports = 0;
  ResetLoaderTestState();
  const long before = StatusKb("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts from here
  const int layers = LoadStructureFile(path, nullptr);
  const long peak = StatusKb("VmHWM:"), after = StatusKb("VmRSS:");
  gProgressFirstReport = keepFirst;
  SetAlertPresenter({});
  std::remove(path.c_str());
  ASSERT_EQ(layers, 1);
  EXPECT_GT(reports, 0) << "the progress box was shown";
  EXPECT_GT(gLayer[0].groupCount(), static_cast<int>(fileBytes / 1000));  // 76 groups in each copy of 49 kB
  const long structure = after - before;
  std::printf("structure %ld kB, peak of the load %ld kB over %ld kB before\n", structure, peak - before, before);
  RecordProperty("structure_kB", static_cast<int>(structure));
  RecordProperty("peak_kB", static_cast<int>(peak - before));
  ASSERT_GT(structure, 0);
  if (!kAddressSanitizer) {
    EXPECT_LT(peak - before, 2 * structure) << "the load's peak against the structure it built";
  }
  for (int i = 0; i <= gLastLayer; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
}

}  // namespace
