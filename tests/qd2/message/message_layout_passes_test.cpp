// The layout takes a restarted pass up where a rule changed a mark instead
// of walking the parse again from its first command.  Checked against the
// plain form of the rules, which lays every pass out from the first
// command and walks back over words and runs at every break: both must
// place every command of many random texts alike, and the passes must visit
// about as many commands as the text has, also when every line wraps.
#include <random>

#include "message_fixture.h"

namespace {

using Rule = CKinsokuRule;

// The message state the layout reads and writes, and a copy of its rules.
struct Plain {
  std::vector<SMessageCommand> commands;
  // lineHeight outlasts a parse: a newline that comes before any glyph of the next text moves down
  // by the height left here.
  float penX = 0, penY = 0, lineHeight = 0, scale = 1, lineSpacing = 0, tabWidth = 0, width = 0;
  irr::core::dimension2df textSize;
  std::uint32_t passes = 0;

  // The size is in unscaled pixels, so callers multiply by scale. A command without a font
  // measures zero and takes no room.
  irr::core::dimension2du Measure(const SMessageCommand& c) {
    return c.font ? c.font->textSize(std::u16string(1, static_cast<char16_t>(c.ch))) : irr::core::dimension2du();
  }
  // The pen moves before the position is stored, so a newline or page command itself carries the
  // new position. Other commands just record the pen.
  void PlaceNonGlyph(SMessageCommand& c) {
    if (c.type == EMCT_NEWLINE) {
      penX = 0.0f;
      penY += lineHeight;
    } else if (c.type == EMCT_PAGE) {
      penX = penY = 0.0f;
    }
    c.x = penX;
    c.y = penY;
  }
  // The caller must set lineHeight from this glyph first, since a break moves down by it. After a
  // break the pen advances by the bare width, without kerning or tab jump. textSize adds fw to a
  // pen already past the glyph: a pen at 170 gives a width of 180.
  void PlaceGlyph(SMessageCommand& c, bool lineBreak, float lineStartX, float fw, float adv) {
    if (lineBreak) {
      penX = lineStartX;
      penY += lineHeight;
    }
    c.x = penX;
    c.y = penY;
    penX += lineBreak ? fw : adv;
    textSize.Width = std::max(textSize.Width, penX + fw);
    textSize.Height = std::max(textSize.Height, penY + lineHeight);
  }
  float Kerning(const SMessageCommand& c) {
    return static_cast<float>(c.font ? c.font->kerningWidth(c.ch, c.ch) : 0) * scale;
  }

