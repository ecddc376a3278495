// The two layouts: positions for the commands a parse appended, lines
// broken at the message's width by the rule table's classes.  A rule that
// marks a glyph as a line start lays the parse out again; marks persist.
// A pass is not walked again from the parse's first command: everything
// before the first mark a rule changed comes out the same in the next pass,
// so the layout takes the pass up at that command with the state it had
// there.  The rules' walks back over a word or a run of characters are
// running values of the pass.  So the work stays linear in the text for
// every text the rules settle, and the passes and the commands they visit
// are capped for the texts they do not (the capped pass ends as it stands).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include "CKinsokuRule.h"
#include "CMessage.h"
#include "hooks/SysHooks.h"

irr::core::dimension2du CMessage::Measure(const SMessageCommand& c) {
  if (!c.font) {
    if (!reportedNullFont) SysDebugPrintf("message glyph without a font: measured 0 x 0, not drawn\n");
    reportedNullFont = true;
    return irr::core::dimension2du(0, 0);
  }
  return c.font->textSize(std::u16string(1, static_cast<char16_t>(c.ch)));
}

void CMessage::PlaceNonGlyph(SMessageCommand& c) {
  if (c.type == EMCT_NEWLINE) {
    penX = 0.0f;
    penY += lineHeight;
  } else if (c.type == EMCT_PAGE) {
    penX = penY = 0.0f;
  }
  c.x = penX;
  c.y = penY;
}

void CMessage::PlaceGlyph(SMessageCommand& c, bool lineBreak, float lineStartX, float fw, float adv) {
  if (lineBreak) {
    penX = lineStartX;
    penY += lineHeight;
  }
  c.x = penX;
  c.y = penY;
  penX += lineBreak ? fw : adv;  // a line's first glyph advances by its width alone
  textSize.Width = std::max(textSize.Width, penX + fw);
  textSize.Height = std::max(textSize.Height, penY + lineHeight);
}

void CMessage::FinishLayout() {
  current.type = EMCT_END;
  commands.push_back(current);
  commands.back().x = penX;
  commands.back().y = penY;
  plainText = 1;
  talking = 0;
}

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// What a pass carries from one command to the next, taken before each
// command so that a later pass can take up there.
struct SPassState {
  float penX = 0.0f, penY = 0.0f, lineHeight = 0.0f;
  irr::core::dimension2df textSize;
  bool glyphSeen = false;  // a glyph of this pass has set lineHeight
  // English: the open quotation mark; the run of word characters ending
  // before the command (from wordRun, with a line start in it or not) and
  // the run of word or hanging characters (from movesRun).
  std::uint16_t quote = 0;
  std::uint32_t wordRun = 0, movesRun = 0;
  bool wordRunMarked = false;
  // Japanese: the previous glyph's classes and character; the last glyph
  // outside C_JA_GYOUMATU (kNone: none), and the last glyph from command 1
  // on outside C_JA_ALPHA and C_JA_GYOUTOU (0: none).
  bool prevEndForbidden = true, prevAlpha = false;
  std::uint16_t prevCh = 0;
  std::uint32_t lastPlain = kNone, lastBreakable = 0;
};

