// Walks over code without running it: the backlog scan, the goto-marker scan
// of requests and the call test.  Every walk ends at the image end.
#include <cstring>

#include "dorvane/epu.h"
#include "dorvane/epu_image.h"

// The command at the code position for a walk: its length, or a byte that is
// no command reported and passed over, or the end of the image (also a
// command cut by it).
EPU::ScanStep EPU::NextScanCommand(const char* undefinedFormat, size_t* len) {
  const uint16_t pos = d_.regs.codePos;
  const int op = CodeByte(pos);
  if (op < 0) return ScanStep::kEnd;
  const uint8_t* p = ImageBase() + pos;
  const size_t avail = ImageSize() - pos;
  if (!fsb::IsCommand(static_cast<uint8_t>(op))) {
    ReportError(undefinedFormat, op);
    ++d_.regs.codePos;
    return ScanStep::kSkipped;
  }
  *len = fsb::CommandLength(p, avail);
  // The position is 16 bits: a command may not run past the code window.
  if (*len) return pos + *len <= fsb::kCodeLimit ? ScanStep::kCommand : ScanStep::kEnd;
  if (op == fsb::kOpPush && avail >= 2 && pos + 2u <= fsb::kCodeLimit) {
    ReportError("19:undefined object %x", p[1]);
    d_.regs.codePos = static_cast<uint16_t>(pos + 2);
    return ScanStep::kSkipped;
  }
  return ScanStep::kEnd;
}

bool EPU::ScanTo(uint16_t line, bool stopAtPos, uint16_t stopPos) {
  bool found = false;
  IEpuText* text = links_.text;
  for (;;) {
    const uint16_t pos = d_.regs.codePos;
    if (stopAtPos && pos == stopPos && found && CodeByte(pos) >= 0) return true;
    size_t len;
    const ScanStep step = NextScanCommand("16:undefined opecode %x", &len);
    if (step == ScanStep::kEnd) return found;
    if (step == ScanStep::kSkipped) continue;
    const uint8_t* p = ImageBase() + pos;
    const int op = p[0];
    const SymbolId operand = len >= 3 ? OperandSymbol(static_cast<uint16_t>(p[1] | p[2] << 8)) : kSymbolNone;
    switch (op) {
      case fsb::kOpReturn:
        return found;
      case fsb::kOpLineMark:
        if (found) return true;
        if ((p[1] | p[2] << 8) == line) found = true;
        break;
      case fsb::kOpSpeaker:
        d_.regs.speaker = operand;
        d_.regs.choiceListing = std::strcmp(SymbolName(operand), "&Q") == 0;
        break;
      case fsb::kOpMessage:
        if (found && !d_.regs.choiceListing && std::strcmp(SymbolName(d_.regs.speaker), "&Q") != 0 && text) {
          text->AddBacklogEntry(d_.regs.speaker, operand);
        }
        break;
      case fsb::kOpBreakMark: {
        const char* name = SymbolName(operand);
        if ((std::strcmp(name, "1") == 0 || std::strcmp(name, "3") == 0) && text) text->AddBacklogBreak();
        break;
      }
      default:
        break;
    }
    d_.regs.codePos = static_cast<uint16_t>(pos + len);
  }
}

void EPU::ScanPage(uint16_t line, bool stopAtCurrent) {
  const EpuRegisters kept = d_.regs;
  const uint8_t* root = Current().root;
  if (root) {
    for (const uint8_t* e = epuimage::Addr32(root + fsb::kRootLabelTable); epuimage::U32(e);
         e += fsb::kLabelEntryBytes) {
      d_.regs.codePos = static_cast<uint16_t>(epuimage::Addr32(e) - CodeBase());
      if (ScanTo(line, stopAtCurrent, kept.codePos)) break;
    }
  }
  // The walk only moves the position and the speaker; both come back.
  d_.regs = kept;
}

bool EPU::ScanToGotoMarker(const char* label) {
  for (;;) {
    const uint16_t pos = d_.regs.codePos;
    size_t len;
    const ScanStep step = NextScanCommand("16:undefined symbol or label %x", &len);
    if (step == ScanStep::kEnd) return false;
    if (step == ScanStep::kSkipped) continue;
    const uint8_t* p = ImageBase() + pos;
    const int op = p[0];
    if (op == fsb::kOpFrame) {
      EnterFrame();
      if (faulted_) return false;
    } else if (op == fsb::kOpReturn) {
      DropFrame();
      return false;
    } else if (op == fsb::kOpGotoTarget &&
               std::strcmp(SymbolName(OperandSymbol(static_cast<uint16_t>(p[1] | p[2] << 8))), label) == 0) {
      return true;
    }
    d_.regs.codePos = static_cast<uint16_t>(pos + len);
  }
}

bool EPU::IsCallAt(const char* object, const char* member) {
  uint32_t pos = d_.regs.codePos + 1u;
  for (;;) {
    const int op = CodeByte(pos);
    if (op != fsb::kOpLine && op != fsb::kOpSourceName) break;
    pos += 3;
  }
  if (CodeByte(pos) != fsb::kOpPush || CodeByte(pos + 1) != fsb::kPushSymbol || CodeByte(pos + 5) < 0) return false;
  const uint8_t* p = ImageBase() + pos;
  const char* s = SymbolName(OperandSymbol(static_cast<uint16_t>(p[2] | p[3] << 8)));
  const char* m = SymbolName(OperandSymbol(static_cast<uint16_t>(p[4] | p[5] << 8)));
  return std::strcmp(s, object) == 0 && std::strcmp(m, member) == 0;
}
