// SIM local alignment (see sim_align.h).
//
// Each round scores the whole matrix in linear space (one row of scores,
// deletion scores and start points at a time), keeping for every cell the
// start of its best path; the highest cell and its start bound the next
// alignment, which is then recovered inside that rectangle by the
// Myers-Miller divide-and-conquer global alignment (linear space again).
// Its pairs are barred from every later round: a barred pair scores as a
// fresh start, so later alignments share no aligned pair with it.
#include "analysis/sim_align.h"

#include <algorithm>
#include <new>

#include "analysis/substitution_matrix.h"
#include "model/settings.h"

namespace {

// Start points packed as (row << 32) | column, so that "later start" is
// one comparison.
inline int64_t Start(int i, int j) { return (static_cast<int64_t>(i) << 32) | static_cast<uint32_t>(j); }

// Keeps the better of two scores with their start points; on equal scores
// the later start wins, so every cell of one path reports one start.
inline void Prefer(int32_t& s1, int64_t& k1, int32_t s2, int64_t k2) {
  if (s1 < s2 || (s1 == s2 && k1 < k2)) {
    s1 = s2;
    k1 = k2;
  }
}

// The highest cell of a round: its score, the cell before its first pair
// and its last pair.
struct Best {
  int32_t score = 0;
  int si = 0, sj = 0, ei = 0, ej = 0;
};

// Edit operations: a pair, or a run of residues of one sequence only.
struct EditOp {
  int kind;  // 0 pair, 1 first sequence only, 2 second sequence only
  int count;
};

class Sim {
 public:
  Sim(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const int32_t (&score)[23][23], int32_t q,
      int32_t r)
      : a_(a), b_(b), score_(score), q_(q), r_(r), qr_(q + r), used_(a.size() + 2) {
    const size_t n = b.size() + 1;
    for (auto* v : {&cc_, &dd_, &rr_, &ss_}) v->assign(n, 0);
    cs_.assign(n, 0);
    ds_.assign(n, 0);
  }

  Best Pass();
  void Align(const Best& best, LocalAlignment& out);

 private:
  int32_t Gap(int k) const { return k <= 0 ? 0 : q_ + r_ * k; }
  bool Barred(int i, int j) const {
    const auto& row = used_[static_cast<size_t>(i)];
    return !row.empty() && std::binary_search(row.begin(), row.end(), j);
  }
  void Op(int kind, int count) {
    if (count <= 0) return;
    if (kind != 0 && !script_.empty() && script_.back().kind == kind) script_.back().count += count;
    else script_.push_back({kind, count});
  }
  int32_t Diff(int ai, int bj, int m, int n, int32_t tb, int32_t te);

