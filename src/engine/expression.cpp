// Reading a code text into its program, and running it.
#include "engine/expression.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/random.h"
#include "base/report.h"
#include "base/text_codec.h"
#include "engine/flow_runtime.h"
#include "engine/status_access.h"
#include "engine/stage_world.h"

namespace {

constexpr const char* kObjectNames[] = {"my", "tg", "tg1", "tg2", "tg3", "tg4", "pl", "sys"};
constexpr int kObjMy = 0, kObjPl = 6, kObjSys = 7;

// Character statuses by name: the status number shared with conditions and status
// operations, and for v1..v8 the character variable.
struct sStatusName {
  const char* name;
  int status;
  int var;
};
constexpr sStatusName kStatusNames[] = {
    {"v1", 0, 0},    {"v2", 0, 1},      {"v3", 0, 2},       {"v4", 0, 3},     {"v5", 0, 4},
    {"v6", 0, 5},    {"v7", 0, 6},      {"v8", 0, 7},       {"hp", 1, 0},     {"sp", 2, 0},
    {"mhp", 3, 0},   {"msp", 4, 0},     {"cid", 5, 0},      {"z", 6, 0},      {"mark", 7, 0},
    {"sight", 8, 0}, {"power", 9, 0},   {"imp", 10, 0},     {"def", 11, 0},   {"impd", 12, 0},
    {"stop", 13, 0}, {"getsc", 14, 0}};
constexpr const char* kSystemNames[] = {"time", "scrlx", "scrly", "score", "life"};

enum eTokKind : uint8_t { TOK_NUM, TOK_VAR, TOK_STATUS, TOK_SYS, TOK_OP, TOK_SLOT };

struct sTok {
  eTokKind kind = TOK_NUM;
  char op = 0;
  uint8_t obj = 0;     // status tokens: the object
  uint8_t family = 0;  // variables: 0 common, 1 stage
  int16_t status = 0;  // status or system number
  int32_t index = 0;   // variable index, character variable, or slot number
  int32_t value = 0;   // numbers
};

// One reduction: values[result] = values[left] op values[right]. For "=" `token` is the
// operand token assigned to, or -1 when the left side is not one (refused).
struct sStep {
  char op = 0;
  int left = 0, right = 0, result = 0;
  int token = -1;
};

enum eFlatError : uint8_t { FLAT_OK, FLAT_UNKNOWN_OBJECT, FLAT_SYS_STATUS, FLAT_OPERATOR };

// A flat text: its tokens in reading order and the reductions of both readings.
struct sFlat {
  std::vector<sTok> toks;
  std::vector<std::string> words;  // each token as written, for messages and the trace
  // Reads grouped by kind (reads have no effects, so their order is free): numbers are
  // in `init` already, the others are read into it by kind, one tight loop each.
  std::vector<int64_t> init;
  std::vector<int> vars, statuses, systems, slots;
  std::vector<uint8_t> objects;  // named objects (checked before anything is read)
  eFlatError error = FLAT_OK;
  std::string errorName;  // unknown object name (Shift-JIS)
  std::array<std::vector<sStep>, 2> steps;  // [0] plain, [1] compatibility switch
  std::array<bool, 2> opError{};            // that reading meets an operator without operands
  int lastOperand = -1;                     // token index, -1 none
};

// A piece of flat text: literal characters, or the value of a slot.
struct sPiece {
  std::string text;
  int slot = -1;
};

}  // namespace

enum eSlotKind : uint8_t { SLOT_GROUP, SLOT_RAND, SLOT_NO_CLOSE_GROUP, SLOT_NO_CLOSE_CALL, SLOT_TOO_DEEP };

struct sCodeText {
  struct sSlot {
    eSlotKind kind = SLOT_GROUP;
    std::string source;  // the group or call as written (Shift-JIS), for messages and the trace
    std::vector<std::unique_ptr<sCodeText>> parts;  // the group's text, or the call's non-empty arguments
    int argCount = 0;
  };
  std::vector<sSlot> slots;  // in the order they are worked
  bool stopped = false;      // the last slot is an error: no flat text follows
  // A word made of a slot's value and other characters is read only once the value is
  // known (rare); otherwise the flat text is read here once.
  bool dynamic = false;
  std::vector<sPiece> pieces;
  sFlat flat;
};

