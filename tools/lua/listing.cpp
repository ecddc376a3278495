/*
 * Renders a compiled Lua function as text by walking its Proto directly through Lua's internal
 * headers. ListFunction takes the Proto from the closure on the stack, and ListProto prints a
 * heading, the code, the optional tables and then the nested functions by recursion. ListCode
 * decodes each instruction in two steps: the operands by the opcode's format, then a comment by
 * the opcode itself. All of them append to one string and leave the Lua state unchanged.
 */
#include "tools/lua/listing.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <lua.h>
#include <lobject.h>
#include <lopcodes.h>
#include <lstate.h>
}

namespace qdlua {
namespace {

void Append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have, so a longer text is cut to the 511
  // characters that fit. AppendString adds its characters directly and is not bound by this limit.
  if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

void AppendString(std::string& out, const TString* ts) {
  const char* s = getstr(ts);
  out += '"';
  // The stored length is used because a Lua string may contain zero bytes, which come out as \000.
  for (size_t i = 0; i < ts->tsv.len; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (std::isprint(c))
          out += static_cast<char>(c);
        else
          Append(out, "\\%03u", c);
    }
  }
  out += '"';
}

void AppendConstant(std::string& out, const Proto* f, int i) {
  if (i < 0 || i >= f->sizek) {
    out += "?";
    return;
  }
  const TValue* o = &f->k[i];
  switch (ttype(o)) {
    case LUA_TNIL: out += "nil"; break;
    case LUA_TBOOLEAN: out += bvalue(o) ? "true" : "false"; break;
    case LUA_TNUMBER: Append(out, LUA_NUMBER_FMT, nvalue(o)); break;
    case LUA_TSTRING: AppendString(out, rawtsvalue(o)); break;
    default: Append(out, "? type=%d", ttype(o)); break;
  }
}

// An RK operand: a constant or "-" for a register.
void AppendRK(std::string& out, const Proto* f, int rk) {
  // An RK operand has a flag bit that tells a constant index from a register number; INDEXK
  // removes it.
  if (ISK(rk))
    AppendConstant(out, f, INDEXK(rk));
  else
    out += "-";
}

const char* SourceName(const Proto* f) {
  const char* s = f->source ? getstr(f->source) : "=?";
  // Lua marks a chunk name with '@' for a file and '=' for a literal name, and the mark is
  // dropped. Other sources are the code itself, so a fixed word replaces them.
  if (*s == '@' || *s == '=') return s + 1;
  if (*s == LUA_SIGNATURE[0]) return "(bstring)";
  return "(string)";
}

void ListCode(std::string& out, const Proto* f) {
  for (int pc = 0; pc < f->sizecode; ++pc) {
    Instruction i = f->code[pc];
    int o = GET_OPCODE(i);
    int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
    int bx = GETARG_Bx(i), sbx = GETARG_sBx(i);
    Append(out, "\t%d\t", pc);
    // Stripped chunks have no line table, so the line is shown as "[-]".
    if (pc < f->sizelineinfo)
      Append(out, "[%d]\t", f->lineinfo[pc]);
    else
      out += "[-]\t";
    // This has to come before the lookups below, since luaP_opnames and the mode table have
    // entries only for known opcodes.
    if (o >= NUM_OPCODES) {
      Append(out, "%2d %-9s\t%d %d %d\n", o, "?", a, b, c);
      continue;
    }
    OpCode op = static_cast<OpCode>(o);
    Append(out, "%2d %-9s\t", o, luaP_opnames[o]);
    switch (getOpMode(op)) {
      case iABC:
        Append(out, "%d", a);
        // Constants are shown as negative numbers to set them apart from registers: constant 0
        // prints as -1, constant 4 as -5.
        if (getBMode(op) != OpArgN) Append(out, " %d", ISK(b) ? (-1 - INDEXK(b)) : b);
        if (getCMode(op) != OpArgN) Append(out, " %d", ISK(c) ? (-1 - INDEXK(c)) : c);
        break;
      case iABx:
        Append(out, "%d %d", a, getBMode(op) == OpArgK ? -1 - bx : bx);
        break;
      case iAsBx:
        if (op == OP_JMP)
          Append(out, "%d", sbx);
        else
          Append(out, "%d %d", a, sbx);
        break;
    }
    switch (op) {
      case OP_LOADK:
        out += "\t; ";
        AppendConstant(out, f, bx);
        break;
      case OP_GETUPVAL:
      case OP_SETUPVAL:
        // Upvalue names are debug information, so a stripped function gets "-".
        Append(out, "\t; %s", b < f->sizeupvalues && f->upvalues[b] ? getstr(f->upvalues[b]) : "-");
        break;
      case OP_GETGLOBAL:
      case OP_SETGLOBAL:
        out += "\t; ";
        AppendConstant(out, f, bx);
        break;
      case OP_GETTABLE:
      case OP_SELF:
        if (ISK(c)) {
          out += "\t; ";
          AppendConstant(out, f, INDEXK(c));
        }
        break;
      case OP_GOTO:  // from (B) and target (C)
      case OP_SETTABLE:
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_MOD:
      case OP_POW:
      case OP_EQ:
      case OP_LT:
      case OP_LE:
        if (ISK(b) || ISK(c)) {
          out += "\t; ";
          AppendRK(out, f, b);
          out += " ";
          AppendRK(out, f, c);
        }
        break;
      case OP_JMP:
      case OP_FORLOOP:
      case OP_FORPREP:
        // Jumps count from the instruction after this one: at index 5 an offset of 3 leads to 9.
        Append(out, "\t; to %d", sbx + pc + 1);
        break;
      case OP_CLOSURE:
        Append(out, "\t; function %d", bx);
        break;
      case OP_SETLIST:
        // With C at 0 the block number fills the whole next code word. Advancing pc consumes that
        // word, which would otherwise be listed as an instruction.
        if (c == 0 && pc + 1 < f->sizecode)
          Append(out, "\t; %u", static_cast<unsigned>(f->code[++pc]));
        else
          Append(out, "\t; %d", c);
        break;
      default:
        break;
    }
    out += '\n';
  }
}

void ListProto(std::string& out, const Proto* f, bool full) {
  Append(out, "\n%s <%s:%d,%d> (%d instructions)\n", f->linedefined == 0 ? "main" : "function",
         SourceName(f), f->linedefined, f->lastlinedefined, f->sizecode);
  Append(out, "%d%s params, %d slots, %d upvalues, %d locals, %d constants, %d functions\n",
         f->numparams, f->is_vararg ? "+" : "", f->maxstacksize, f->nups, f->sizelocvars,
         f->sizek, f->sizep);
  ListCode(out, f);
  if (full) {
    Append(out, "constants (%d):\n", f->sizek);
    for (int i = 0; i < f->sizek; ++i) {
      Append(out, "\t%d\t", i);
      AppendConstant(out, f, i);
      out += '\n';
    }
    Append(out, "locals (%d):\n", f->sizelocvars);
    for (int i = 0; i < f->sizelocvars; ++i) {
      const LocVar& v = f->locvars[i];
      Append(out, "\t%d\t%s\t%d\t%d\n", i, v.varname ? getstr(v.varname) : "?", v.startpc,
             v.endpc);
    }
    Append(out, "upvalues (%d):\n", f->sizeupvalues);
    for (int i = 0; i < f->sizeupvalues; ++i)
      Append(out, "\t%d\t%s\n", i, f->upvalues[i] ? getstr(f->upvalues[i]) : "?");
  }
  // Nested functions follow in index order, so "function 0" in a CLOSURE comment is the first one
  // listed directly under this function.
  for (int i = 0; i < f->sizep; ++i) ListProto(out, f->p[i], full);
}

}  // namespace

std::string ListFunction(lua_State* L, int index, bool full) {
  // C functions have no Proto, so they must be turned away before the closure is read as a Lua
  // one.
  if (lua_type(L, index) != LUA_TFUNCTION || lua_iscfunction(L, index)) return "";
  const Closure* cl = static_cast<const Closure*>(lua_topointer(L, index));
  std::string out;
  ListProto(out, cl->l.p, full);
  return out;
}

}  // namespace qdlua