  const std::vector<uint8_t>& a_;
  const std::vector<uint8_t>& b_;
  const int32_t (&score_)[23][23];
  const int32_t q_, r_, qr_;
  // Columns of the pairs already aligned, per row (position) of a, sorted.
  std::vector<std::vector<int>> used_;
  std::vector<int32_t> cc_, dd_, rr_, ss_;
  std::vector<int64_t> cs_, ds_;  // start points of cc_ and dd_
  std::vector<EditOp> script_;
};

Best Sim::Pass() {
  const int m = static_cast<int>(a_.size()), n = static_cast<int>(b_.size());
  for (int j = 0; j <= n; ++j) {
    cc_[j] = 0;
    cs_[j] = Start(0, j);
    dd_[j] = -q_;
    ds_[j] = Start(0, j);
  }
  Best best;
  int64_t bestStart = 0;
  for (int i = 1; i <= m; ++i) {
    const int32_t* row = score_[a_[static_cast<size_t>(i - 1)]];
    const std::vector<int>& barred = used_[static_cast<size_t>(i)];
    const int nextBarred = barred.empty() ? n + 1 : barred.front();
    size_t u = 0;
    int32_t c = 0, f = -q_, p = 0;
    int64_t ck = Start(i, 0), fk = Start(i, 0), pk = Start(i - 1, 0);
    int barredAt = nextBarred;
    for (int j = 1; j <= n; ++j) {
      f -= r_;
      c -= qr_;
      Prefer(f, fk, c, ck);
      c = cc_[j] - qr_;
      ck = cs_[j];
      int32_t d = dd_[j] - r_;
      int64_t dk = ds_[j];
      Prefer(d, dk, c, ck);
      if (j == barredAt) {
        c = 0;
        barredAt = ++u < barred.size() ? barred[u] : n + 1;
      } else {
        c = p + row[b_[static_cast<size_t>(j - 1)]];
      }
      if (c <= 0) {
        c = 0;
        ck = Start(i, j);
      } else {
        ck = pk;
      }
      Prefer(c, ck, d, dk);
      Prefer(c, ck, f, fk);
      p = cc_[j];
      pk = cs_[j];
      cc_[j] = c;
      cs_[j] = ck;
      dd_[j] = d;
      ds_[j] = dk;
      if (c > best.score) {
        best.score = c;
        bestStart = ck;
        best.ei = i;
        best.ej = j;
      }
    }
  }
  best.si = static_cast<int>(bestStart >> 32);
  best.sj = static_cast<int>(bestStart & 0xFFFFFFFF);
  return best;
}

// Best global alignment of a[ai+1..ai+m] with b[bj+1..bj+n] (1-based
// positions), barred pairs excluded; tb and te are the costs of opening a
// gap of the first sequence at its start and at its end (0 when the gap
// continues one outside). Appends the edit operations; returns the score.
int32_t Sim::Diff(int ai, int bj, int m, int n, int32_t tb, int32_t te) {
  if (n <= 0) {
    Op(1, m);
    return -Gap(m);
  }
  if (m <= 1) {
    if (m <= 0) {
      Op(2, n);
      return -Gap(n);
    }
    tb = std::min(tb, te);
    int32_t midc = -(tb + r_ + Gap(n));
    int midj = 0;
    const int32_t* va = score_[a_[static_cast<size_t>(ai)]];
    for (int j = 1; j <= n; ++j) {
      if (Barred(ai + 1, bj + j)) continue;
      const int32_t c = va[b_[static_cast<size_t>(bj + j - 1)]] - (Gap(j - 1) + Gap(n - j));
      if (c > midc) {
        midc = c;
        midj = j;
      }
    }
    if (midj == 0) {
      Op(2, n);
      Op(1, 1);
    } else {
      Op(2, midj - 1);
      Op(0, 1);
      Op(2, n - midj);
    }
    return midc;
  }
  const int midi = m / 2;
  // Forward scores of the top half.
  int32_t t = -q_;
  cc_[0] = 0;
  for (int j = 1; j <= n; ++j) {
    cc_[j] = t = t - r_;
    dd_[j] = t - q_;
  }
  t = -tb;
  for (int i = 1; i <= midi; ++i) {
    int32_t s = cc_[0], c, e, d;
    cc_[0] = c = t = t - r_;
    e = t - q_;
    const int32_t* va = score_[a_[static_cast<size_t>(ai + i - 1)]];
    const std::vector<int>& barred = used_[static_cast<size_t>(ai + i)];
    size_t u = 0;
    for (int j = 1; j <= n; ++j) {
      if ((c = c - qr_) > (e = e - r_)) e = c;
      if ((c = cc_[j] - qr_) > (d = dd_[j] - r_)) d = c;
      while (u < barred.size() && barred[u] < bj + j) ++u;
      if (!(u < barred.size() && barred[u] == bj + j)) c = s + va[b_[static_cast<size_t>(bj + j - 1)]];
      if (c < d) c = d;
      if (c < e) c = e;
      s = cc_[j];
      cc_[j] = c;
      dd_[j] = d;
    }
  }
  dd_[0] = cc_[0];
  // Reverse scores of the bottom half.
  rr_[n] = 0;
  t = -q_;
  for (int j = n - 1; j >= 0; --j) {
    rr_[j] = t = t - r_;
    ss_[j] = t - q_;
  }
  t = -te;
  for (int i = m - 1; i >= midi; --i) {
    int32_t s = rr_[n], c, e, d;
    rr_[n] = c = t = t - r_;
    e = t - q_;
    const int32_t* va = score_[a_[static_cast<size_t>(ai + i)]];
    const std::vector<int>& barred = used_[static_cast<size_t>(ai + i + 1)];
    size_t u = barred.size();
    for (int j = n - 1; j >= 0; --j) {
      if ((c = c - qr_) > (e = e - r_)) e = c;
      if ((c = rr_[j] - qr_) > (d = ss_[j] - r_)) d = c;
      while (u > 0 && barred[u - 1] > bj + j + 1) --u;
      if (!(u > 0 && barred[u - 1] == bj + j + 1)) c = s + va[b_[static_cast<size_t>(bj + j)]];
      if (c < d) c = d;
      if (c < e) c = e;
      s = rr_[j];
      rr_[j] = c;
      ss_[j] = d;
    }
  }
  ss_[n] = rr_[n];
  // Where the best path crosses the middle row: through a cell, or inside
  // a gap of the first sequence that spans it.
  int32_t midc = cc_[0] + rr_[0];
  int midj = 0;
  bool spansGap = false;
  for (int j = 0; j <= n; ++j) {
    const int32_t c = cc_[j] + rr_[j];
    if (c >= midc && (c > midc || (cc_[j] != dd_[j] && rr_[j] == ss_[j]))) {
      midc = c;
      midj = j;
    }
  }
  for (int j = n; j >= 0; --j) {
    const int32_t c = dd_[j] + ss_[j] + q_;
    if (c > midc) {
      midc = c;
      midj = j;
      spansGap = true;
    }
  }
  if (!spansGap) {
    Diff(ai, bj, midi, midj, tb, q_);
    Diff(ai + midi, bj + midj, m - midi, n - midj, q_, te);
  } else {
    Diff(ai, bj, midi - 1, midj, tb, 0);
    Op(1, 2);
    Diff(ai + midi + 1, bj + midj, m - midi - 1, n - midj, 0, te);
  }
  return midc;
}

void Sim::Align(const Best& best, LocalAlignment& out) {
  const int stari = best.si + 1, starj = best.sj + 1;
  script_.clear();
  Diff(best.si, best.sj, best.ei - stari + 1, best.ej - starj + 1, q_, q_);
  out.score = best.score;
  out.blocks.clear();
  int i = stari, j = starj;
  bool open = false;
  int same = 0, pairs = 0;
  auto close = [&] {
    if (!open) return;
    AlignmentBlock& block = out.blocks.back();
    block.end1 = static_cast<uint16_t>(i - 1);
    block.end2 = static_cast<uint16_t>(j - 1);
    block.identity = pairs ? 100.0f * static_cast<float>(same) / static_cast<float>(pairs) : 0.0f;
    open = false;
  };
  for (const EditOp& op : script_) {
    if (op.kind != 0) {
      close();
      (op.kind == 1 ? i : j) += op.count;
      continue;
    }
    for (int k = 0; k < op.count; ++k, ++i, ++j) {
      if (!open) {
        out.blocks.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(j), 0, 0, 0});
        open = true;
        same = pairs = 0;
      }
      ++pairs;
      same += a_[static_cast<size_t>(i - 1)] == b_[static_cast<size_t>(j - 1)] ? 1 : 0;
      auto& row = used_[static_cast<size_t>(i)];
      row.insert(std::upper_bound(row.begin(), row.end(), j), j);
    }
  }
  close();
}

}  // namespace