namespace {

bool IsOpWord(std::string_view w) {
  return w.size() == 1 && std::strchr("=+-*/%", w[0]) != nullptr && w[0] != 0;
}

int OpLevel(char op) { return op == '=' ? 2 : (op == '+' || op == '-') ? 1 : 0; }

void ClassifyWord(const std::string& w, int obj, sTok& t) {
  t.obj = static_cast<uint8_t>(obj);
  if (IsOpWord(w)) {
    t.kind = TOK_OP;
    t.op = w[0];
    return;
  }
  if (w[0] == 'C' || w[0] == 'S') {
    t.kind = TOK_VAR;
    t.family = w[0] == 'C' ? 0 : 1;
    t.index = CodeAtoi(std::string_view(w).substr(1));
    return;
  }
  for (const sStatusName& s : kStatusNames)
    if (w == s.name) {
      t.kind = TOK_STATUS;
      t.status = static_cast<int16_t>(s.status);
      t.index = s.var;
      return;
    }
  for (int i = 0; i < 5; ++i)
    if (w == kSystemNames[i]) {
      t.kind = TOK_SYS;
      t.status = static_cast<int16_t>(i);
      return;
    }
  t.kind = TOK_NUM;
  t.value = CodeAtoi(w);
}

// Works out the reductions of one reading over the token list.
void Schedule(sFlat& f, bool compat) {
  struct sItem {
    bool op;
    char c;
    int value;  // index into the values
    int token;  // operand token, -1 for a result
  };
  std::vector<sItem> items;
  items.reserve(f.toks.size());
  for (size_t i = 0; i < f.toks.size(); ++i) {
    const sTok& t = f.toks[i];
    items.push_back({t.kind == TOK_OP, t.op, static_cast<int>(i), static_cast<int>(i)});
  }
  std::vector<sStep>& steps = f.steps[compat ? 1 : 0];
  int next = static_cast<int>(f.toks.size());
  for (int level = 0; level <= 2; ++level) {
    for (;;) {
      size_t i = 0;
      while (i < items.size() && !(items[i].op && OpLevel(items[i].c) == level)) ++i;
      if (i == items.size()) break;
      if (i == 0 || i + 1 >= items.size() || items[i - 1].op || items[i + 1].op) {
        f.opError[compat ? 1 : 0] = true;
        return;
      }
      sStep s;
      s.op = items[i].c;
      s.left = items[i - 1].value;
      s.right = items[i + 1].value;
      s.result = next++;
      if (s.op == '=') {
        const int tok = items[i - 1].token;
        const bool assignable = tok >= 0 && (f.toks[static_cast<size_t>(tok)].kind == TOK_VAR ||
                                             f.toks[static_cast<size_t>(tok)].kind == TOK_STATUS ||
                                             f.toks[static_cast<size_t>(tok)].kind == TOK_SYS);
        s.token = assignable ? tok : -1;
      }
      steps.push_back(s);
      const sItem result{false, 0, s.result, -1};
      if (compat) {
        // The result takes the place of the left operand and the operator; the right
        // operand stays where it was.
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i - 1), items.begin() + static_cast<std::ptrdiff_t>(i + 1));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(i - 1), result);
      } else {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i - 1), items.begin() + static_cast<std::ptrdiff_t>(i + 2));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(i - 1), result);
      }
    }
  }
}

