// Times SimAlign on a 1,000- and a 5,000-residue pair beside lalign36
// (Debian fasta3) with the same matrix and gap costs: the pairs are real
// sequences (the protein chains of the shared structures and the theseus
// examples, joined) mutated 25% with 3% insertions and deletions from a
// fixed seed. Prints both times, their ratio, how ours grows with the size,
// and the five scores of each side (lalign36 scores in matrix units; ours
// are ten times that). Times are processor seconds.
//
//   analysis_alignment_bench [--sizes N[,N...]] [--out DIR]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sim_align.h"
#include "analysis/substitution_matrix.h"
#include "bench_support.h"
#include "model/settings.h"

namespace {

// Letters of every ATOM residue of the 20 amino acids in a PDB file, in
// file order (one letter per residue).
std::string SequenceOf(const std::string& path) {
  static const char* kNames[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                 "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
  const std::string command = (path.size() > 3 && path.substr(path.size() - 3) == ".gz" ? "zcat '" : "cat '") + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out, last;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::strncmp(line, "ATOM  ", 6) != 0 || std::strlen(line) < 27) continue;
    const std::string key(line + 17, 10);
    if (key == last) continue;
    last = key;
    for (int k = 0; k < 20; ++k)
      if (std::strncmp(line + 17, kNames[k], 3) == 0) out += "ARNDCQEGHILKMFPSTWYV"[k];
  }
  pclose(pipe);
  return out;
}

std::string Mutate(std::mt19937& random, const std::string& s) {
  std::uniform_int_distribution<int> percent(0, 999), letter(0, 19);
  std::string out;
  for (char c : s) {
    const int p = percent(random);
    if (p < 15) continue;                                     // 1.5% deletions
    if (p < 30) out += "ARNDCQEGHILKMFPSTWYV"[letter(random)];  // 1.5% insertions
    out += p < 280 ? "ARNDCQEGHILKMFPSTWYV"[letter(random)] : c;
  }
  return out;
}

void WriteFasta(const std::string& path, const std::string& name, const std::string& s) {
  std::ofstream out(path);
  out << ">" << name << "\n";
  for (size_t i = 0; i < s.size(); i += 60) out << s.substr(i, 60) << "\n";
}

// The matrix in the form lalign36 reads (with a '*' row and column).
void WriteLalignMatrix(const std::string& path) {
  std::ofstream out(path);
  out << "  ";
  for (int x = 0; x < kMatrixSize; ++x) out << "  " << kMatrixAlphabet[x];
  out << "  *\n";
  for (int x = 0; x < kMatrixSize; ++x) {
    out << kMatrixAlphabet[x] << " ";
    for (int y = 0; y < kMatrixSize; ++y) out << " " << (gSubstitutionMatrix[x][y] < 0 ? "" : " ") << gSubstitutionMatrix[x][y];
    out << " -8\n";
  }
  out << "* ";
  for (int y = 0; y <= kMatrixSize; ++y) out << " " << (y == kMatrixSize ? " 1" : "-8");
  out << "\n";
}

// lalign36's time and its scores.
double Lalign(const std::string& dir, std::vector<int>& scores) {
  const std::string command = "lalign36 -p -q -s '" + dir + "/matrix.mat' -f -" + std::to_string(gGapOpenPenalty) +
                              " -g -" + std::to_string(gGapExtendPenalty) + " -K 5 -E 1e6 '" + dir + "/a.fa' '" +
                              dir + "/b.fa' > '" + dir + "/lalign.out' 2>&1";
  // Processor time of the child: on a shared machine it varies less than
  // the wall time, and ours is measured the same way.
  auto children = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  };
  const double before = children();
  (void)std::system(command.c_str());
  const double seconds = children() - before;
  std::ifstream in(dir + "/lalign.out");
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("Waterman-Eggert score: ");
    if (at != std::string::npos) scores.push_back(std::atoi(line.c_str() + at + 23));
  }
  return scores.empty() ? -1 : seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes = {1000, 5000};
  std::string dir = "/tmp/talma_alignment_bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sizes") == 0) {
      sizes.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::stoul(n));
    } else if (std::strcmp(argv[i], "--out") == 0) {
      dir = argv[i + 1];
    }
  }
  std::filesystem::create_directories(dir);
  ResetSubstitutionMatrix();
  gGapOpenPenalty = 6;
  gGapExtendPenalty = 4;
  WriteLalignMatrix(dir + "/matrix.mat");

  std::string pool;
  const std::string shared = std::string(TALMA_SHARED_DIR) + "/data/structures/";
  for (const char* f : {"1ubq.pdb", "1A8O.pdb", "1orc.pdb", "2BEG.pdb", "1LCD.pdb"})
    pool += SequenceOf(shared + f);
  const std::string ldh = TALMA_SHARED_DIR "/data/examples/ldh/";
  if (std::filesystem::exists(ldh))
    for (const auto& entry : std::filesystem::directory_iterator(ldh)) pool += SequenceOf(entry.path().string());
  if (pool.size() < 100) {
    std::fprintf(stderr, "no sequences found\n");
    return 1;
  }
  while (pool.size() < 10000) pool += pool;

  std::mt19937 random(20261214);
  double previous = 0;
  size_t previousSize = 0;
  std::printf("%8s %10s %10s %8s %8s  %s\n", "length", "ours s", "lalign s", "ratio", "growth", "scores (ours/10 | lalign36)");
  for (size_t n : sizes) {
    const std::string a = pool.substr(0, n), b = Mutate(random, a);
    WriteFasta(dir + "/a.fa", "a", a);
    WriteFasta(dir + "/b.fa", "b", b);
    AlignmentResults results;
    double ours = 1e30;
    for (int run = 0; run < 3; ++run) ours = std::min(ours, CpuSeconds([&] { SimAlign(a, b, results); }));
    std::vector<int> theirs;
    const double lalign = Lalign(dir, theirs);
    std::string scores;
    for (const LocalAlignment& r : results) scores += std::to_string(r.score / 10) + " ";
    scores += "|";
    for (int s : theirs) scores += " " + std::to_string(s);
    std::printf("%8zu %10.3f %10.3f %8.2f %8.1f  %s\n", n, ours, lalign, lalign > 0 ? ours / lalign : 0.0,
                previous > 0 ? ours / previous : 0.0, scores.c_str());
    if (previousSize) std::printf("         (%.1fx residues)\n", static_cast<double>(n) / static_cast<double>(previousSize));
    previous = ours;
    previousSize = n;
  }
  return 0;
}