// The passes of one layout.  The first starts from the pen and text size
// the layout began with; a restart takes up at the first command whose mark
// changed, with the state recorded there (or from the beginning, with the
// line height the restart found, when no glyph of the pass came before
// that command or the mark lies before the parse).  Restarts stop at the parse's command count + 2 passes, or
// once the passes have visited eight times the parse's commands (plus a
// little): the capped pass ends as it stands, said once.
class LayoutPasses {
 public:
  // `before` gives the running values of the text before the parse (its
  // marks may change).
  LayoutPasses(CMessage& m, std::uint32_t first, std::function<SPassState()> before)
      : m(m), first(first), before(std::move(before)), start(this->before()), states(m.commands.size() - first),
        cap(static_cast<std::uint32_t>(m.commands.size()) - first + 2),
        budget(8 * (std::uint64_t{m.commands.size()} - first) + 4096) {
    start.penX = m.penX;
    start.penY = m.penY;
    start.textSize = m.textSize;
    passLineHeight = m.lineHeight;
    for (std::uint32_t i = first; i < m.commands.size() && m.commands[i].type != EMCT_GLYPH; ++i)
      if (m.commands[i].type == EMCT_NEWLINE) newlineFirst = true;
    m.layoutPasses = passes = 1;
    m.layoutVisits = 0;
  }
  const SPassState& Start() const { return start; }
  // The state before command i (the pen is the message's).
  void Enter(std::uint32_t i, SPassState& s) {
    ++m.layoutVisits;
    s.penX = m.penX;
    s.penY = m.penY;
    s.lineHeight = m.lineHeight;
    s.textSize = m.textSize;
    states[i - first] = s;
  }
  // A rule changed the mark of command j (at or before the current one).
  void Changed(std::uint32_t j) { changedFrom = std::min(changedFrom, j); }
  void CountVisits(std::uint64_t n) { m.layoutVisits += n; }
  // A rule asks to lay out again.  True when the pass takes up at `i` with
  // `s` restored; false when it goes on where it is (capped, or no mark
  // changed: the new pass would come here the same way).
  bool Restart(std::uint32_t& i, SPassState& s) {
    if (passes >= cap || m.layoutVisits > budget) {
      if (!reported) SysDebugPrintf("message layout: restart limit reached, the lines stay as they are\n");
      reported = true;
      return false;
    }
    m.layoutPasses = ++passes;
    const bool heightMoved = newlineFirst && m.lineHeight != passLineHeight;
    if (changedFrom == kNone && !heightMoved) return false;
    // A mark before the parse (the rules walk back into earlier text) lays
    // the whole parse out again; so does a line height other than the last
    // pass began with when a newline comes before the parse's first glyph
    // (it moves the pen by that height).
    if (!heightMoved && changedFrom >= first && states[changedFrom - first].glyphSeen) {
      i = changedFrom;
      s = states[changedFrom - first];
    } else {
      i = first;
      const float lineHeight = m.lineHeight;
      if (changedFrom < first) {
        const SPassState runs = before();
        start.wordRun = runs.wordRun;
        start.wordRunMarked = runs.wordRunMarked;
        start.movesRun = runs.movesRun;
        start.lastPlain = runs.lastPlain;
        start.lastBreakable = runs.lastBreakable;
      }
      s = start;
      s.lineHeight = passLineHeight = lineHeight;
    }
    changedFrom = kNone;
    m.penX = s.penX;
    m.penY = s.penY;
    m.lineHeight = s.lineHeight;
    m.textSize = s.textSize;
    return true;
  }

 private:
  CMessage& m;
  const std::uint32_t first;
  const std::function<SPassState()> before;
  SPassState start;
  std::vector<SPassState> states;
  const std::uint32_t cap;
  const std::uint64_t budget;
  std::uint32_t passes = 0, changedFrom = kNone;
  float passLineHeight = 0.0f;  // the line height the last pass began with
  bool newlineFirst = false;    // a newline comes before the parse's first glyph
  bool reported = false;
};

}  // namespace

