/*
** Persistence of Lua values to byte strings and back.
**
** The stream is one encoded value.  An encoded value starts with a tag (a
** varint): Lua's type codes 1..10 for literal values, 101 for a permanent
** (followed by its key), 102 for nil and 103 for a back-reference (followed
** by a varint reference number).  Every value but nil and back-references
** takes the next reference number when its tag is written or read.
**
** Streams come from save files, so the reader trusts nothing: every read is
** bounded, counts are checked against the bytes left, objects that must be a
** table, prototype or upvalue are type-checked, prototypes pass the code
** checker and threads are checked frame by frame before they can run.
*/

#include <stdint.h>
#include <string.h>

#define lpluto_c
#define LUA_CORE

#include "lua.h"

#include "lauxlib.h"
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lpluto.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"


#define PLUTO_TPERMANENT	101
#define PLUTO_TNIL		102
#define PLUTO_TREF		103

/* deepest nesting of values either side accepts */
#define PLUTO_MAXDEPTH		2000

/* stack slots one level of nesting may use */
#define PLUTO_LEVELSLOTS	4

/* most call frames of a thread read back (the array gets twice as many) */
#define PLUTO_MAXFRAMES		(LUAI_MAXCALLS / 2)

#define setupvalue2s(obj,x) \
  { TValue *i_o=(obj); i_o->value.gc=obj2gco(x); i_o->tt=LUA_TUPVAL; }


/*
** {======================================================
** Writing
** =======================================================
*/

/*
** The values written so far, by identity (Lua's raw equality: strings are
** interned, so their addresses do; numbers by value with -0 as 0), with
** their reference numbers: an open-addressing table in a userdata.
*/
typedef struct RefSlot {
  uint64_t key;  /* address, number bits or boolean */
  lu_int32 ref;  /* 0: free slot */
  int tt;
} RefSlot;


typedef struct WriteState {
  lua_State *L;
  lua_Writer writer;
  void *ud;
  int perms;  /* stack index of the permanents table */
  int mapidx;  /* stack index of the userdata holding `slots' */
  int anchor;  /* stack index of the table keeping written objects alive */
  RefSlot *slots;
  size_t mask;  /* number of slots - 1 (a power of 2 minus 1) */
  size_t used;
  int anchored;  /* objects in the anchor table */
  lu_int32 counter;  /* last reference number given */
  int depth;
  size_t n;  /* bytes waiting in `buf' */
  unsigned char buf[4096];
} WriteState;


#define REFMAP_INITIAL	1024

/* the identity of a value; 0 when it has none (a NaN equals nothing) */
static int refkey (const TValue *o, uint64_t *key) {
  switch (ttype(o)) {
    case LUA_TBOOLEAN: *key = (uint64_t)bvalue(o); return 1;
    case LUA_TLIGHTUSERDATA: *key = (uint64_t)(uintptr_t)pvalue(o); return 1;
    case LUA_TNUMBER: {
      lua_Number n = nvalue(o);
      if (luai_numisnan(n)) return 0;
      if (n == 0) n = 0;  /* -0 is 0 */
      memcpy(key, &n, sizeof(*key));
      return 1;
    }
    default: *key = (uint64_t)(uintptr_t)gcvalue(o); return 1;
  }
}


/* mixes all bits of the key into the low ones (a 64-bit finalizer) */
static size_t refhash (uint64_t key, int tt) {
  uint64_t h = key ^ ((uint64_t)tt << 56);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return (size_t)h;
}


static lu_int32 reflookup (WriteState *W, uint64_t key, int tt) {
  size_t i = refhash(key, tt) & W->mask;
  while (W->slots[i].ref != 0) {
    if (W->slots[i].key == key && W->slots[i].tt == tt) return W->slots[i].ref;
    i = (i + 1) & W->mask;
  }
  return 0;
}


static void refplace (RefSlot *slots, size_t mask, uint64_t key, int tt, lu_int32 ref) {
  size_t i = refhash(key, tt) & mask;
  while (slots[i].ref != 0) i = (i + 1) & mask;
  slots[i].key = key;
  slots[i].tt = tt;
  slots[i].ref = ref;
}


/* allocates the slots (kept alive at stack index `W->mapidx') */
static void refalloc (WriteState *W, size_t count) {
  RefSlot *old = W->slots;
  size_t oldmask = W->mask, i;
  RefSlot *slots = (RefSlot *)lua_newuserdata(W->L, count * sizeof(RefSlot));
  memset(slots, 0, count * sizeof(RefSlot));
  if (old != NULL) {
    for (i = 0; i <= oldmask; i++)
      if (old[i].ref != 0) refplace(slots, count - 1, old[i].key, old[i].tt, old[i].ref);
  }
  W->slots = slots;
  W->mask = count - 1;
  lua_replace(W->L, W->mapidx);
}


/* records the value on top under the next reference number */
static void refadd (WriteState *W) {
  lua_State *L = W->L;
  TValue *o = L->top - 1;
  uint64_t key;
  if (!refkey(o, &key)) return;
  if ((W->used + 1) * 4 > (W->mask + 1) * 3) {
    if (W->mask + 1 > ((size_t)-1) / (2 * sizeof(RefSlot)))
      luaL_error(L, "Too many values to persist");
    refalloc(W, (W->mask + 1) * 2);
  }
  refplace(W->slots, W->mask, key, ttype(o), W->counter);
  W->used++;
  /* keep objects alive, so no new object can take a written one's address */
  if (iscollectable(o)) {
    lua_pushvalue(L, -1);
    lua_rawseti(L, W->anchor, ++W->anchored);
  }
}


static void w_flush (WriteState *W) {
  if (W->n > 0) {
    if ((*W->writer)(W->L, W->buf, W->n, W->ud) != 0)
      luaL_error(W->L, "cannot write persisted data");
    W->n = 0;
  }
}