  // Repeats passes until one asks for no restart or the cap is met. The lineStart marks outlive a
  // pass and carry its decisions into the next, while pen and text size go back to their values on
  // entry.
  void English(std::uint32_t first) {
    const Rule& rule = Rule::Global();
    const float x0 = penX, y0 = penY;
    const irr::core::dimension2df size0 = textSize;
    const std::uint32_t n = static_cast<std::uint32_t>(commands.size()), cap = n - first + 2;
    // Breaks at or before this index are settled. Without it the break at a moved word's new start
    // would be examined again in the next pass.
    std::uint32_t limit = 0;
    passes = 0;
    auto word = [&](std::uint32_t k) { return Rule::In(rule.enWord, commands[k].ch); };
  restart:
    ++passes;
    penX = x0;
    penY = y0;
    textSize = size0;
    std::uint16_t quote = 0;
    for (std::uint32_t i = first; i < n; ++i) {
      SMessageCommand& c = commands[i];
      if (c.type != EMCT_GLYPH) {
        PlaceNonGlyph(c);
        continue;
      }
      const irr::core::dimension2du wh = Measure(c);
      const float fw = wh.Width * scale, fh = wh.Height * scale;
      const bool tab = c.ch == 0x09 && tabWidth > 0.0f;
      // The 0.9 px allowance sends a pen just short of a stop on to the next one: with x0 = 0 and
      // stops every 100, a pen at 99.5 gives floor(1.004) + 1 = 2, so the advance is 200 - 99.5 =
      // 100.5.
      const float adv = tab ? tabWidth * (std::floor((penX - x0 + 0.9f) / tabWidth) + 1.0f) - penX : Kerning(c) + fw;
      lineHeight = lineSpacing + fh;
      c.advance = adv;
      // At width 200 a 10 px glyph still fits at pen 160 (170 < 180) and breaks at 170. Whitespace
      // does not break even when marked, so it hangs past the edge.
      const bool broke =
          (static_cast<double>(penX) + fw >= width - 20.0 || c.lineStart == 1) && !Rule::In(rule.enWhitespace, c.ch);
      PlaceGlyph(c, broke, tab ? tabWidth : 0.0f, fw, adv);
      if (broke) {
        // Nothing stands before command 0 to move with it, so its mark is dropped and the pass
        // goes on.
        if (i == 0) {
          commands[0].lineStart = 0;
        } else if (i > limit) {
          bool restarted = false;
          if (!rule.enWord.empty() && word(i - 1)) {
            if (i - 1 == 0) {
              limit = i;
            } else {
              // Walks back to the start of the word that the break cuts. In fifteen a's, a space
              // and "bbbbb" at width 200, command 17 breaks, the walk stops at the space (15), and
              // 16 gets the mark.
              for (std::uint32_t k = i - 1;; --k) {
                if (!word(k)) {
                  commands[k].lineStart = 0;
                  commands[k + 1].lineStart = 1;
                  limit = k + 1;
                  restarted = true;
                  break;
                }
                // The word already starts its line or the text, so moving it gains nothing: the
                // break stays inside the word. The test for 0 also keeps the unsigned k from
                // wrapping.
                if (commands[k].lineStart == 1 || k == 0) {
                  limit = i;
                  break;
                }
              }
            }
          }
          // A closing quotation mark may not start a line. It loses its mark, and the word and
          // punctuation before it come along: in twelve a's, a space and "bb." in quotes, the mark
          // at 17 breaks and the walk over 16, 15 and 14 marks 14.
          if (!restarted && quote != 0 && Rule::In(rule.enQuote, c.ch)) {
            c.lineStart = 0;
            if (i - 1 != 0) {
              auto moves = [&](std::uint32_t j) { return Rule::In(rule.enBurasage, commands[j].ch) || word(j); };
              std::uint32_t k = i - 1;
              while (k > 0 && moves(k)) --k;
              if (!moves(k)) commands[k + 1].lineStart = 1;
            }
            limit = i;
            restarted = true;
          }
          // At the cap the pass runs on to the end, with marks set after their glyphs were placed.
          if (restarted && passes < cap) goto restart;
        }
      }
      // Updated after the break rules, so they see whether a quotation was open before this glyph.
      // A different quote character inside an open quotation changes nothing.
      if (Rule::In(rule.enQuote, c.ch)) quote = quote == 0 ? c.ch : (quote == c.ch ? 0 : quote);
    }
    // Bottom-aligns glyphs of mixed heights. Groups split only at lineStart marks, so a line begun
    // by an unmarked break shares the group, and the shift, of the line before it.
    std::vector<float> groupMax(1, -FLT_MAX), heights;
    for (std::uint32_t i = first; i < n; ++i) {
      if (commands[i].lineStart) groupMax.push_back(-FLT_MAX);
      heights.push_back(lineSpacing + Measure(commands[i]).Height * scale);
      groupMax.back() = std::max(groupMax.back(), heights.back());
      lineHeight = heights.back();
    }
    std::size_t g = 0;
    // Must step groups at the same marks as the loop above, or g would pick another line's
    // maximum.
    for (std::uint32_t i = first; i < n; ++i) {
      if (commands[i].lineStart) ++g;
      commands[i].y += groupMax[g] - heights[i - first];
    }
  }

