// The two layouts: positions for the commands a parse appended, lines
// broken at the message's width by the rule table's classes.  A rule that
// marks a glyph as a line start restarts the pass; marks persist, and the
// passes are capped so that no text can keep them going.
#include <algorithm>
#include <cfloat>
#include <cmath>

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

// The passes of one layout.  Each starts again from the pen and text size
// the layout began with.  A rule's marks end the restarts for most texts,
// not for all (a glyph barred from both line ends can move the marks back
// and forth), so the passes stop at the parse's command count + 2: the
// capped pass ends as it stands, said once.
class LayoutPasses {
 public:
  LayoutPasses(CMessage& m, std::uint32_t first)
      : x0(m.penX), m(m), y0(m.penY), size0(m.textSize),
        cap(static_cast<std::uint32_t>(m.commands.size()) - first + 2) {}
  void Begin() {
    m.layoutPasses = ++passes;
    m.penX = x0;
    m.penY = y0;
    m.textSize = size0;
  }
  // True when a rule that marked a glyph may restart the layout.
  bool MayRestart() {
    if (passes < cap) return true;
    if (!reported) SysDebugPrintf("message layout: restart limit reached, the lines stay as they are\n");
    reported = true;
    return false;
  }

  const float x0;

 private:
  CMessage& m;
  const float y0;
  const irr::core::dimension2df size0;
  const std::uint32_t cap;
  std::uint32_t passes = 0;
  bool reported = false;
};

}  // namespace

void CMessage::LayoutEnglish(std::uint32_t first) {
  const CKinsokuRule& rule = CKinsokuRule::Global();
  LayoutPasses passes(*this, first);
  const float x0 = passes.x0;
  const double W = size.Width;
  const std::uint32_t n = static_cast<std::uint32_t>(commands.size());
  std::uint32_t limit = 0;
  bool reportedTab = false;
  auto word = [&](std::uint32_t k) { return CKinsokuRule::In(rule.enWord, commands[k].ch); };
restart:
  passes.Begin();
  std::uint16_t quote = 0;
  for (std::uint32_t i = first; i < n; ++i) {
    SMessageCommand& c = commands[i];
    if (c.type != EMCT_GLYPH) {
      PlaceNonGlyph(c);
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
    c.advance = adv;
    const bool broke = (static_cast<double>(penX) + fw >= W - 20.0 || c.lineStart == 1) &&
                       !CKinsokuRule::In(rule.enWhitespace, c.ch);
    PlaceGlyph(c, broke, tab ? tabWidth : 0.0f, fw, adv);
    if (broke) {
      if (i == 0) {
        commands[0].lineStart = 0;
      } else if (i > limit) {
        bool restarted = false;
        // A word reaching past the edge moves whole to the next line.
        if (!rule.enWord.empty() && word(i - 1)) {
          if (i - 1 == 0) {
            limit = i;
          } else {
            std::uint32_t k = i - 1;
            for (;;) {
              if (!word(k)) {
                commands[k].lineStart = 0;
                commands[k + 1].lineStart = 1;
                limit = k + 1;
                restarted = true;
                break;
              }
              if (commands[k].lineStart == 1 || k == 0) {
                limit = i;  // longer than a line: it stays broken
                break;
              }
              --k;
            }
          }
        }
        // A closing quotation mark at a line start pulls its word along.
        if (!restarted && quote != 0 && CKinsokuRule::In(rule.enQuote, c.ch)) {
          c.lineStart = 0;
          if (i - 1 != 0) {
            std::uint32_t k = i - 1;
            auto moves = [&](std::uint32_t j) {
              return CKinsokuRule::In(rule.enBurasage, commands[j].ch) || word(j);
            };
            while (k > 0 && moves(k)) --k;
            if (!moves(k)) commands[k + 1].lineStart = 1;
          }
          limit = i;
          restarted = true;
        }
        if (restarted && passes.MayRestart()) goto restart;
      }
    }
    if (CKinsokuRule::In(rule.enQuote, c.ch)) {
      if (quote == 0)
        quote = c.ch;
      else if (quote == c.ch)
        quote = 0;
    }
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
  LayoutPasses passes(*this, first);
  const double W = size.Width;
  const std::uint32_t n = static_cast<std::uint32_t>(commands.size());
  // Marks `k` as a line start and clears every later mark; true when it
  // was not marked yet (the pass then restarts).
  auto markFrom = [&](std::uint32_t k) {
    if (commands[k].lineStart != 0) return false;
    commands[k].lineStart = 1;
    for (std::uint32_t j = k + 1; j < n; ++j) commands[j].lineStart = 0;
    return true;
  };
restart:
  passes.Begin();
  bool prevEndForbidden = true, prevAlpha = false;
  std::uint16_t prevCh = 0;
  for (std::uint32_t i = first; i < n; ++i) {
    SMessageCommand& c = commands[i];
    if (c.type != EMCT_GLYPH) {
      PlaceNonGlyph(c);
      continue;
    }
    if (CKinsokuRule::In(rule.jaSyncSlip, c.ch)) c.syncSlip = 1;
    if (CKinsokuRule::In(rule.jaNoVoice, c.ch)) c.noVoice = 1;
    const bool g1 = CKinsokuRule::In(rule.jaGyoutou, c.ch);
    const bool g2 = CKinsokuRule::In(rule.jaGyoumatu, c.ch);
    const bool a = CKinsokuRule::In(rule.jaAlpha, c.ch);
    const irr::core::dimension2du wh = Measure(c);
    // Bars join: a run of U+2015 overlaps and keeps a gap at both ends.
    if (c.ch == 0x2015 && prevCh == 0x2015) penX = static_cast<float>(penX - wh.Width * 0.08);
    if ((c.ch == 0x2015) != (prevCh == 0x2015)) penX += 2.0f * scale;
    prevCh = c.ch;
    const float fw = static_cast<float>(wh.Width) * scale, fh = static_cast<float>(wh.Height) * scale;
    lineHeight = fh + 2.0f;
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
    if (prevEndForbidden && broke && i > 0) {
      std::uint32_t k = i - 1;
      bool found = false;
      for (;;) {
        const SMessageCommand& b = commands[k];
        if (b.type == EMCT_GLYPH && !CKinsokuRule::In(rule.jaGyoumatu, b.ch)) {
          found = true;
          break;
        }
        if (k == 0) break;
        --k;
      }
      if (found && markFrom(k + 1) && passes.MayRestart()) goto restart;
    }
    if (prevAlpha && a && broke) {
      move = true;
      back = -1;
    }
    const bool keyWaitNext = i + 1 < n && commands[i + 1].type == EMCT_KEY_WAIT && static_cast<double>(penX) + 12.0 >= W;
    if (keyWaitNext || move) {
      std::uint32_t k = static_cast<std::uint32_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(i) + back));
      while (k > 0) {
        const SMessageCommand& b = commands[k];
        if (b.type != EMCT_GLYPH || CKinsokuRule::In(rule.jaAlpha, b.ch) || CKinsokuRule::In(rule.jaGyoutou, b.ch))
          --k;
        else
          break;
      }
      if (markFrom(k) && passes.MayRestart()) goto restart;
    }
    prevEndForbidden = g2;
    prevAlpha = a;
  }
  FinishLayout();
}