void CMessage::LayoutEnglish(std::uint32_t first) {
  const CKinsokuRule& rule = CKinsokuRule::Global();
  const float x0 = penX;
  const double W = size.Width;
  const std::uint32_t n = static_cast<std::uint32_t>(commands.size());
  std::uint32_t limit = 0;
  bool reportedTab = false;
  auto word = [&](std::uint32_t k) { return CKinsokuRule::In(rule.enWord, commands[k].ch); };
  auto moves = [&](std::uint32_t k) { return CKinsokuRule::In(rule.enBurasage, commands[k].ch) || word(k); };
  // The runs that end before the parse (a run with a line start in it needs
  // no start of its own).
  LayoutPasses passes(*this, first, [&] {
    SPassState r;
    r.wordRun = r.movesRun = first;
    for (std::uint32_t k = first; k > 0 && word(k - 1) && !r.wordRunMarked; --k) {
      r.wordRun = k - 1;
      r.wordRunMarked = commands[k - 1].lineStart == 1;
    }
    while (r.movesRun > 0 && moves(r.movesRun - 1)) --r.movesRun;
    return r;
  });
  SPassState s = passes.Start();
  // After command i: the runs take it in or end before the next one.
  auto leave = [&](std::uint32_t i) {
    if (!word(i)) {
      s.wordRun = i + 1;
      s.wordRunMarked = false;
    } else if (commands[i].lineStart == 1) {
      s.wordRunMarked = true;
    }
    if (!moves(i)) s.movesRun = i + 1;
  };
  auto setMark = [&](std::uint32_t k, std::uint8_t value) {
    if (commands[k].lineStart == value) return;
    commands[k].lineStart = value;
    passes.Changed(k);
  };
  for (std::uint32_t i = first; i < n;) {
    passes.Enter(i, s);
    SMessageCommand& c = commands[i];
    if (c.type != EMCT_GLYPH) {
      PlaceNonGlyph(c);
      leave(i++);
      continue;
    }
    if (CKinsokuRule::In(rule.enSyncSlip, c.ch)) c.syncSlip = 1;
    if (CKinsokuRule::In(rule.enNoVoice, c.ch)) c.noVoice = 1;
    const irr::core::dimension2du wh = Measure(c);
    const float fw = static_cast<float>(wh.Width) * scale, fh = static_cast<float>(wh.Height) * scale;
    bool tab = c.ch == 0x09;
    if (tab && !(tabWidth > 0.0f)) {
      if (!reportedTab) SysDebugPrintf("message tab without a positive TAB_WIDTH: advanced as a glyph\n");
      reportedTab = true;
      tab = false;
    }
    float adv;
    if (tab)
      adv = tabWidth * (std::floor((penX - x0 + 0.9f) / tabWidth) + 1.0f) - penX;
    else
      adv = static_cast<float>(c.font ? c.font->kerningWidth(c.ch, c.ch) : 0) * scale + fw;
    lineHeight = lineSpacing + fh;
    s.glyphSeen = true;
    c.advance = adv;
    const bool broke = (static_cast<double>(penX) + fw >= W - 20.0 || c.lineStart == 1) &&
                       !CKinsokuRule::In(rule.enWhitespace, c.ch);
    PlaceGlyph(c, broke, tab ? tabWidth : 0.0f, fw, adv);
    if (broke) {
      if (i == 0) {
        setMark(0, 0);
      } else if (i > limit) {
        bool restarted = false;
        // A word reaching past the edge moves whole to the next line; one
        // longer than a line (a line start in it, or from the first
        // command on) stays broken.
        if (!rule.enWord.empty() && word(i - 1)) {
          if (i - 1 == 0 || s.wordRunMarked || s.wordRun == 0) {
            limit = i;
          } else {
            setMark(s.wordRun - 1, 0);
            setMark(s.wordRun, 1);
            s.wordRunMarked = true;
            limit = s.wordRun;
            restarted = true;
          }
        }
        // A closing quotation mark at a line start pulls its word along,
        // with the hanging punctuation before it.
        if (!restarted && s.quote != 0 && CKinsokuRule::In(rule.enQuote, c.ch)) {
          const std::uint8_t before = c.lineStart;
          c.lineStart = 0;
          if (i - 1 != 0 && s.movesRun != 0) {
            const std::uint32_t k = s.movesRun;
            if (k < i) setMark(k, 1); else c.lineStart = 1;
            if (k >= s.wordRun && k < i) s.wordRunMarked = true;
          }
          if (c.lineStart != before) passes.Changed(i);
          limit = i;
          restarted = true;
        }
        if (restarted && passes.Restart(i, s)) continue;
      }
    }
    if (CKinsokuRule::In(rule.enQuote, c.ch)) {
      if (s.quote == 0)
        s.quote = c.ch;
      else if (s.quote == c.ch)
        s.quote = 0;
    }
    leave(i++);
  }
  // Glyphs of a line sit on its bottom: groups begin at marked commands.
  std::vector<float> groupMax(1, -FLT_MAX);
  std::vector<float> heights(n - first);
  for (std::uint32_t i = first; i < n; ++i) {
    const SMessageCommand& c = commands[i];
    if (c.lineStart) groupMax.push_back(-FLT_MAX);
    const float lh = lineSpacing + static_cast<float>(Measure(c).Height) * scale;
    heights[i - first] = lh;
    groupMax.back() = std::max(groupMax.back(), lh);
    lineHeight = lh;
  }
  std::size_t g = 0;
  for (std::uint32_t i = first; i < n; ++i) {
    if (commands[i].lineStart) ++g;
    commands[i].y += groupMax[g] - heights[i - first];
  }
  FinishLayout();
}