void FillSimScores(int32_t (&score)[23][23]) {
  for (int x = 0; x < kMatrixSize; ++x)
    for (int y = 0; y < kMatrixSize; ++y) score[x][y] = 10 * gSubstitutionMatrix[x][y];
}

int SimCore(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int k, const int32_t (&score)[23][23],
            int32_t q, int32_t r, LocalAlignment* results) {
  try {
    Sim sim(a, b, score, q, r);
    for (int n = 0; n < k; ++n) {
      const Best best = sim.Pass();
      if (best.score <= 0) return kSimRanOut;
      sim.Align(best, results[n]);
    }
  } catch (const std::bad_alloc&) {
    return kSimNoMemory;
  }
  return kSimDone;
}

int SimAlign(std::string_view first, std::string_view second, AlignmentResults& results) {
  for (LocalAlignment& result : results) result = {};
  if (first.size() > 65534 || second.size() > 65534) return kSimNoMemory;
  int32_t score[23][23];
  FillSimScores(score);
  std::vector<uint8_t> a(first.size()), b(second.size());
  for (size_t i = 0; i < first.size(); ++i) a[i] = static_cast<uint8_t>(MatrixIndex(first[i]));
  for (size_t j = 0; j < second.size(); ++j) b[j] = static_cast<uint8_t>(MatrixIndex(second[j]));
  return SimCore(a, b, kSimAlignments, score, 10 * gGapOpenPenalty, 10 * gGapExtendPenalty, results.data());
}

int32_t ScoreBlocks(const std::vector<AlignmentBlock>& blocks, std::string_view first, std::string_view second,
                    const int32_t (&score)[23][23], int32_t q, int32_t r) {
  int32_t total = 0;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const AlignmentBlock& block = blocks[k];
    for (int i = block.start1, j = block.start2; i <= block.end1; ++i, ++j)
      total += score[MatrixIndex(first[static_cast<size_t>(i - 1)])][MatrixIndex(second[static_cast<size_t>(j - 1)])];
    if (k == 0) continue;
    const int gap1 = block.start1 - blocks[k - 1].end1 - 1, gap2 = block.start2 - blocks[k - 1].end2 - 1;
    if (gap1 > 0) total -= q + r * gap1;
    if (gap2 > 0) total -= q + r * gap2;
  }
  return total;
}