// Reads a flat text given as pieces. False when a word mixes a slot's value with other
// characters (the caller reads it again once the values are known).
bool ReadFlat(const std::vector<sPiece>& pieces, sFlat& f) {
  f = sFlat{};
  int obj = kObjMy;
  bool anyToken = false, afterObject = false;
  std::string word;
  int wordSlot = -1;     // the word is exactly this slot
  bool wordMixed = false;
  auto endWord = [&]() -> bool {
    if (wordSlot >= 0 && !wordMixed) {
      sTok t;
      t.kind = TOK_SLOT;
      t.index = wordSlot;
      f.toks.push_back(t);
      f.words.emplace_back();
    } else if (!word.empty()) {
      sTok t;
      ClassifyWord(word, obj, t);
      if (t.kind == TOK_STATUS && obj == kObjSys && f.error == FLAT_OK) f.error = FLAT_SYS_STATUS;
      f.toks.push_back(t);
      f.words.push_back(word);
    } else {
      return true;
    }
    obj = kObjMy;
    anyToken = true;
    afterObject = false;
    word.clear();
    wordSlot = -1;
    wordMixed = false;
    return true;
  };
  auto objectName = [&]() {
    if (wordSlot >= 0) return false;  // a value before a full stop: read once it is known
    int n = -1;
    for (int i = 0; i < 8; ++i)
      if (word == kObjectNames[i]) n = i;
    if (n >= 0) {
      obj = n;
      if (std::find(f.objects.begin(), f.objects.end(), n) == f.objects.end()) f.objects.push_back(static_cast<uint8_t>(n));
    } else if (!anyToken || afterObject) {
      if (f.error == FLAT_OK) {
        f.error = FLAT_UNKNOWN_OBJECT;
        f.errorName = word;
      }
    } else {
      obj = kObjMy;  // dropped: the next operand is the runner's
    }
    afterObject = true;
    word.clear();
    return true;
  };
  for (const sPiece& p : pieces) {
    if (p.slot >= 0) {
      if (wordSlot >= 0 || !word.empty()) return false;
      wordSlot = p.slot;
      continue;
    }
    for (char ch : p.text) {
      if (ch == ' ') {
        endWord();
      } else if (ch == '.') {
        if (!objectName()) return false;
      } else {
        if (wordSlot >= 0) return false;
        word.push_back(ch);
      }
      if (f.error != FLAT_OK) break;
    }
    if (f.error != FLAT_OK) break;
  }
  if (f.error == FLAT_OK) endWord();
  if (f.error != FLAT_OK) {
    f.toks.clear();
    f.words.clear();
    return true;
  }
  for (size_t i = 0; i < f.toks.size(); ++i) {
    const sTok& t = f.toks[i];
    if (t.kind != TOK_OP) f.lastOperand = static_cast<int>(i);
    f.init.push_back(t.kind == TOK_NUM ? t.value : 0);
    const int at = static_cast<int>(i);
    switch (t.kind) {
      case TOK_VAR: f.vars.push_back(at); break;
      case TOK_STATUS: f.statuses.push_back(at); break;
      case TOK_SYS: f.systems.push_back(at); break;
      case TOK_SLOT: f.slots.push_back(at); break;
      default: break;
    }
  }
  Schedule(f, false);
  Schedule(f, true);
  return true;
}

// Index of the ")" matching the "(" at `open`, or npos.
size_t MatchParen(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}


std::unique_ptr<sCodeText> ReadText(std::string_view s, int depth) {
  auto t = std::make_unique<sCodeText>();
  size_t wordStart = 0;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) t->pieces.push_back({literal, -1});
    literal.clear();
  };
  auto addSlot = [&](sCodeText::sSlot slot) {
    flush();
    t->pieces.push_back({std::string(), static_cast<int>(t->slots.size())});
    t->slots.push_back(std::move(slot));
  };
  auto stop = [&](eSlotKind kind, std::string source) {
    sCodeText::sSlot slot;
    slot.kind = kind;
    slot.source = std::move(source);
    t->slots.push_back(std::move(slot));
    t->stopped = true;
    t->pieces.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    const char ch = s[i];
    if (ch == ' ') {
      literal.push_back(ch);
      wordStart = i + 1;
      ++i;
      continue;
    }
    if (ch != '(') {
      literal.push_back(ch);
      ++i;
      continue;
    }
    if (i == wordStart) {
      const size_t close = MatchParen(s, i);
      if (close == std::string_view::npos) {
        stop(SLOT_NO_CLOSE_GROUP, std::string(s.substr(i)));
        return t;
      }
      if (depth + 1 > kCodeMaxDepth) {
        stop(SLOT_TOO_DEEP, std::string(s.substr(i, close + 1 - i)));
        return t;
      }
      sCodeText::sSlot slot;
      slot.kind = SLOT_GROUP;
      slot.source = std::string(s.substr(i, close + 1 - i));
      slot.parts.push_back(ReadText(s.substr(i + 1, close - i - 1), depth + 1));
      addSlot(std::move(slot));
      i = close + 1;
      continue;
    }
    // A name before "(": the characters from the word start. Only "rand" is a function;
    // any other name stays as it is written and the scan goes on after the "(".
    const size_t nameStart = wordStart;
    const std::string_view name = s.substr(nameStart, i - nameStart);
    // A group inside the name brings its parentheses with it, so "rand" is always plain
    // text of this word, the last characters of `literal`.
    if (name != "rand") {
      literal.push_back(ch);
      ++i;
      continue;
    }
    const size_t close = MatchParen(s, i);
    if (close == std::string_view::npos) {
      stop(SLOT_NO_CLOSE_CALL, std::string(name));
      return t;
    }
    if (depth + 1 > kCodeMaxDepth) {
      stop(SLOT_TOO_DEEP, std::string(s.substr(nameStart, close + 1 - nameStart)));
      return t;
    }
    sCodeText::sSlot slot;
    slot.kind = SLOT_RAND;
    slot.source = std::string(s.substr(nameStart, close + 1 - nameStart));
    // Arguments: split at commas outside nested parentheses.
    const std::string_view inner = s.substr(i + 1, close - i - 1);
    int nest = 0;
    size_t argStart = 0;
    for (size_t k = 0; k <= inner.size(); ++k) {
      if (k == inner.size() || (inner[k] == ',' && nest == 0)) {
        std::string_view arg = inner.substr(argStart, k - argStart);
        // Only an empty argument is left out; one of spaces reads as 0.
        if (!arg.empty()) {
          slot.parts.push_back(ReadText(arg, depth + 1));
          ++slot.argCount;
        }
        argStart = k + 1;
      } else if (inner[k] == '(') {
        ++nest;
      } else if (inner[k] == ')') {
        --nest;
      }
    }
    literal.resize(literal.size() - name.size());  // the call replaces its name too
    const bool bad = slot.argCount != 2;
    addSlot(std::move(slot));
    if (bad) {
      // The arguments are worked, then the call stops the code.
      t->stopped = true;
      t->pieces.clear();
      return t;
    }
    i = close + 1;
  }
  flush();
  if (!ReadFlat(t->pieces, t->flat)) t->dynamic = true;
  return t;
}