  void Japanese(std::uint32_t first) {
    const Rule& rule = Rule::Global();
    const float x0 = penX, y0 = penY;
    const irr::core::dimension2df size0 = textSize;
    const std::uint32_t n = static_cast<std::uint32_t>(commands.size()), cap = n - first + 2;
    passes = 0;
    // Returns false for a mark already set, so a rule does not restart for its own earlier
    // decision. Later marks are cleared because they followed from the old line break.
    auto markFrom = [&](std::uint32_t k) {
      if (commands[k].lineStart != 0) return false;
      commands[k].lineStart = 1;
      for (std::uint32_t j = k + 1; j < n; ++j) commands[j].lineStart = 0;
      return true;
    };
  restart:
    ++passes;
    penX = x0;
    penY = y0;
    textSize = size0;
    // Starting as true lets the line-end rule also run for a parse's first glyph, if that breaks
    // and i > 0.
    bool prevEndForbidden = true, prevAlpha = false;
    std::uint16_t prevCh = 0;
    for (std::uint32_t i = first; i < n; ++i) {
      SMessageCommand& c = commands[i];
      if (c.type != EMCT_GLYPH) {
        PlaceNonGlyph(c);
        continue;
      }
      const bool g1 = Rule::In(rule.jaGyoutou, c.ch), g2 = Rule::In(rule.jaGyoumatu, c.ch);
      const bool a = Rule::In(rule.jaAlpha, c.ch);
      const irr::core::dimension2du wh = Measure(c);
      // A bar after a bar is pulled back by 8% of its unscaled width, and entering or leaving a
      // run of bars adds 2 scaled pixels. At scale 1, a glyph, two bars and a glyph of 10 px start
      // at 0, 12, 21.2 and 33.2.
      if (c.ch == 0x2015 && prevCh == 0x2015) penX = static_cast<float>(penX - wh.Width * 0.08);
      if ((c.ch == 0x2015) != (prevCh == 0x2015)) penX += 2.0f * scale;
      prevCh = c.ch;
      const float fw = wh.Width * scale, fh = wh.Height * scale;
      lineHeight = fh + 2.0f;
      const float adv = Kerning(c) + fw;
      c.advance = adv;
      const bool broke = static_cast<double>(penX) + fw >= width || c.lineStart == 1;
      PlaceGlyph(c, broke, 0.0f, fw, adv);
      int back = 0;
      bool move = false;
      if (g1 && broke) {
        move = true;
        back = -1;
      }
      // The previous glyph may not end a line: the walk skips such glyphs and non-glyphs, and
      // marks the command after the first glyph that may. If there is none, the break stays.
      if (prevEndForbidden && broke && i > 0) {
        for (std::uint32_t k = i - 1;; --k) {
          if (commands[k].type == EMCT_GLYPH && !Rule::In(rule.jaGyoumatu, commands[k].ch)) {
            if (markFrom(k + 1) && passes < cap) goto restart;
            break;
          }
          if (k == 0) break;
        }
      }
      if (prevAlpha && a && broke) {
        move = true;
        back = -1;
      }
      // A glyph before a key wait needs 12 px left after it: at width 100, a pen at 90 gives 102
      // and moves the glyph to the next line, though the glyph itself fitted.
      if ((i + 1 < n && commands[i + 1].type == EMCT_KEY_WAIT && static_cast<double>(penX) + 12.0 >= width) || move) {
        std::uint32_t k = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{i} + back));
        // Stops on the glyph before an alphanumeric or line-start-forbidden run, which then moves
        // along with it. The signed arithmetic keeps i = 0 with back = -1 at 0.
        while (k > 0 && (commands[k].type != EMCT_GLYPH || Rule::In(rule.jaAlpha, commands[k].ch) ||
                         Rule::In(rule.jaGyoutou, commands[k].ch)))
          --k;
        if (markFrom(k) && passes < cap) goto restart;
      }
      // Set only by glyphs, so a key wait or newline in between does not hide the previous glyph
      // from the rules.
      prevEndForbidden = g2;
      prevAlpha = a;
    }
  }
};

class LayoutPassesTest : public qdtest::MessageFixture {
 protected:
  // Lays `texts` out one parse after another in a message and in the plain
  // form, and compares what they placed.
  void Compare(bool japanese, float width, const std::vector<std::string>& texts, const std::string& what) {
    Japanese(japanese);
    CMessage* m = Make(width);
    // The state is copied before any text. From then on each side carries its own pen, so a
    // difference in one parse also shows in later ones.
    Plain p;
    p.penX = m->penX;
    p.penY = m->penY;
    p.lineHeight = m->lineHeight;
    p.textSize = m->textSize;
    p.scale = m->scale;
    p.lineSpacing = m->lineSpacing;
    p.tabWidth = m->tabWidth;
    p.width = width;
    for (const std::string& text : texts) {
      CMessage::CommandList before = m->Commands();
      m->SetText(text);
      // The parse's commands as it made them: the layout's results undone,
      // the end command the layout appended left out.
      p.commands.erase(std::remove_if(p.commands.begin(), p.commands.end(),
                                      [](const SMessageCommand& c) { return c.type == EMCT_END; }),
                       p.commands.end());
      // With the old end command gone, this is the index where the new parse's commands begin.
      const std::uint32_t first = static_cast<std::uint32_t>(p.commands.size());
      for (std::size_t i = first; i + 1 < m->Commands().size(); ++i) {
        SMessageCommand c = m->Commands()[i];
        c.x = c.y = c.advance = 0.0f;
        c.lineStart = c.syncSlip = c.noVoice = 0;
        p.commands.push_back(c);
      }
      if (japanese)
        p.Japanese(first);
      else
        p.English(first);
      // The end command is taken from the message only to make the sizes match; the loop below
      // leaves it out.
      p.commands.push_back(m->Commands().back());
      ASSERT_EQ(m->Commands().size(), p.commands.size()) << what;
      for (std::size_t i = first; i + 1 < p.commands.size(); ++i) {
        const SMessageCommand& a = m->Commands()[i];
        const SMessageCommand& b = p.commands[i];
        // Compares floats exactly, so both forms must do the same arithmetic in the same order and
        // precision.
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.advance == b.advance && a.lineStart == b.lineStart)
            << what << " command " << i << ": (" << a.x << ", " << a.y << ", " << a.advance << ", "
            << int(a.lineStart) << ") against (" << b.x << ", " << b.y << ", " << b.advance << ", "
            << int(b.lineStart) << ")";
      }
      ASSERT_EQ(m->penX, p.penX) << what;
      ASSERT_EQ(m->penY, p.penY) << what;
      ASSERT_EQ(m->textSize, p.textSize) << what;
      ASSERT_EQ(m->lineHeight, p.lineHeight) << what;
      // Equal pass counts show that the message restarts as often as the plain form, not just that
      // it ends in the same place.
      ASSERT_EQ(m->layoutPasses, p.passes) << what;
    }
  }

  // Random text over `units` (each a piece of markup or a character).
  static std::string Text(std::mt19937& random, const std::vector<std::string>& units, int length) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, units.size() - 1);
    for (int i = 0; i < length; ++i) text += units[pick(random)];
    return text;
  }
};