void CMessage::LayoutJapanese(std::uint32_t first) {
  const CKinsokuRule& rule = CKinsokuRule::Global();
  const double W = size.Width;
  const std::uint32_t n = static_cast<std::uint32_t>(commands.size());
  auto glyph = [&](std::uint32_t k) { return commands[k].type == EMCT_GLYPH; };
  auto plain = [&](std::uint32_t k) { return glyph(k) && !CKinsokuRule::In(rule.jaGyoumatu, commands[k].ch); };
  auto breakable = [&](std::uint32_t k) {
    return glyph(k) && !CKinsokuRule::In(rule.jaAlpha, commands[k].ch) &&
           !CKinsokuRule::In(rule.jaGyoutou, commands[k].ch);
  };
  // The glyphs the rules' walks back would find before the parse.
  LayoutPasses passes(*this, first, [&] {
    SPassState r;
    for (std::uint32_t k = first; k > 0; --k)
      if (plain(k - 1)) {
        r.lastPlain = k - 1;
        break;
      }
    for (std::uint32_t k = first; k > 1; --k)
      if (breakable(k - 1)) {
        r.lastBreakable = k - 1;
        break;
      }
    return r;
  });
  SPassState s = passes.Start();
  // Marks beyond the command a rule has cleared from (clearedFrom on) are
  // cleared when the pass comes to them.
  std::uint32_t clearedFrom = n;
  // Marks `k` as a line start and clears every later mark; true when it
  // was not marked yet (the pass then restarts).
  auto markFrom = [&](std::uint32_t k, std::uint32_t i) {
    if (commands[k].lineStart != 0) return false;
    commands[k].lineStart = 1;
    passes.Changed(k);
    for (std::uint32_t j = k + 1; j <= i; ++j) commands[j].lineStart = 0;
    passes.CountVisits(i - k);
    clearedFrom = i + 1;
    return true;
  };
  for (std::uint32_t i = first; i < n;) {
    if (i >= clearedFrom) {
      commands[i].lineStart = 0;
      clearedFrom = i + 1;
    }
    passes.Enter(i, s);
    SMessageCommand& c = commands[i];
    if (c.type != EMCT_GLYPH) {
      PlaceNonGlyph(c);
      ++i;
      continue;
    }
    if (CKinsokuRule::In(rule.jaSyncSlip, c.ch)) c.syncSlip = 1;
    if (CKinsokuRule::In(rule.jaNoVoice, c.ch)) c.noVoice = 1;
    const bool g1 = CKinsokuRule::In(rule.jaGyoutou, c.ch);
    const bool g2 = CKinsokuRule::In(rule.jaGyoumatu, c.ch);
    const bool a = CKinsokuRule::In(rule.jaAlpha, c.ch);
    const irr::core::dimension2du wh = Measure(c);
    // Bars join: a run of U+2015 overlaps and keeps a gap at both ends.
    if (c.ch == 0x2015 && s.prevCh == 0x2015) penX = static_cast<float>(penX - wh.Width * 0.08);
    if ((c.ch == 0x2015) != (s.prevCh == 0x2015)) penX += 2.0f * scale;
    s.prevCh = c.ch;
    const float fw = static_cast<float>(wh.Width) * scale, fh = static_cast<float>(wh.Height) * scale;
    lineHeight = fh + 2.0f;
    s.glyphSeen = true;
    const float adv = static_cast<float>(c.font ? c.font->kerningWidth(c.ch, c.ch) : 0) * scale + fw;
    c.advance = adv;
    const bool broke = static_cast<double>(penX) + fw >= W || c.lineStart == 1;
    PlaceGlyph(c, broke, 0.0f, fw, adv);
    int back = 0;
    bool move = false;
    if (g1 && broke) {
      move = true;
      back = -1;
    }
    // A line-end-forbidden glyph goes to the next line with what follows.
    if (s.prevEndForbidden && broke && i > 0 && s.lastPlain != kNone && markFrom(s.lastPlain + 1, i) &&
        passes.Restart(i, s))
      continue;
    if (s.prevAlpha && a && broke) {
      move = true;
      back = -1;
    }
    const bool keyWaitNext = i + 1 < n && commands[i + 1].type == EMCT_KEY_WAIT && static_cast<double>(penX) + 12.0 >= W;
    if (keyWaitNext || move) {
      // Back over alphanumeric runs and line-start-forbidden glyphs (the
      // first command is not examined).
      const std::uint32_t k = back == 0 && i > 0 && breakable(i) ? i : s.lastBreakable;
      if (markFrom(k, i) && passes.Restart(i, s)) continue;
    }
    s.prevEndForbidden = g2;
    s.prevAlpha = a;
    if (!g2) s.lastPlain = i;
    if (i > 0 && breakable(i)) s.lastBreakable = i;
    ++i;
  }
  FinishLayout();
}
