/*
 * Compiles a file mask into a list of states and tests names against it, ignoring case except in
 * surrogate pairs. The constructor parses the mask once and throws EMaskException with a one-based
 * position when it is malformed. Matches then walks the states over the name, asking Accepts about
 * one state at one position and backtracking to the latest "*" on failure.
 */
#include "foundation/Utils.Masks.h"

namespace {

QString TextInvalidMask(const QString& mask, qsizetype position) {
  return QStringLiteral("'%1' ist eine ungültige Maske für (%2)").arg(mask).arg(position);
}

char16_t UpCase(char16_t c) {
  // QChar::toUpper uses the simple one-to-one mapping, so the result is always one unit.
  return QChar(c).toUpper().unicode();
}

}  // namespace

TMask::TMask(const QString& MaskValue) {
  const qsizetype n = MaskValue.size();
  // A "*" gets no state of its own: it stays pending here until push marks the next state with
  // skip_to. A run such as "**" therefore counts once towards kMaxWildcards.
  bool skip = false;
  int wildcards = 0;
  auto fault = [&](qsizetype index) { throw EMaskException(TextInvalidMask(MaskValue, index + 1)); };
  auto push = [&](MaskState state) {
    state.skip_to = skip;
    skip = false;
    FMaskStates.push_back(state);
  };

  qsizetype i = 0;
  while (i < n) {
    const char16_t c = MaskValue.at(i).unicode();
    if (c == u'*') {
      if (!skip && ++wildcards > kMaxWildcards) fault(i);
      skip = true;
      ++i;
    } else if (c == u'?') {
      // "*?" is the same as "*": the "?" adds nothing.
      if (!skip) {
        MaskState any;
        any.kind = StateKind::kAny;
        push(any);
      }
      ++i;
    } else if (c == u'[') {
      MaskState state;
      state.kind = StateKind::kSet;
      ++i;
      if (i < n && MaskValue.at(i) == u'!') {
        state.negate = true;
        ++i;
      }
      bool closed = false;
      bool empty = true;
      while (i < n) {
        const char16_t first = MaskValue.at(i).unicode();
        if (first == u']') {
          closed = true;
          ++i;
          break;
        }
        if (first == u'-') fault(i);  // a range needs a character before the "-"
        // Skipped without clearing `empty`, so a set holding nothing but surrogates is rejected
        // like "[]".
        if (QChar::isSurrogate(first)) {
          ++i;
          continue;
        }
        const char16_t low = UpCase(first);
        ++i;
        if (i < n && MaskValue.at(i) == u'-') {
          ++i;
          if (i >= n) fault(i);
          const char16_t last = MaskValue.at(i).unicode();
          if (last == u']') fault(i);
          ++i;
          const char16_t high = UpCase(last);
          // Both ends are upper-cased first, so "[a-c]" sets 65 to 67. The bound of 256 keeps the
          // index inside the bit set.
          for (unsigned code = low; code <= high && code < 256; ++code) state.set.set(code);
          empty = false;
        } else {
          if (low < 256) state.set.set(low);
          empty = false;
        }
      }
      if (!closed) fault(i);
      // `i` is already past the "]", so "[]" reports position 2, the bracket itself.
      if (empty) fault(i - 1);
      push(state);
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(MaskValue.at(i + 1).unicode())) {
      MaskState state;
      state.kind = StateKind::kPair;
      state.pair[0] = c;
      state.pair[1] = MaskValue.at(i + 1).unicode();
      push(state);
      i += 2;
    } else {
      MaskState literal;
      literal.literal = UpCase(c);
      push(literal);
      ++i;
    }
  }
  // It also takes up a "*" at the end of the mask, which would otherwise have no state to mark.
  push(MaskState{});  // the closing literal 0
}

bool TMask::Accepts(const MaskState& state, const QString& name, qsizetype pos) {
  const qsizetype n = name.size();
  switch (state.kind) {
    case StateKind::kLiteral:
      // The closing state accepts only the end of the name, which makes the mask cover all of it.
      if (state.literal == 0) return pos == n;
      return pos < n && UpCase(name.at(pos).unicode()) == state.literal;
    case StateKind::kAny:
      return pos < n;
    case StateKind::kSet: {
      if (pos >= n) return false;
      const char16_t c = UpCase(name.at(pos).unicode());
      const bool in = c < 256 && state.set.test(c);
      return in != state.negate;
    }
    case StateKind::kPair:
      return pos + 1 < n && name.at(pos).unicode() == state.pair[0] && name.at(pos + 1).unicode() == state.pair[1];
  }
  return false;
}

bool TMask::Matches(const QString& Filename) const {
  // Only the resume point of the latest "*" is ever needed: a later "*" can absorb whatever an
  // earlier one would have taken in addition, so retrying an earlier one finds nothing new. This
  // keeps matching linear in the name for each state instead of exponential in the "*" count.
  struct Resume {
    qsizetype pos = -1;
    size_t state = 0;
  };
  Resume resume;
  qsizetype pos = 0;
  size_t s = 0;
  const qsizetype n = Filename.size();
  for (;;) {
    bool failed = false;
    while (s < FMaskStates.size()) {
      const MaskState& state = FMaskStates[s];
      if (state.skip_to) {
        while (pos < n && !Accepts(state, Filename, pos)) ++pos;
        // The same state is retried one position further on. With "*AB" on "AAB", "A" matches at 0
        // and "B" fails at 1; the retry from 1 finds "A" at 1 and "B" at 2.
        if (pos < n) resume = Resume{pos + 1, s};
      }
      if (!Accepts(state, Filename, pos)) {
        failed = true;
        break;
      }
      pos += Width(state);
      ++s;
    }
    if (!failed) return true;
    if (resume.pos < 0) return false;
    pos = resume.pos;
    s = resume.state;
    // Each resume point is used once. The marked state sets a new, later one if it matches again;
    // otherwise the next failure ends the search.
    resume.pos = -1;
  }
}