// ---------------------------------------------------------------- running

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

std::string Utf8(std::string_view sjis) { return SjisToUtf8(std::string(sjis)); }

struct sRun {
  sCodeContext& ctx;
  const cCodeProgram& program;
  std::vector<int> defeats;  // characters whose life an assignment brought to 0

  // The trace's lines are built only when someone reads them (eval-code).
  bool Tracing() const { return ctx.trace != nullptr; }
  void Trace(std::string line) {
    if (ctx.trace) ctx.trace->push_back(std::move(line));
  }
  // An error box (once a run of the game) and a report line (every time).
  void Message(const std::string& utf8, bool debugOnly) {
    Trace("message: " + utf8);
    WriteReportText("Code: " + utf8);
    if (debugOnly) {
      DebugBox(utf8);
    } else if (ctx.engine && !ctx.engine->m_bCodeBoxShown) {
      ctx.engine->m_bCodeBoxShown = true;
      ErrorBox(utf8);
    }
  }
  void Refuse(const std::string& why) {
    Trace("refused: " + why);
    WriteReport("Code refused: %s", why.c_str());
  }

  cChara* ObjectChara(int obj, bool& ok) {
    ok = true;
    cStageWorld& w = *ctx.world;
    switch (obj) {
      case 0: return ctx.self;
      case 1: case 2: case 3: case 4: case 5: {
        cChara* t = ctx.engine ? ctx.engine->Target(w, *ctx.self, obj <= 2 ? 0 : obj - 2) : nullptr;
        ok = t != nullptr;
        return t;
      }
      case 6: {
        cChara* p = w.Player();
        ok = p != nullptr;
        return p;
      }
      default: return nullptr;
    }
  }

  std::vector<int32_t>* Family(int family) {
    return family == 0 ? &ctx.world->m_CommonVars : &ctx.world->m_StageVars;
  }

  bool EvalText(const sCodeText& t, int32_t& value) {
    int32_t local[16];
    std::vector<int32_t> heap;
    int32_t* slotValues = local;
    if (t.slots.size() > 16) {
      heap.resize(t.slots.size());
      slotValues = heap.data();
    }
    for (size_t k = 0; k < t.slots.size(); ++k) {
      const sCodeText::sSlot& slot = t.slots[k];
      switch (slot.kind) {
        case SLOT_GROUP: {
          int32_t v = 0;
          if (!EvalText(*slot.parts[0], v)) return false;
          slotValues[k] = v;
          if (Tracing()) Trace("group " + Utf8(slot.source) + " = " + std::to_string(v));
          break;
        }
        case SLOT_RAND: {
          int32_t args[2] = {0, 0};
          for (size_t a = 0; a < slot.parts.size(); ++a) {
            int32_t v = 0;
            if (!EvalText(*slot.parts[a], v)) return false;
            if (a < 2) args[a] = v;
          }
          if (slot.argCount != 2) {
            Message("関数 rand の引数が不正です！", false);
            return false;
          }
          slotValues[k] = GameRandom().Range(args[0], args[1]);
          if (Tracing()) Trace("call " + Utf8(slot.source) + " = " + std::to_string(slotValues[k]));
          break;
        }
        case SLOT_NO_CLOSE_GROUP:
          Message("\")\"が見つかりません！", false);
          return false;
        case SLOT_NO_CLOSE_CALL:
          Message("関数 " + Utf8(slot.source) + " で\")\"が見つかりません！", false);
          return false;
        case SLOT_TOO_DEEP:
          Refuse("groups nested deeper than " + std::to_string(kCodeMaxDepth));
          return false;
      }
    }
    if (!t.dynamic) return RunFlat(t.flat, slotValues, value);
    // A value glued to other characters: the word is read now, as the text stands.
    std::string text;
    for (const sPiece& p : t.pieces) text += p.slot >= 0 ? std::to_string(slotValues[p.slot]) : p.text;
    sFlat flat;
    ReadFlat({sPiece{text, -1}}, flat);
    return RunFlat(flat, slotValues, value);
  }

