/*
 * String arithmetic on output labels: Plus, Times and Divide return new strings and leave their
 * arguments alone. One is the empty string, while Zero has size 1, so it needs explicit tests or
 * its -1 would be handled as an ordinary label.
 */
#include "recognizer/decoding/wfst_olabels.h"

#include "recognizer/decoding/wfst_error.h"

namespace wfst {

const Olabels& Olabels::One() {
  static const Olabels one;
  return one;
}

const Olabels& Olabels::Zero() {
  static const Olabels zero(kStringInfinity);
  return zero;
}

void Olabels::push_back(int label) {
  if (first_ == 0) {
    first_ = label;
  } else {
    rest_.push_back(label);
  }
}

std::uint64_t Olabels::Hash() const {
  std::uint64_t h = 0;
  for (OlabelsIterator it(*this); !it.done(); it.next()) {
    const auto v = static_cast<std::uint64_t>(static_cast<std::int64_t>(it.value()));
    // Labels 3 then 5 give 3, then 3 ^ (6 ^ 5) = 0, the hash of the empty string, so equal hashes
    // don't prove equal strings.
    h = h ^ ((h << 1) ^ v);
  }
  return h;
}

bool operator==(const Olabels& a, const Olabels& b) { return a.first_ == b.first_ && a.rest_ == b.rest_; }

Olabels Plus(const Olabels& a, const Olabels& b) {
  if (a == Olabels::Zero()) return b;
  if (b == Olabels::Zero()) return a;
  if (a != b) fail("determinize: Unequal olabels in plus\n");
  return a;
}

Olabels Times(const Olabels& a, const Olabels& b) {
  if (a == Olabels::Zero() || b == Olabels::Zero()) return Olabels::Zero();
  Olabels r = a;
  for (OlabelsIterator it(b); !it.done(); it.next()) r.push_back(it.value());
  return r;
}

Olabels Divide(const Olabels& a, const Olabels& b) {
  if (b == Olabels::Zero()) fail("determinize: divide by zero in olabels\n");
  if (a == Olabels::Zero()) return Olabels::Zero();
  Olabels r;
  // Skips by count without comparing labels: (4, 7, 9) by (4, 7) leaves (9), and a longer b leaves
  // the empty string.
  int skip = b.size();
  for (OlabelsIterator it(a); !it.done(); it.next()) {
    if (skip > 0) {
      --skip;
      continue;
    }
    r.push_back(it.value());
  }
  return r;
}

Olabels OlabelsCommonDivisor(const Olabels& a, const Olabels& b) {
  if (a.size() == 0 || b.size() == 0) return Olabels::One();
  // Two zeros also end here and give zero, since its first label is -1.
  if (a == Olabels::Zero()) return Olabels(b.first());
  if (b == Olabels::Zero()) return Olabels(a.first());
  if (a.first() == b.first()) return Olabels(a.first());
  return Olabels::One();
}

}  // namespace wfst