static void w_block (WriteState *W, const void *p, size_t size) {
  const unsigned char *b = (const unsigned char *)p;
  while (size > 0) {
    size_t room = sizeof(W->buf) - W->n;
    size_t k = size < room ? size : room;
    memcpy(W->buf + W->n, b, k);
    W->n += k;
    b += k;
    size -= k;
    if (W->n == sizeof(W->buf)) w_flush(W);
  }
}


static void w_byte (WriteState *W, int v) {
  if (W->n == sizeof(W->buf)) w_flush(W);
  W->buf[W->n++] = (unsigned char)v;
}


static void w_u32 (WriteState *W, lu_int32 v) {
  unsigned char b[4];
  b[0] = (unsigned char)v;
  b[1] = (unsigned char)(v >> 8);
  b[2] = (unsigned char)(v >> 16);
  b[3] = (unsigned char)(v >> 24);
  w_block(W, b, 4);
}


static void w_int (WriteState *W, long v) {
  w_u32(W, (lu_int32)v);
}


static void w_varint (WriteState *W, lu_int32 v) {
  while (v >= 0x80) {
    w_byte(W, (int)(v & 0x7F) | 0x80);
    v >>= 7;
  }
  w_byte(W, (int)v);
}


static void w_double (WriteState *W, double d) {
  uint64_t bits;
  unsigned char b[8];
  int i;
  memcpy(&bits, &d, 8);
  for (i = 0; i < 8; i++) b[i] = (unsigned char)(bits >> (8 * i));
  w_block(W, b, 8);
}


static void w_error (WriteState *W, const char *msg) {
  lua_pushstring(W->L, msg);
  lua_error(W->L);
}


static void persistvalue (WriteState *W, int metaflag);


/* pushes a value, writes it and pops it again */
static void persistpushed (WriteState *W, int metaflag) {
  persistvalue(W, metaflag);
  lua_pop(W->L, 1);
}


static void pushstringornil (lua_State *L, TString *s) {
  if (s == NULL) lua_pushliteral(L, "");
  else {
    setsvalue2s(L, L->top, s);
    incr_top(L);
  }
}


static void persisttable (WriteState *W, int metaflag) {
  lua_State *L = W->L;
  w_int(W, 0);  /* tables are always literal */
  if (metaflag) {
    if (!lua_getmetatable(L, -1)) lua_pushnil(L);
    persistpushed(W, 1);
  }
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pushvalue(L, -2);
    persistpushed(W, 1);  /* key */
    persistpushed(W, 1);  /* value */
  }
  w_byte(W, PLUTO_TNIL);
}


/*
** luabind marks the metatables of its instances with a C function at [1]
** and its class tables with a light-userdata key holding true; userdata
** under either hold raw C++ pointers
*/
static int isbindingclass (lua_State *L, int mt) {
  int found;
  lua_rawgeti(L, mt, 1);
  found = lua_iscfunction(L, -1);
  lua_pop(L, 1);
  if (found) return 1;
  lua_pushnil(L);
  while (lua_next(L, mt < 0 ? mt - 1 : mt)) {
    if (lua_type(L, -2) == LUA_TLIGHTUSERDATA && lua_isboolean(L, -1) &&
        lua_toboolean(L, -1)) {
      lua_pop(L, 2);
      return 1;
    }
    lua_pop(L, 1);
  }
  return 0;
}


static void persistuserdata (WriteState *W) {
  lua_State *L = W->L;
  lua_getfield(L, -1, "__persist");
  if (lua_isnil(L, -1))
    w_error(W, "Type not literally persistable by default");
  else if (lua_isboolean(L, -1)) {
    if (!lua_toboolean(L, -1))
      w_error(W, "Metatable forbade persistence");
    lua_pop(L, 1);
    if (lua_getmetatable(L, -1)) {
      if (isbindingclass(L, -1))
        w_error(W, "Userdata of a luabind class is not literally persistable");
    }
    else lua_pushnil(L);
    w_int(W, 0);
    w_u32(W, (lu_int32)lua_objlen(L, -2));
    w_block(W, lua_touserdata(L, -2), lua_objlen(L, -2));
    persistpushed(W, 1);  /* metatable */
  }
  else if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    if (!lua_isfunction(L, -1))
      w_error(W, "__persist function did not return a function");
    w_int(W, 1);
    persistpushed(W, 1);
  }
  else
    w_error(W, "__persist not nil, boolean, or function");
  lua_getfenv(L, -1);
  persistpushed(W, 0);
}


static void persistfunction (WriteState *W) {
  lua_State *L = W->L;
  Closure *cl;
  int i, n;
  if (lua_iscfunction(L, -1))
    w_error(W, "Attempt to persist a C function");
  cl = clvalue(L->top - 1);
  n = cl->l.p->nups;
  if (n > cl->l.nupvalues) n = cl->l.nupvalues;
  w_byte(W, n);
  setptvalue2s(L, L->top, cl->l.p);
  incr_top(L);
  persistpushed(W, 1);
  for (i = 0; i < n; i++) {
    setupvalue2s(L->top, cl->l.upvals[i]);
    incr_top(L);
    persistpushed(W, 1);
  }
  lua_getfenv(L, -1);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  if (lua_equal(L, -1, -2)) {
    lua_pop(L, 2);
    lua_pushnil(L);  /* the writer's globals: read back as the reader's */
  }
  else lua_pop(L, 1);
  persistpushed(W, 1);
}