  int64_t ReadVar(const sTok& t, bool& ok) {
    const std::vector<int32_t>& v = *Family(t.family);
    ok = t.index >= 0 && static_cast<size_t>(t.index) < v.size();
    return ok ? v[static_cast<size_t>(t.index)] : 0;
  }

  bool RunFlat(const sFlat& f, const int32_t* slotValues, int32_t& value) {
    switch (f.error) {
      case FLAT_OK: break;
      case FLAT_UNKNOWN_OBJECT:
        Message("オブジェクト \"" + Utf8(f.errorName) + ".\" が認識できません！", false);
        return false;
      case FLAT_SYS_STATUS:
        Refuse("a character status of sys");
        return false;
      default: return false;
    }
    // An object naming an empty target slot stops the code where it is named, before
    // anything of this text is read or assigned (no message).
    for (uint8_t o : f.objects) {
      bool ok = true;
      ObjectChara(o, ok);
      if (!ok) {
        if (Tracing()) Trace("stopped: object " + std::string(kObjectNames[o]) + " names an empty target slot");
        return false;
      }
    }
    const size_t nVals = f.toks.size() + f.steps[ctx.compat ? 1 : 0].size();
    int64_t local[48];
    std::vector<int64_t> heap;
    int64_t* vals = local;
    if (nVals > 48) {
      heap.resize(nVals);
      vals = heap.data();
    }
    cStageWorld& w = *ctx.world;
    std::copy(f.init.begin(), f.init.end(), vals);
    for (int i : f.slots) vals[i] = slotValues[f.toks[static_cast<size_t>(i)].index];
    for (int i : f.vars) {
      const sTok& t = f.toks[static_cast<size_t>(i)];
      bool ok;
      vals[i] = ReadVar(t, ok);
      if (!ok)
        WriteReport("Code reads %s%d outside its %zu variables: 0", t.family ? "S" : "C", t.index,
                    Family(t.family)->size());
    }
    for (int i : f.statuses) {
      const sTok& t = f.toks[static_cast<size_t>(i)];
      bool ok = true;
      const cChara* c = t.obj == kObjMy ? ctx.self : ObjectChara(t.obj, ok);
      if (!c) {
        vals[i] = 0;
      } else if (t.status == 0) {  // v1..v8, the commonest
        vals[i] = c->m_Vars[static_cast<size_t>(t.index & 7)];
      } else {
        vals[i] = ReadCharaStatus(*c, t.status, t.index);
      }
    }
    for (int i : f.systems) vals[i] = ReadCodeSystemStatus(w, *ctx.engine, f.toks[static_cast<size_t>(i)].status);
    if (ctx.trace) {
      std::string line = "tokens:";
      for (size_t i = 0; i < f.toks.size(); ++i) {
        const sTok& t = f.toks[i];
        line += ' ';
        if (t.kind == TOK_OP) {
          line += t.op;
        } else if (t.kind == TOK_NUM || t.kind == TOK_SLOT) {
          line += std::to_string(vals[i]);
        } else {
          if (t.obj != kObjMy) line += std::string(kObjectNames[t.obj]) + ".";
          line += Utf8(f.words[i]) + "(" + std::to_string(vals[i]) + ")";
        }
      }
      Trace(line);
    }
    const int reading = ctx.compat ? 1 : 0;
    int64_t last = f.lastOperand >= 0 ? vals[f.lastOperand] : 0;
    for (const sStep& s : f.steps[static_cast<size_t>(reading)]) {
      const int64_t a = vals[s.left], b = vals[s.right];
      int64_t r = 0;
      switch (s.op) {
        case '+': r = Wrap(a + b); break;
        case '-': r = Wrap(a - b); break;
        case '*': r = Wrap(a * b); break;
        case '/':
        case '%':
          if (b == 0) {
            Message("0除算が行われました！(" + Utf8(program.Text()) + ")", false);
            return false;
          }
          r = Wrap(s.op == '/' ? a / b : a % b);
          break;
        case '=':
          if (!Assign(f, s, b, r)) return false;
          break;
        default:
          Message("演算子のエラー（未定義？）", true);
          return false;
      }
      vals[s.result] = r;
      last = r;
      if (s.op != '=' && Tracing())
        Trace("reduce: " + std::to_string(a) + " " + s.op + " " + std::to_string(b) + " = " + std::to_string(r));
    }
    if (f.opError[static_cast<size_t>(reading)]) {
      Refuse("an operator without an operand on each side");
      return false;
    }
    value = static_cast<int32_t>(last);
    return true;
  }