TEST_F(LayoutPassesTest, EnglishPlacesLikeThePlainPasses) {
  // The fixed seed repeats the same texts on every run of a build.
  std::mt19937 random(62);
  const std::vector<std::string> units = {"a", "b", "c", "a", "b", " ", " ", "\"", ",", ".", "!",
                                          "\t", "X", "<N>", "<K>", "<F:B>", "<F:N>", "<F:S>", "1", "*"};
  for (int round = 0; round < 400; ++round) {
    const float width = std::uniform_real_distribution<float>(40.0f, 260.0f)(random);
    std::vector<std::string> texts;
    for (int k = 0, parses = round % 3 + 1; k < parses; ++k)
      texts.push_back(Text(random, units, std::uniform_int_distribution<int>(1, 90)(random)));
    std::string shown;
    for (const std::string& t : texts) shown += " [" + t + "]";
    Compare(false, width, texts, "round " + std::to_string(round) + " width " + std::to_string(width) + shown);
    // A failed ASSERT only leaves Compare, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

TEST_F(LayoutPassesTest, JapanesePlacesLikeThePlainPasses) {
  Run(R"(C_JA_GYOUTOU = "。」い")");
  std::mt19937 random(620);
  const std::vector<std::string> units = {"あ", "い", "う", "あ", "。", "「", "」", "―", "―",
                                          "A", "B", "1", "<K>", "<N>", "<F:B>", "<F:S>"};
  for (int round = 0; round < 400; ++round) {
    const float width = std::uniform_real_distribution<float>(30.0f, 200.0f)(random);
    std::vector<std::string> texts;
    for (int k = 0, parses = round % 3 + 1; k < parses; ++k)
      texts.push_back(Text(random, units, std::uniform_int_distribution<int>(1, 80)(random)));
    std::string shown;
    for (const std::string& t : texts) shown += " [" + t + "]";
    Compare(true, width, texts, "round " + std::to_string(round) + " width " + std::to_string(width) + shown);
    if (HasFatalFailure()) return;
  }
}

// Every line of a long text wraps (a word moved, a quotation pulled, a
// Japanese glyph barred from a line end or start): the passes visit a few
// times the commands, not the commands times the lines.
TEST_F(LayoutPassesTest, WrappingEveryLineVisitsTheTextAFewTimes) {
  // At width 97 an English line holds seven 10 px glyphs (70 < 77) and a Japanese one nine (90 <
  // 97). The 20000-letter runs cannot fit on any line and must break inside.
  const struct {
    bool japanese;
    std::string unit;
    int repeat;
  } cases[] = {
      {false, "abcdefg hij ", 2000},
      {false, "ab \"cdefgh.\" ", 2000},
      {false, std::string(20000, 'a'), 1},
      {false, " " + std::string(20000, 'a'), 1},
      {true, "あいうえ「あいう」。", 2000},
      {true, "あ" + std::string(20000, 'A'), 1},
  };
  for (const auto& c : cases) {
    Japanese(c.japanese);
    CMessage* m = Make(97);
    std::string text;
    for (int i = 0; i < c.repeat; ++i) text += c.unit;
    m->SetText(text);
    const std::size_t n = m->Commands().size();
    EXPECT_GT(m->Commands().back().y, 1000.0f) << c.unit << ": many lines";
    // For the first unit n is 24001, which allows 72003 visits. Starting from the first command
    // for each of about 2000 moved words would take some 24 million.
    EXPECT_LE(m->layoutVisits, 3 * n) << c.unit;
  }
}

}  // namespace