static void persistproto (WriteState *W) {
  lua_State *L = W->L;
  Proto *p = gco2p(gcvalue(L->top - 1));
  int i;
  w_int(W, p->sizek);
  for (i = 0; i < p->sizek; i++) {
    setobj2s(L, L->top, &p->k[i]);
    incr_top(L);
    persistpushed(W, 1);
  }
  w_int(W, p->sizep);
  for (i = 0; i < p->sizep; i++) {
    setptvalue2s(L, L->top, p->p[i]);
    incr_top(L);
    persistpushed(W, 1);
  }
  w_int(W, p->sizecode);
  for (i = 0; i < p->sizecode; i++) w_u32(W, p->code[i]);
  w_int(W, p->sizeupvalues);
  for (i = 0; i < p->sizeupvalues; i++) {
    pushstringornil(L, p->upvalues[i]);
    persistpushed(W, 1);
  }
  w_int(W, p->sizelocvars);
  for (i = 0; i < p->sizelocvars; i++) {
    pushstringornil(L, p->locvars[i].varname);
    persistpushed(W, 1);
    w_int(W, p->locvars[i].startpc);
    w_int(W, p->locvars[i].endpc);
  }
  pushstringornil(L, p->source);
  persistpushed(W, 1);
  w_int(W, p->sizelineinfo);
  for (i = 0; i < p->sizelineinfo; i++) w_int(W, p->lineinfo[i]);
  w_int(W, p->linedefined);
  w_int(W, p->lastlinedefined);
  w_byte(W, p->nups);
  w_byte(W, p->numparams);
  w_byte(W, p->is_vararg);
  w_byte(W, p->maxstacksize);
}


static void persistupval (WriteState *W) {
  lua_State *L = W->L;
  UpVal *uv = gco2uv(gcvalue(L->top - 1));
  setobj2s(L, L->top, uv->v);
  incr_top(L);
  persistpushed(W, 1);
}


/* saved instruction index of frame `ci' of thread `T' */
static long savedindex (lua_State *T, CallInfo *ci) {
  const Instruction *pc;
  Proto *p;
  if (ci == T->base_ci || !isLua(ci)) return 0;
  p = ci_func(ci)->l.p;
  pc = (ci == T->ci) ? T->savedpc : ci->savedpc;
  if (pc == NULL || pc < p->code || pc > p->code + p->sizecode) return 0;
  return (long)(pc - p->code);
}