  bool Assign(const sFlat& f, const sStep& s, int64_t v, int64_t& stored) {
    if (s.token < 0) {
      Refuse("the left side of = is not a variable or a status");
      return false;
    }
    const sTok& t = f.toks[static_cast<size_t>(s.token)];
    cStageWorld& w = *ctx.world;
    auto name = [&] {
      return (t.obj != kObjMy && t.kind == TOK_STATUS ? std::string(kObjectNames[t.obj]) + "." : "") + Utf8(f.words[static_cast<size_t>(s.token)]);
    };
    switch (t.kind) {
      case TOK_VAR: {
        std::vector<int32_t>& vars = *Family(t.family);
        if (t.index < 0 || static_cast<size_t>(t.index) >= vars.size()) {
          Refuse(name() + " is outside the " + std::to_string(vars.size()) + " variables");
          return false;
        }
        stored = std::clamp<int64_t>(v, kCodeVarMin, kCodeVarMax);
        vars[static_cast<size_t>(t.index)] = static_cast<int32_t>(stored);
        break;
      }
      case TOK_STATUS: {
        // The object again: reading it could not fail (empty slots stopped the code before).
        bool ok = true;
        cChara* c = t.obj == kObjMy ? ctx.self : ObjectChara(t.obj, ok);
        if (t.status == 0 && c && !c->m_bRemove && !Tracing()) {  // v1..v8, the commonest
          stored = std::clamp<int64_t>(v, kCodeVarMin, kCodeVarMax);
          c->m_Vars[static_cast<size_t>(t.index & 7)] = static_cast<int32_t>(stored);
          return true;
        }
        if (!c || c->m_bRemove) {
          if (Tracing()) Trace("stopped: " + name() + " has left the stage");
          return false;
        }
        stored = WriteCodeStatus(w, *c, t.status, t.index, v);
        if (t.status == 1 && c != ctx.self && c->m_nHp < 1) defeats.push_back(c->m_nId);
        break;
      }
      case TOK_SYS: stored = WriteCodeSystemStatus(w, *ctx.engine, t.status, v); break;
      default: return false;
    }
    if (Tracing()) Trace("assign: " + name() + " = " + std::to_string(stored) + (stored != v ? " (from " + std::to_string(v) + ")" : ""));
    return true;
  }
};

}  // namespace

int32_t CodeAtoi(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
  }
  if (neg) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

cCodeProgram::cCodeProgram(std::string_view text) : m_Text(text), m_pRoot(ReadText(m_Text, 0)) {}
cCodeProgram::~cCodeProgram() = default;

int32_t EvaluateCode(const cCodeProgram& program, sCodeContext& ctx, bool& ok) {
  ok = false;
  if (!ctx.world || !ctx.engine || !ctx.self) return 0;
  sRun run{ctx, program, {}};
  int32_t value = 0;
  ok = run.EvalText(program.Root(), value);
  // Others brought to 0 life are defeated in this update, once the code has run.
  for (int id : run.defeats)
    if (cChara* c = ctx.world->FindChara(id); c && !c->m_bRemove && !c->m_bDead && c->m_nHp <= 0)
      ctx.world->DefeatChara(*c);
  return ok ? value : 0;
}

bool RunCodeProgram(const cCodeProgram& program, sCodeContext& ctx) {
  bool ok = false;
  EvaluateCode(program, ctx, ok);
  return ok;
}