static void persistthread (WriteState *W) {
  lua_State *L = W->L;
  lua_State *T = thvalue(L->top - 1);
  CallInfo *ci;
  GCObject *o;
  int i, s, nups;
  if (T == L)
    w_error(W, "Can't persist currently running thread");
  /* the stack, one slot at a time (values may run code that moves it) */
  s = cast_int(T->top - T->stack);
  w_int(W, s);
  for (i = 0; i < s; i++) {
    if (i < T->top - T->stack) {
      setobj2s(L, L->top, T->stack + i);
    }
    else setnilvalue(L->top);
    incr_top(L);
    persistpushed(W, 1);
  }
  w_int(W, (long)(T->ci - T->base_ci) + 1);
  for (ci = T->base_ci; ci <= T->ci; ci++) {
    w_int(W, (long)(ci->base - T->stack));
    w_int(W, (long)(ci->func - T->stack));
    w_int(W, (long)(ci->top - T->stack));
    w_int(W, ci->nresults);
    w_int(W, savedindex(T, ci));
  }
  w_byte(W, T->status);
  w_int(W, (long)(T->base - T->stack));
  w_int(W, (long)(T->top - T->stack));
  w_int(W, (long)T->errfunc);
  /* open upvalues: collect them first, as writing them may change the list */
  lua_newtable(L);
  nups = 0;
  for (o = T->openupval; o != NULL; o = gco2uv(o)->next) {
    UpVal *uv = gco2uv(o);
    setupvalue2s(L->top, uv);
    incr_top(L);
    lua_rawseti(L, -2, ++nups);
    lua_pushinteger(L, (lua_Integer)(uv->v - T->stack));
    lua_rawseti(L, -2, ++nups);
  }
  for (i = 1; i <= nups; i += 2) {
    lua_rawgeti(L, -1, i);
    persistpushed(W, 1);
    lua_rawgeti(L, -1, i + 1);
    w_int(W, (long)lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  w_byte(W, PLUTO_TNIL);
}


static void persistvalue (WriteState *W, int metaflag) {
  lua_State *L = W->L;
  TValue *o;
  int t;
  if (++W->depth > PLUTO_MAXDEPTH)
    w_error(W, "Persisted data nested too deeply");
  luaL_checkstack(L, PLUTO_LEVELSLOTS, "persisted data nested too deeply");
  o = L->top - 1;
  t = ttype(o);
  if (t == LUA_TNIL) {
    w_byte(W, PLUTO_TNIL);
    W->depth--;
    return;
  }
  {  /* written before? */
    uint64_t key;
    lu_int32 ref = refkey(o, &key) ? reflookup(W, key, t) : 0;
    if (ref != 0) {
      w_byte(W, PLUTO_TREF);
      w_varint(W, ref);
      W->depth--;
      return;
    }
  }
  if (W->counter == 0xFFFFFFFFu)
    w_error(W, "Too many values to persist");
  W->counter++;
  /* a NaN equals nothing: it takes its number but is never referred to */
  refadd(W);
  /* a permanent is written as its key (prototypes and upvalues never are) */
  if (t != LUA_TPROTO && t != LUA_TUPVAL) {
    lua_pushvalue(L, -1);
    lua_gettable(L, W->perms);
    if (!lua_isnil(L, -1)) {
      w_byte(W, PLUTO_TPERMANENT);
      persistpushed(W, 1);
      W->depth--;
      return;
    }
    lua_pop(L, 1);
  }
  w_byte(W, t);
  switch (t) {
    case LUA_TBOOLEAN:
      w_byte(W, lua_toboolean(L, -1));
      break;
    case LUA_TLIGHTUSERDATA: {
      uintptr_t p = (uintptr_t)lua_touserdata(L, -1);
      if (p > 0xFFFFFFFFu)
        w_error(W, "Light userdata does not fit in 32 bits");
      w_u32(W, (lu_int32)p);
      break;
    }
    case LUA_TNUMBER:
      w_double(W, nvalue(L->top - 1));
      break;
    case LUA_TSTRING: {
      size_t len;
      const char *s = lua_tolstring(L, -1, &len);
      if (len > 0xFFFFFFFFu)
        w_error(W, "String too long to persist");
      w_varint(W, (lu_int32)len);
      w_block(W, s, len);
      break;
    }
    case LUA_TTABLE: persisttable(W, metaflag); break;
    case LUA_TFUNCTION: persistfunction(W); break;
    case LUA_TUSERDATA: persistuserdata(W); break;
    case LUA_TTHREAD: persistthread(W); break;
    case LUA_TPROTO: persistproto(W); break;
    case LUA_TUPVAL: persistupval(W); break;
    default: w_error(W, "Unknown type to persist");
  }
  W->depth--;
}


LUALIB_API void pluto_persist (lua_State *L, lua_Writer writer, void *ud) {
  /* the state is large: keep it off the C stack of deep recursions */
  WriteState *W = (WriteState *)lua_newuserdata(L, sizeof(WriteState));
  lua_insert(L, 2);  /* perms, W, root */
  W->L = L;
  W->writer = writer;
  W->ud = ud;
  W->perms = 1;
  W->counter = 0;
  W->depth = 0;
  W->n = 0;
  W->slots = NULL;
  W->mask = 0;
  W->used = 0;
  W->anchored = 0;
  lua_pushnil(L);
  lua_insert(L, 2);
  W->mapidx = 2;
  lua_newtable(L);
  lua_insert(L, 2);  /* perms, anchor, map, W, root */
  W->anchor = 2;
  W->mapidx = 3;
  refalloc(W, REFMAP_INITIAL);
  persistvalue(W, 1);
  w_flush(W);
  lua_remove(L, 2);
  lua_remove(L, 2);
  lua_remove(L, 2);  /* perms, root */
}

/* }====================================================== */


/*
** {======================================================
** Reading
** =======================================================
*/

typedef struct ReadState {
  lua_State *L;
  const unsigned char *p;  /* next byte */
  const unsigned char *end;
  int perms;  /* stack index of the permanents table */
  int reftable;  /* stack index: reference number -> value */
  int pending;  /* stack index: closures whose prototype is not read yet */
  Proto *boxproto;  /* prototype of every upvalue box of this read */
  int counter;  /* last reference number given */
  int depth;
} ReadState;


static void r_error (ReadState *R, const char *why) {
  luaL_error(R->L, "Corrupt persisted data (%s)", why);
}


static size_t r_left (ReadState *R) {
  return (size_t)(R->end - R->p);
}


static const unsigned char *r_block (ReadState *R, size_t n) {
  const unsigned char *b = R->p;
  if (r_left(R) < n) r_error(R, "unexpected end");
  R->p += n;
  return b;
}


static int r_byte (ReadState *R) {
  return *r_block(R, 1);
}


static lu_int32 r_u32 (ReadState *R) {
  const unsigned char *b = r_block(R, 4);
  return (lu_int32)b[0] | (lu_int32)b[1] << 8 | (lu_int32)b[2] << 16 |
         (lu_int32)b[3] << 24;
}


static int r_int (ReadState *R) {
  lu_int32 v = r_u32(R);
  return (v & 0x80000000u) ? -(int)((~v) & 0x7FFFFFFFu) - 1 : (int)v;
}


/* a count of items that take at least `minsize' bytes each */
static int r_count (ReadState *R, size_t minsize) {
  int n = r_int(R);
  if (n < 0 || (size_t)n > r_left(R) / minsize) r_error(R, "bad count");
  return n;
}


static lu_int32 r_varint (ReadState *R) {
  lu_int32 v = 0;
  int shift, b;
  for (shift = 0; shift < 35; shift += 7) {
    b = r_byte(R);
    if (shift == 28 && (b & 0xF0) != 0) r_error(R, "bad varint");
    v |= (lu_int32)(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return v;
  }
  r_error(R, "bad varint");
  return 0;
}


static double r_double (ReadState *R) {
  const unsigned char *b = r_block(R, 8);
  uint64_t bits = 0;
  double d;
  int i;
  for (i = 7; i >= 0; i--) bits = bits << 8 | b[i];
  memcpy(&d, &bits, 8);
  return d;
}


static void readany (ReadState *R, int metaflag);
static void readvalue (ReadState *R, int metaflag);


/* stores the value on top under reference number `ref' */
static void setref (ReadState *R, int ref) {
  lua_pushvalue(R->L, -1);
  lua_rawseti(R->L, R->reftable, ref);
}


/*
** The prototype a function or upvalue box has while it is being built: no
** constants or functions, one `return', an empty source name.
*/
static Proto *placeholder (lua_State *L, int nups, int withline) {
  Proto *f = luaF_newproto(L);
  f->source = luaS_newliteral(L, "");
  f->code = luaM_newvector(L, 1, Instruction);
  f->code[0] = CREATE_ABC(OP_RETURN, 0, 1, 0);
  f->sizecode = 1;
  if (withline) {
    f->lineinfo = luaM_newvector(L, 1, int);
    f->lineinfo[0] = 1;
    f->sizelineinfo = 1;
  }
  f->maxstacksize = 2;
  f->nups = cast_byte(nups);
  return f;
}


/* is the value on top one of this read's upvalue boxes? */
static int isbox (ReadState *R) {
  TValue *o = R->L->top - 1;
  return ttisfunction(o) && !clvalue(o)->c.isC &&
         clvalue(o)->l.p == R->boxproto && clvalue(o)->l.nupvalues == 1;
}


/* reads an upvalue box and returns its upvalue (the box stays pushed) */
static UpVal *readbox (ReadState *R) {
  readvalue(R, 1);
  if (!isbox(R)) r_error(R, "upvalue expected");
  return clvalue(R->L->top - 1)->l.upvals[0];
}


static void readtable (ReadState *R, int metaflag, int ref) {
  lua_State *L = R->L;
  if (r_int(R) != 0) {  /* special: a function builds it */
    readvalue(R, 1);
    lua_call(L, 0, 1);
    return;
  }
  lua_newtable(L);
  setref(R, ref);
  if (metaflag) {
    readvalue(R, 1);
    if (lua_istable(L, -1)) lua_setmetatable(L, -2);
    else if (lua_isnil(L, -1)) lua_pop(L, 1);
    else r_error(R, "metatable is not a table");
  }
  for (;;) {
    readvalue(R, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    readvalue(R, 1);
    lua_rawset(L, -3);
  }
}


static void readuserdata (ReadState *R, int ref) {
  lua_State *L = R->L;
  if (r_int(R) != 0) {  /* special: a function builds it */
    readvalue(R, 1);
    lua_call(L, 0, 1);
  }
  else {
    int len = r_count(R, 1);
    void *u = lua_newuserdata(L, (size_t)len);
    setref(R, ref);
    memcpy(u, r_block(R, (size_t)len), (size_t)len);
    readvalue(R, 1);
    if (lua_istable(L, -1)) {
      if (isbindingclass(L, -1))
        r_error(R, "userdata of a luabind class");
      lua_setmetatable(L, -2);
    }
    else if (lua_isnil(L, -1)) lua_pop(L, 1);
    else r_error(R, "metatable is not a table");
  }
  readvalue(R, 0);  /* the new environment */
  if (!lua_istable(L, -1)) r_error(R, "environment is not a table");
  lua_getfenv(L, -2);
  if (lua_istable(L, -1) && lua_getmetatable(L, -1))
    lua_setmetatable(L, -3);
  lua_pop(L, 1);
  lua_setfenv(L, -2);
}


static void readfunction (ReadState *R, int ref) {
  lua_State *L = R->L;
  int i, n = r_byte(R);
  Proto *p;
  Closure *cl;
  /* no collection can happen until the closure is pushed */
  p = placeholder(L, n, 1);
  cl = luaF_newLclosure(L, n, hvalue(gt(L)));
  cl->l.p = p;
  for (i = 0; i < n; i++) cl->l.upvals[i] = luaF_newupval(L);
  setclvalue(L, L->top, cl);
  incr_top(L);
  setref(R, ref);
  lua_pushvalue(L, -1);
  lua_pushboolean(L, 1);
  lua_rawset(L, R->pending);
  readany(R, 1);
  if (ttype(L->top - 1) != LUA_TPROTO) r_error(R, "prototype expected");
  p = gco2p(gcvalue(L->top - 1));
  if (p->nups != n) r_error(R, "wrong number of upvalues");
  cl->l.p = p;
  luaC_objbarrier(L, cl, p);
  lua_pop(L, 1);
  for (i = 0; i < n; i++) {
    UpVal *uv = readbox(R);
    cl->l.upvals[i] = uv;
    luaC_objbarrier(L, cl, uv);
    lua_pop(L, 1);
  }
  readvalue(R, 1);
  if (lua_istable(L, -1)) {
    cl->l.env = hvalue(L->top - 1);
    luaC_objbarrier(L, cl, cl->l.env);
  }
  else if (!lua_isnil(L, -1)) r_error(R, "environment is not a table");
  lua_pop(L, 1);
  lua_pushvalue(L, -1);
  lua_pushnil(L);
  lua_rawset(L, R->pending);
}


static void readupval (ReadState *R, int ref) {
  lua_State *L = R->L;
  Closure *box = luaF_newLclosure(L, 1, hvalue(gt(L)));
  UpVal *uv;
  box->l.p = R->boxproto;
  box->l.upvals[0] = luaF_newupval(L);
  setclvalue(L, L->top, box);
  incr_top(L);
  setref(R, ref);
  readvalue(R, 1);
  uv = box->l.upvals[0];
  setobj(L, uv->v, L->top - 1);
  luaC_barrier(L, uv, L->top - 1);
  lua_pop(L, 1);
}


/* a string read for a prototype, interned up to its first zero byte */
static TString *readname (ReadState *R) {
  lua_State *L = R->L;
  TString *ts;
  readvalue(R, 1);
  if (lua_type(L, -1) != LUA_TSTRING)
    r_error(R, "name expected");
  ts = luaS_new(L, lua_tostring(L, -1));
  lua_pop(L, 1);
  return ts;
}


static void readproto (ReadState *R) {
  lua_State *L = R->L;
  Proto *f = placeholder(L, 0, 0);
  int i, n;
  setptvalue2s(L, L->top, f);
  incr_top(L);
  /* each array is complete (nil or NULL filled) as soon as it is set */
  n = r_count(R, 1);
  f->k = luaM_newvector(L, n, TValue);
  for (i = 0; i < n; i++) setnilvalue(&f->k[i]);
  f->sizek = n;
  for (i = 0; i < n; i++) {
    int t;
    readvalue(R, 1);
    t = lua_type(L, -1);
    if (t != LUA_TNIL && t != LUA_TBOOLEAN && t != LUA_TNUMBER && t != LUA_TSTRING)
      r_error(R, "bad constant");
    setobj(L, &f->k[i], L->top - 1);
    luaC_barrier(L, f, L->top - 1);
    lua_pop(L, 1);
  }
  n = r_count(R, 1);
  f->p = luaM_newvector(L, n, Proto *);
  for (i = 0; i < n; i++) f->p[i] = NULL;
  f->sizep = n;
  for (i = 0; i < n; i++) {
    readany(R, 1);
    if (ttype(L->top - 1) != LUA_TPROTO) r_error(R, "prototype expected");
    f->p[i] = gco2p(gcvalue(L->top - 1));
    luaC_objbarrier(L, f, f->p[i]);
    lua_pop(L, 1);
  }
  n = r_count(R, 4);
  if (n < 1) r_error(R, "no code");
  luaM_reallocvector(L, f->code, f->sizecode, n, Instruction);
  f->sizecode = n;
  for (i = 0; i < n; i++) f->code[i] = (Instruction)r_u32(R);
  n = r_count(R, 1);
  f->upvalues = luaM_newvector(L, n, TString *);
  for (i = 0; i < n; i++) f->upvalues[i] = NULL;
  f->sizeupvalues = n;
  for (i = 0; i < n; i++) {
    f->upvalues[i] = readname(R);
    luaC_objbarrier(L, f, f->upvalues[i]);
  }
  n = r_count(R, 9);
  f->locvars = luaM_newvector(L, n, LocVar);
  for (i = 0; i < n; i++) {
    f->locvars[i].varname = NULL;
    f->locvars[i].startpc = f->locvars[i].endpc = 0;
  }
  f->sizelocvars = n;
  for (i = 0; i < n; i++) {
    f->locvars[i].varname = readname(R);
    luaC_objbarrier(L, f, f->locvars[i].varname);
    f->locvars[i].startpc = r_int(R);
    f->locvars[i].endpc = r_int(R);
  }
  f->source = readname(R);
  luaC_objbarrier(L, f, f->source);
  n = r_count(R, 4);
  f->lineinfo = luaM_newvector(L, n, int);
  for (i = 0; i < n; i++) f->lineinfo[i] = r_int(R);
  f->sizelineinfo = n;
  f->linedefined = r_int(R);
  f->lastlinedefined = r_int(R);
  f->nups = cast_byte(r_byte(R));
  f->numparams = cast_byte(r_byte(R));
  f->is_vararg = cast_byte(r_byte(R));
  f->maxstacksize = cast_byte(r_byte(R));
  if (!luaG_checkcode(f)) r_error(R, "bad code");
}


/*
** May execution resume at instruction `pc' of `p'?  Not outside the code,
** and not on the count word that follows a SETLIST with C == 0.
*/
static int validpc (const Proto *p, int pc) {
  int j;
  if (pc < 0 || pc >= p->sizecode) return 0;
  for (j = 0; j < pc; j++) {
    Instruction d = p->code[pc-1-j];
    if (!(GET_OPCODE(d) == OP_SETLIST && GETARG_C(d) == 0)) break;
  }
  return (j & 1) == 0;
}


/* one call frame as stored: slot indexes, result count, saved index */
typedef struct FrameRecord {
  int base, func, top, nresults, pc;
} FrameRecord;


/*
** Checks the frames of a thread read back against its stack (the values in
** the table at `slots') and its status.  A thread that may be resumed has
** only Lua frames above its base frame, except a C frame on top (the yield);
** every frame lies inside the stack and inside its caller's frame.
*/
static int checkframes (ReadState *R, int slots, int s, FrameRecord *fr,
                        int f, int status, int *maxtop) {
  lua_State *L = R->L;
  int i;
  *maxtop = 0;
  for (i = 0; i < f; i++) {
    FrameRecord *r = &fr[i];
    if (r->func < 0 || r->func >= s || r->base <= r->func || r->base > s ||
        r->top < r->base)
      return 0;
    if (i == 0) {
      if (r->top - r->base > LUAI_MAXCSTACK + LUA_MINSTACK) return 0;
    }
    else {
      FrameRecord *caller = &fr[i-1];
      Closure *cl;
      if (r->func < caller->base || r->func >= caller->top || r->nresults < -1 ||
          (r->nresults > 0 && r->nresults > caller->top - r->func))
        return 0;
      lua_rawgeti(L, slots, r->func + 1);
      if (!lua_isfunction(L, -1)) return 0;
      cl = clvalue(L->top - 1);
      if (cl->c.isC) {
        if (r->top - r->base > LUAI_MAXCSTACK + LUA_MINSTACK) return 0;
        if (status == LUA_YIELD && i != f - 1) return 0;
      }
      else {
        Proto *p = cl->l.p;
        lua_pushvalue(L, -1);
        lua_rawget(L, R->pending);
        if (!lua_isnil(L, -1)) return 0;  /* its prototype is not read yet */
        lua_pop(L, 1);
        if (r->top != r->base + p->maxstacksize || !validpc(p, r->pc)) return 0;
        /* a resumed frame below the top continues after its call */
        if (status == LUA_YIELD && i != f - 1 &&
            (r->pc < 1 || (GET_OPCODE(p->code[r->pc - 1]) != OP_CALL &&
                           GET_OPCODE(p->code[r->pc - 1]) != OP_TAILCALL)))
          return 0;
      }
      lua_pop(L, 1);
    }
    if (r->top > *maxtop) *maxtop = r->top;
  }
  if (status == LUA_YIELD) {
    /* a yield from C leaves a Lua frame below it */
    if (f < 2) return 0;
    lua_rawgeti(L, slots, fr[f-1].func + 1);
    if (clvalue(L->top - 1)->c.isC) {
      lua_pop(L, 1);
      if (f < 3) return 0;
      lua_rawgeti(L, slots, fr[f-2].func + 1);
      if (clvalue(L->top - 1)->c.isC) return 0;
    }
    lua_pop(L, 1);
  }
  return 1;
}


/* takes an upvalue created for a box off the collector's list of objects */
static void unlinkfromroot (global_State *g, GCObject *o) {
  GCObject **pp = &g->rootgc;
  while (*pp != o) pp = &(*pp)->gch.next;
  if (g->sweepgc == &o->gch.next) g->sweepgc = pp;
  *pp = o->gch.next;
}


static void readthread (ReadState *R, int ref) {
  lua_State *L = R->L;
  global_State *g = G(L);
  lua_State *T = lua_newthread(L);
  int tidx = lua_gettop(L);
  int slots, i, s, f, status, tbase, ttop, errfunc, maxtop, need, last;
  FrameRecord *fr;
  GCObject **tail;
  setref(R, ref);
  T->status = LUA_ERRRUN;  /* dead (not resumable) until complete */
  /* the stack slots, kept in a table until the thread is filled */
  s = r_count(R, 1);
  lua_createtable(L, s, 0);
  slots = lua_gettop(L);
  for (i = 1; i <= s; i++) {
    readvalue(R, 1);
    lua_rawseti(L, slots, i);
  }
  f = r_count(R, 20);
  if (f < 1 || f > PLUTO_MAXFRAMES) r_error(R, "bad frame count");
  fr = (FrameRecord *)lua_newuserdata(L, (size_t)f * sizeof(FrameRecord));
  for (i = 0; i < f; i++) {
    fr[i].base = r_int(R);
    fr[i].func = r_int(R);
    fr[i].top = r_int(R);
    fr[i].nresults = r_int(R);
    fr[i].pc = r_int(R);
  }
  status = r_byte(R);
  tbase = r_int(R);
  ttop = r_int(R);
  errfunc = r_int(R);
  if (status >= LUA_ERRRUN && status <= LUA_ERRERR) {
    /* died of an error: it can never run again; keep only its base frame */
    f = 1;
    fr[0].func = 0;
    fr[0].base = 1;
    fr[0].top = 1 + LUA_MINSTACK;
    if (s < 1) s = 1;
    ttop = s;
    tbase = 1;
    errfunc = 0;
  }
  else if (status != 0 && status != LUA_YIELD) r_error(R, "bad thread status");
  if (!checkframes(R, slots, s, fr, f, status, &maxtop)) r_error(R, "bad frame");
  if (tbase < fr[f-1].base || tbase > ttop || ttop > s)
    r_error(R, "bad stack top");
  if (errfunc != 0 && (errfunc < 0 || errfunc % (int)sizeof(TValue) != 0 ||
                       errfunc / (int)sizeof(TValue) >= s))
    r_error(R, "bad error function");
  /* fill the thread: no collection can happen from here to the upvalues */
  need = (maxtop > s ? maxtop : s) + LUA_MINSTACK;
  if (T->stacksize - EXTRA_STACK - 1 < need) luaD_reallocstack(T, need);
  if (T->size_ci < 2 * f) luaD_reallocCI(T, 2 * f);
  for (i = 0; i < s; i++) {
    lua_rawgeti(L, slots, i + 1);
    setobj2s(T, T->stack + i, L->top - 1);
    lua_pop(L, 1);
  }
  for (i = s; i <= need; i++) setnilvalue(T->stack + i);
  for (i = 0; i < f; i++) {
    CallInfo *ci = T->base_ci + i;
    ci->base = T->stack + fr[i].base;
    ci->func = T->stack + fr[i].func;
    ci->top = T->stack + fr[i].top;
    ci->nresults = fr[i].nresults;
    ci->tailcalls = 0;
    ci->savedpc = (i > 0 && isLua(ci)) ? ci_func(ci)->l.p->code + fr[i].pc : NULL;
  }
  T->ci = T->base_ci + f - 1;
  T->savedpc = T->ci->savedpc;
  T->base = T->stack + tbase;
  T->top = T->stack + ttop;
  T->errfunc = errfunc;
  lua_pop(L, 2);  /* frame records and slots */
  /* open upvalues, highest slot first */
  tail = &T->openupval;
  last = ttop;
  for (;;) {
    UpVal *uv;
    int idx;
    readvalue(R, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!isbox(R)) r_error(R, "upvalue expected");
    uv = clvalue(L->top - 1)->l.upvals[0];
    idx = r_int(R);
    if (idx < 0 || idx >= last) r_error(R, "bad open upvalue");
    if (uv->v != &uv->u.value) r_error(R, "upvalue opened twice");
    last = idx;
    unlinkfromroot(g, obj2gco(uv));
    uv->v = T->stack + idx;
    uv->marked = luaC_white(g);
    uv->next = NULL;
    *tail = obj2gco(uv);
    tail = &uv->next;
    uv->u.l.prev = &g->uvhead;
    uv->u.l.next = g->uvhead.u.l.next;
    uv->u.l.next->u.l.prev = uv;
    g->uvhead.u.l.next = uv;
    lua_pop(L, 1);
  }
  T->status = cast_byte(status);
  lua_settop(L, tidx);
}


static void readany (ReadState *R, int metaflag) {
  lua_State *L = R->L;
  lu_int32 tag;
  int ref;
  if (++R->depth > PLUTO_MAXDEPTH) r_error(R, "nested too deeply");
  luaL_checkstack(L, PLUTO_LEVELSLOTS, "persisted data nested too deeply");
  tag = r_varint(R);
  if (tag == PLUTO_TNIL) {
    lua_pushnil(L);
    R->depth--;
    return;
  }
  if (tag == PLUTO_TREF) {
    lu_int32 n = r_varint(R);
    if (n >= 1 && n <= (lu_int32)R->counter) lua_rawgeti(L, R->reftable, (int)n);
    else lua_pushnil(L);
    R->depth--;
    return;
  }
  if (R->counter == MAX_INT) r_error(R, "too many values");
  ref = ++R->counter;
  switch (tag) {
    case LUA_TBOOLEAN: lua_pushboolean(L, r_byte(R) != 0); break;
    case LUA_TLIGHTUSERDATA:
      lua_pushlightuserdata(L, (void *)(uintptr_t)r_u32(R));
      break;
    case LUA_TNUMBER: lua_pushnumber(L, r_double(R)); break;
    case LUA_TSTRING: {
      lu_int32 len = r_varint(R);
      if (len > r_left(R)) r_error(R, "string past the end");
      lua_pushlstring(L, (const char *)r_block(R, len), len);
      break;
    }
    case LUA_TTABLE: readtable(R, metaflag, ref); break;
    case LUA_TFUNCTION: readfunction(R, ref); break;
    case LUA_TUSERDATA: readuserdata(R, ref); break;
    case LUA_TTHREAD: readthread(R, ref); break;
    case LUA_TPROTO: readproto(R); break;
    case LUA_TUPVAL: readupval(R, ref); break;
    case PLUTO_TPERMANENT:
      readvalue(R, 1);
      lua_gettable(L, R->perms);
      break;
    default: r_error(R, "bad tag");
  }
  setref(R, ref);
  R->depth--;
}


/*
** Reads a value that scripts may see: prototypes are Lua's internal objects
** and stand only where a function's prototype is read (readany).
*/
static void readvalue (ReadState *R, int metaflag) {
  readany(R, metaflag);
  if (ttype(R->L->top - 1) == LUA_TPROTO) r_error(R, "misplaced prototype");
}


LUALIB_API void pluto_unpersist (lua_State *L, lua_Reader reader, void *ud) {
  ReadState R;
  size_t size;
  const char *s;
  int pieces = 0;
  /* gather the input into one string at index 2 */
  while ((s = (*reader)(L, ud, &size)) != NULL && size > 0) {
    lua_pushlstring(L, s, size);
    if (++pieces == 32) {
      lua_concat(L, pieces);
      pieces = 1;
    }
  }
  if (pieces == 0) lua_pushliteral(L, "");
  else lua_concat(L, pieces);
  s = lua_tolstring(L, 2, &size);
  R.L = L;
  R.p = (const unsigned char *)s;
  R.end = R.p + size;
  R.perms = 1;
  R.counter = 0;
  R.depth = 0;
  lua_newtable(L);
  R.reftable = 3;
  lua_newtable(L);
  R.pending = 4;
  R.boxproto = placeholder(L, 1, 1);
  setptvalue2s(L, L->top, R.boxproto);
  incr_top(L);  /* 5 */
  readvalue(&R, 1);
  lua_replace(L, 2);
  lua_settop(L, 2);  /* perms, result */
}

/* }====================================================== */


/*
** {======================================================
** The library
** =======================================================
*/

/* the growing buffer of `persist' */
typedef struct Buffer {
  lua_Alloc alloc;
  void *ud;
  char *data;
  size_t size;
  size_t capacity;
} Buffer;


static int bufferwriter (lua_State *L, const void *p, size_t size, void *ud) {
  Buffer *b = (Buffer *)ud;
  (void)L;
  if (size > b->capacity - b->size) {
    size_t cap = b->capacity ? b->capacity : 256;
    char *d;
    while (size > cap - b->size) {
      if (cap > ((size_t)-1) / 2) return 1;
      cap *= 2;
    }
    d = (char *)b->alloc(b->ud, b->data, b->capacity, cap);
    if (d == NULL) return 1;
    b->data = d;
    b->capacity = cap;
  }
  memcpy(b->data + b->size, p, size);
  b->size += size;
  return 0;
}


static int persist_body (lua_State *L) {
  Buffer *b = (Buffer *)lua_touserdata(L, 3);
  lua_settop(L, 2);
  pluto_persist(L, bufferwriter, b);
  return 0;
}


static int persist (lua_State *L) {
  Buffer b;
  int status;
  lua_settop(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  b.alloc = lua_getallocf(L, &b.ud);
  b.data = NULL;
  b.size = b.capacity = 0;
  lua_pushcfunction(L, persist_body);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushlightuserdata(L, &b);
  status = lua_pcall(L, 3, 0, 0);
  if (status == 0) lua_pushlstring(L, b.data, b.size);
  if (b.data) b.alloc(b.ud, b.data, b.capacity, 0);
  if (status != 0) lua_error(L);
  return 1;
}


typedef struct StringSource {
  const char *s;
  size_t size;
} StringSource;


static const char *stringreader (lua_State *L, void *ud, size_t *size) {
  StringSource *src = (StringSource *)ud;
  (void)L;
  if (src->size == 0) return NULL;
  *size = src->size;
  src->size = 0;
  return src->s;
}


static int unpersist_body (lua_State *L) {
  StringSource *src = (StringSource *)lua_touserdata(L, 2);
  lua_settop(L, 1);
  lua_gc(L, LUA_GCSTOP, 0);
  pluto_unpersist(L, stringreader, src);
  return 1;
}


static int unpersist (lua_State *L) {
  StringSource src;
  int status;
  lua_settop(L, 2);
  src.s = luaL_checklstring(L, 2, &src.size);
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushcfunction(L, unpersist_body);
  lua_pushvalue(L, 1);
  lua_pushlightuserdata(L, &src);
  status = lua_pcall(L, 2, 1, 0);
  lua_gc(L, LUA_GCRESTART, 0);  /* whatever happened */
  if (status != 0) lua_error(L);
  return 1;
}


static const luaL_Reg pluto_funcs[] = {
  {"persist", persist},
  {"unpersist", unpersist},
  {NULL, NULL}
};


LUALIB_API int luaopen_pluto (lua_State *L) {
  luaL_register(L, LUA_PLUTOLIBNAME, pluto_funcs);
  return 1;
}

/* }====================================================== */
