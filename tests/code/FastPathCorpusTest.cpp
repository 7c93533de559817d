// The machine's fast paths must not change what code does: each snippet runs on the virtual
// machine with the fast paths off, on word by word, and on with the decoded steps, and must give
// the same result, console lines, error text, variables, branch count, message pumps and errors
// shown every way (and the expected ones).
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "base/ErrorSink.h"
#include "option/Option_Main.h"
#include "room/Room_Class.h"
#include "testlib/TestHelpers.h"
#include "FastPathCorpusCases.h"
#include "TreeExecSupport.h"
#include "code/Code_CodeGen.h"
#include "code/VM_Exec.h"
#include "code/VM_WordLoop.h"
#include "os/OS_Messages.h"
#include "platform/GrowArray.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Math.h"
#include "graphics/Graphics_Window.h"
#include "run/Run_ErrorReport.h"

namespace {

using namespace treetest;

using corpus::Corpus;
using corpus::SelectChainSource;
using corpus::Snippet;

// crowd(a): locals c0 .. c69 made in turn, each a whole variable's copy (c0 the argument's) or,
// every fifth, an element's; more locals than a list has buckets, so that some are made where
// their bucket holds another. After a recursive call, locals stored again (one of them over a
// text) and an instance variable stored from one.
std::string CrowdScript() {
  std::string s = "var c0";
  for (int k = 1; k < 70; ++k) s += ", c" + std::to_string(k);
  s += ", t, r; c0 = argument0;";
  for (int k = 1; k < 70; ++k) {
    const std::string name = "c" + std::to_string(k);
    s += k % 5 == 0 ? " " + name + " = data[" + std::to_string(k % 3) + "];"
                    : " " + name + " = c" + std::to_string(k - 1) + ";";
  }
  s += " t = \"x\"; r = 0; if (argument0 > 0) r = crowd(argument0 - 1);"
       " c3 = c69; c64 = c2; t = c1; crowd_v = c5; c65 = data[1];"
       " return r * 3 + c69 + c64 * 10 + c3 * 100 + t * 1000 + crowd_v";
  return s;
}

class FastPathCorpus : public TreeExecTest {
 protected:
  void SetUp() override {
    TreeExecTest::SetUp();
    g_VM.UseVM = true;
    Code_SetGeneratorHook(CodeGen_GenerateForEntry);
    RegisterBuiltinFunction("string", StringOf, 1);
    RegisterBuiltinFunction("string_length", StringLength, 1);
    MarkBuiltinReadsArguments("string_length");  // call steps lend it texts
    MarkBuiltinKeepsRun("string_length");
    RegisterBuiltinFunction("scaled", Scaled, 2);
    MarkBuiltinKeepsRun("scaled");  // steps go on after it with the variables they found
    RegisterBuiltinFunction("label", Label, 1);
    MarkBuiltinKeepsRun("label");
    RegisterBuiltinFunction("checked", Checked, 1);
    MarkBuiltinKeepsRun("checked");
    RegisterBuiltinFunction("weigh", Weigh, 2);
    MarkBuiltinReadsArguments("weigh");
    MarkBuiltinKeepsRun("weigh");
    RegisterBuiltinFunction("letter", Letter, 2);
    MarkBuiltinReadsArguments("letter");
    MarkBuiltinKeepsRun("letter");
    RegisterBuiltinFunction("clear_self", ClearSelf, 0);
    RegisterBuiltinFunction("renew_globals", RenewGlobals, 0);
    RegisterBuiltinFunction("destroy_self", DestroySelf, 0);
    RegisterBuiltinFunction("signbit", SignBit, 1);
    RegisterBuiltinFunction("tagged", Tagged, 1);
    MarkBuiltinKeepsRun("tagged");  // (the calls after it find their variables' sites marked)
    RegisterBuiltinFunction("tag_of", TagOf, 1);
    MarkBuiltinKeepsRun("tag_of");
    RegisterBuiltinFunction("create_one", CreateOne, 0);
    RegisterBuiltinFunction("long_row", LongRow, 0);
    RegisterBuiltinFunction("replace_made", ReplaceMade, 1);
    RegisterBuiltinFunction("mark_made", MarkMade, 0);
    RegisterBuiltinVariable("px", GetPx, SetPx);
    RegisterBuiltinVariable("fx", GetPx, SetPx, &CInstance::i_x);
    RegisterBuiltinVariable("ry", GetRy, SetRy, &CInstance::i_y, StoreRy);
    RegisterBuiltinVariable("stores", GetStores, nullptr);
    AddScripts({
        {"add", "return argument0 + argument1"},
        {"keep_in", "if (argument0 < argument1) return argument1; if (argument0 > argument2) return argument2; return argument0"},
        {"upto", "var k, s; s = 0; for (k = 0; k < argument0; k += 1) s += k; return s"},
        {"between", "var lo; lo = 0; if (lo < argument0 && argument0 < argument1 || argument1 == lo) return 1; return 0"},
        {"tick", "global.calls += 1; return argument0"},
        {"swap_g", "global.g = \"t\"; var k; k = string_length(global.g); global.g = argument0 * 0.001; return k"},
        {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)"},
        {"sum3", "return argument0 * 100 + argument1 * 10 + argument2"},
        {"twice", "return argument0 + argument0"},
        {"second", "return argument1"},
        {"len_of", "var n; n = string_length(argument0) + 1; return n"},
        {"over_one", "if (argument0 <= 0) return string_length(argument1) * 100 + argument2;"
                     " return second(argument0 + 1) * 1000 + twice(argument0 - 1) + over_one(argument0 - 1, argument1 + \"a\", argument2)"},
        // A call of five arguments from a script with four in use, and the caller's five slots read
        // back after a call of one.
        {"sum4", "var k; k = five(argument3, argument2, argument1, argument0, 1);"
                 " return argument0 * 1000 + argument1 * 100 + argument2 * 10 + argument3 + k"},
        {"five", "var k; k = twice(argument0); return k + argument0 + argument1 + argument2 + argument3 + argument4"},
        {"six", "return argument0 + argument1 * 2 + argument2 * 3 + argument3 * 4 + argument4 * 5"
                    " + string_length(argument5) * 6 + twice(argument0)"},
        {"spread", "return sum3(argument0, twice(argument0), 1) + string_length(argument1) + add(argument0, argument0 mod 2)"},
        {"four_text", "return string_length(argument3) + argument0 + argument1 * argument2"},
        {"under", "if (argument0 <= 0) return 1; return argument0 * 3 + under(argument0 - 1) * 2"},
        {"looped", "repeat (2) { return argument0 * 2 } return 0"},
        {"rep_args", "var n; n = 0; repeat (argument0) n += 1; repeat (argument1) { repeat (argument0) n += 10 } return n"},
        {"join", "return string(argument0) + \"x\""},
        {"pass_text", "var t; t = argument0; return t"},
        {"first_local", "var a; a = argument0 * 2; a += string_length(string(a)); return a"},
        {"late_local", "var a, b; b = a + argument0; a = b * 2; return a + b"},
        {"order", "var a, b, c, t; if (argument0 mod 2 == 0) { a = argument0; b = a * 2 } else { b = argument0 + 1; a = b * 3 }"
                  " if (argument0 mod 3 == 0) c = argument0 * 10; if (argument0 mod 4 == 1) t = string(a); else t = a;"
                  " t = string_length(string(t)); if (argument0 > 0) a += order(argument0 - 1); return a + b + c + t"},
        {"scan_order", "var a, k, i, p, t, r; if (argument0 mod 2 == 0) { k = 0; a[0] = 5 } else { a[0] = 7; k = 0 }"
                       " a[1] = argument0; a[2] = 1; a[3] = 9; p = a[(k + 3) div 2]; i = k; while (a[i] < p) i += 1;"
                       " t = a[i]; a[i] = a[3]; a[3] = t; r = 0; if (argument0 > 0) r = scan_order(argument0 - 1);"
                       " return a[0] + a[1] * 10 + a[3] * 100 + i * 1000 + r"},
        {"share", "var a, b, c, s, u; a = argument0; b = a * 2; if (argument0 mod 3 == 0) c = b + 1; s = a + b + c;"
                      " if (argument0 mod 4 == 1) u = string(a); else u = a; if (argument0 > 0) s += share(argument0 - 1);"
                      " with (self) s += a + c; s += a * 100 + b + c;"
                      " if (argument0 mod 4 == 1) return s + string_length(u); return s + u"},
        {"leafy", "var a, b, t, u, p, q, r; a = argument0; b = a; t = argument1; u = t; x = b; q = level;"
                  " p = data[a mod 3]; r = 0; if (a > 0) r = leafy(a - 1, u);"
                  " return a + b * 10 + p * 100 + q * 1000 + r + string_length(string(u))"},
        {"zig", "var a, b; a = argument0 * 2; b = a + 1; if (argument0 > 0) b += zag(argument0 - 1); return a + b"},
        {"zag", "var c, d; c = argument0 + 3; d = c * c; if (argument0 > 0) d += zig(argument0 - 1); return c + d"},
        {"none", ""},
        {"sel", "return self.argument0 * 100 + other.argument1 * 10 + argument2"},
        {"high", "return argument3 + argument0"},
        {"oth_ret", "if (other.argument0 < 2) return other.argument0; return oth_ret(other.argument0 - 1) + argument0 * 10"},
        {"field_ret", "if (fx < 2) return fx; return twice(fx - 1) + argument0"},
        {"ret_other", "return other.argument0"},
        {"ret_field", "return fx"},
        {"ret_local", "var a; a = argument0 * 2; return a"},
        {"mixed_sum", "if (argument0 > 0) return join(argument0) + twice(argument0); return twice(argument0) + join(argument0)"},
        {"wide", "var a, b; a = argument0; b = argument1;"
                 " return high(a, b) * 1000 + argument2 * 10 + argument3 + add(a, b) * 100000"},
        {"ping", "if (argument0 <= 0) return 1; return pong(argument0 - 1) * 2 + argument0"},
        {"pong", "if (argument0 <= 0) return 2; return ping(argument0 - 1) * 3 - argument0"},
        {"deep", "if (argument0 <= 0) return 0; return deep(argument0 - 1) + argument0"},
        {"rec_fail", "var k; k = argument0; if (k <= 0) return 0; k = rec_fail(k - 1) + k; if (k > 5) k += \"x\"; return k"},
        {"rec_mix", "if (argument0 <= 0) return in_with(1); return rec_mix(argument0 - 1) + who(argument0) * 10"
                    " + rec_mix(argument0 - 1)"},
        {"in_with", "var s; s = 0; with (all) { s += 1; v += argument0 } return s * 100 + argument0"},
        {"unwind3", "if (argument0 <= 0) return fails_at(argument1 + 1); return unwind3(argument0 - 1, argument1) + 1"},
        {"keep_text", "var a, k; a = argument0; k = add(a, a) + twice(a); return string(k) + argument1 + argument2"},
        {"who", "return self.v * 10 + other.v + argument0"},
        {"mid_switch", "if (argument0 < 0) exit; switch (argument0 mod 3) { case 0: return argument0 + 1;"
                       " case 1: return argument0 * 2 } return argument0 - 1"},
        {"pass_back", "with (all) nb += argument0; if (argument0 < 2) return argument0; return argument0 * 2 + v"},
        {"grow", "self.nv = argument0; global.ng = argument0 * 2; gv += 1; global.gg += 2; return argument0"},
        {"wipe", "if (argument0 == 1) clear_self(); if (argument0 == 2) renew_globals();"
                 " if (argument0 == 3) destroy_self(); return argument0"},
        {"texty", "var t; t = string(argument0) + \"a\"; gv2 += string_length(t); return gv2"},
        {"fails_at", "var k; k = argument0; if (k > 2) return k + \"x\"; ev += k; return k"},
        {"weights", "return argument0 + argument1 * 2 + argument2 * 3 + argument3 * 4 + argument4 * 5 + argument5 * 6"
                    " + argument6 * 7 + argument7 * 8 + argument8 * 9 + argument9 * 10 + argument10 * 11"
                    " + argument11 * 12 + argument12 * 13 + argument13 * 14 + argument14 * 15 + argument15 * 16"},
        {"wtext", "return string_length(string(argument0)) * 100 + argument1"},
        {"trio", "return argument0 * 100 + argument1 * 10 + argument2 + argument3 * 1000"},
        {"tlen", "return string_length(string(argument0)) + argument1 + argument2 * 7"},
        {"loc_calls", "var a, b; a = argument0 mod 4; b = argument1 + a; if (argument3 == 1) b = \"tt\";"
                      " return tlen(b, a) * 10000 + trio(a, argument2, 2) + argument3"},
        {"slot_calls", "return trio(argument1) + trio(argument0, argument3) * 2 + trio(argument2, argument0, 5) * 3"},
        {"one_slot", "return trio(argument0, 1, argument0, 2) + trio(argument0, argument0)"},
        {"first_of", "return argument0 + 1"},
        {"few_back", "var s; s = first_of(argument0, argument2) + first_of(argument2, argument1, 3) * 10"
                     " + first_of(argument0, 2, argument2, argument1) * 100;"
                     " return s + string_length(argument1) * 1000 + argument0 * 10000 + argument2 * 100000"},
        {"five_back", "return first_of(argument4, argument0) + first_of(argument1, argument2, argument3) * 10 + argument4 * 100"},
        {"lerp3", "return argument0 + (argument1 - argument0) * argument2"},
        {"ret_mixed", "var k; k = argument0 * 2; return 10 - (k - 1) / 4 + global.rg * argument1 - 0.5"},
        {"ret_mod", "return argument0 mod 7 + argument1 * 2"},
        {"cat3", "return argument0 + argument1 + argument2"},
        {"ratio", "return argument0 / argument1"},
        {"ret_regs", "return (argument0 + argument1) * (argument2 - argument0)"},
        {"ret_cl", "return 1.5 - argument0 * argument1"},
        {"ret_div", "return argument0 / 4 + argument1"},
        {"mix3", "return argument0 * 100 + argument1 * 10 + argument2"},
        {"same", "return argument0"},
        {"loop4", "var k, s, w; w = argument1; s = 0; for (k = 0; k < 4; k += 1) s += trio(k, s mod 7, w) + argument3;"
                  " return s * 10 + argument0"},
        {"wide_loop", "var k, s; s = 0; for (k = 0; k < 3; k += 1) s += trio(k, s mod 7, 1); return s + argument4"},
        {"rsum", "if (argument0 <= 0) return argument1 + argument2;"
                 " return argument3 + rsum(argument0 - 1, argument1 * 0.5, argument0 mod 3, argument2) * 2"},
        {"rec_text", "var k; k = argument0; if (k <= 0) return argument1; return rec_text(k - 1, argument1 + \"a\")"},
        {"arg_at", "return argument0 + argument[1]"},
        {"scaled_sum", "var s, i; s = 0; for (i = 0; i < 30; i += 1) { s += scaled(argument0 * i, argument1);"
                       " if (s > scaled(argument1, i)) s -= argument0 } return s"},
        {"arg_items", "var r; r = scaled(argument0 + argument2, argument1); return r + string_length(argument1)"},
        {"arg_items_at", "var r; r = scaled(argument0 + argument[2], argument0); return r"},
        {"leaf", "repeat (2) { if (argument0 < 2) return argument0 } return 9"},
        {"below", "if (argument0 < 2) return argument0; return -1"},
        {"ts_local", "var a; a = argument0 * 2; if (a < 3) return a; return -1"},
        {"ts_unset", "if (never_set < 1) return never_set; return argument0"},
        {"at_most", "if (argument0 <= 2) return argument0; return -1"},
        {"not_two", "if (argument0 != 2) return argument0; return -1"},
        {"clamp3", "if (argument0 < argument1) return argument1; if (argument0 > argument2) return argument2;"
                   " return argument0"},
        {"sel_le", "if (argument0 <= argument1) return argument0; return argument1"},
        {"sel_ge", "if (argument0 >= 2.5) return argument1; return argument0"},
        {"sel_eq", "if (argument0 == -0.5) return argument1; return argument0"},
        {"sel_ne", "if (argument0 != argument1) return argument0; return argument2"},
        {"sel_lt", "if (1.5 < argument0) return argument0; return argument1"},
        {"sel_local", "var m; m = argument1; if (argument0 > m) return m; return argument0"},
        {"sel_global", "if (argument0 < global.sel_floor) return global.sel_floor; return argument0"},
        {"sel_inst", "if (argument0 > lim) return lim; return argument0"},
        {"sel_unset", "if (argument0 < 0) return sel_never; return argument0"},
        {"sel_chain", SelectChainSource(5000)},
        {"sel_mixed", "if (argument0 < argument1) return argument1; if (argument0 > lim) return lim; return argument0"},
        {"sel_entered", "if (argument3 > 0) { if (argument0 < argument1) return argument1 }"
                        " if (argument0 > argument2) return argument2; return argument0"},
        {"locals", "var a, b; if (argument0 <= 0) return a; a = argument0; b = locals(argument0 - 1);"
                       " return a * 10 + b"},
        {"depths", "var a, b, c; a = argument0 + 1; b = a * 2 + a - 1; if (argument0 <= 0) return b;"
                       " c = depths(argument0 - 1); c = c * 2 + a * 3 + b - a; return c"},
        {"mix", "argument2 = argument0 + 1; if (argument2 > 4) return string(argument0 * argument2) + argument1 +"
                    " string(argument5); return 0"},
        {"slots", "argument9 = argument0 * 2; argument4 = \"t\"; var r; r = peek(1);"
                      " return string(r + argument9 + argument12) + argument4"},
        {"fresh", "var a, b; if (string_length(argument0) > 0) { a = argument0 + \"!\"; return 1 } a = argument0 * 2; b = a + 1;"
                      " self.nv = b; global.gn = a + nv; return a + b"},
        {"peek", "var r; r = argument0 + argument9 + argument12 + argument4; argument12 = 7; argument4 = \"u\";"
                     " return r + argument12 + string_length(argument4)"},
        {"quit_early", "if (argument0 > 2) exit; n += argument0"},
        {"ends", "var a; a = argument0 * 2; n += a"},
        {"ends_text", "var t; t = \"x\" + string(argument0)"},
        {"count_down", "if (argument0 > 0) { n += 1; count_down(argument0 - 1) }"},
        {"quit_in_repeat", "repeat (3) { if (argument0 > 0) exit; n += 1 }"},
        {"quit_in_with", "with (self) { if (argument0 > 0) exit } n += 5"},
        {"ret_native", "return scaled(argument0, 1)"},
        {"near", "if (argument0 < argument1) return scaled(argument0 + argument2, argument1);"
                 " return weigh(argument0 - argument2, argument1)"},
        {"near_items", "return 3 - scaled(argument0 * 2, argument1)"},
        {"near_text", "return weigh(argument0 - argument2, argument1)"},
        {"near_global", "return scaled(global.g, argument0 - 1)"},
        {"near_label", "return label(argument0)"},
        {"near_checked", "return checked(argument0 * 0.75)"},
        {"ret_text", "return string(argument0)"},
        {"ret_script", "return add(argument0, 2)"},
        {"ret_script_text", "return join(argument0)"},
        {"ret_items", "repeat (2) return scaled(argument0, 0)"},
        {"ret_with", "with (self) return scaled(argument0, 2)"},
        {"kinds", "var a, b, c; b = a + argument0; if (argument0 mod 2 == 0) a = string(argument0) + \"t\";"
                      " else a = argument0 * 2; c = 1; if (argument0 > 0) c = kinds(argument0 - 1);"
                      " if (argument0 mod 2 == 0) return b * 100 + string_length(a) + c; return b * 100 + a + c"},
        {"scan_deep", "var i, j, p; p = argument1; i = argument0; while (q[i] < p) i += 1; j = i;"
                          " if (argument0 > 0) j += scan_deep(argument0 - 1, p - 7); while (q[i] > p) i += 2;"
                          " return i * 10 + j"},
        {"scan_with", "var i, p; p = argument0; i = 0; with (self) { while (q[i] < p) i += 1 } return i"},
        {"scan_text", "var i, p; p = argument1; i = 0; while (q[i] < p) i += 1;"
                          " if (argument0 > 0) return i + scan_text(argument0 - 1, \"x\"); return i"},
        {"swap_deep", "var i, t; i = argument0; if (i <= 0) exit; t = q[i]; q[i] = q[i - 1]; q[i - 1] = t;"
                          " swap_deep(i - 1); t = q[i]; q[i] = q[i + 1]; q[i + 1] = t; q[i + 1] = q[i - 1]"},
        {"swap_with", "var i, t, k; i = argument0; for (k = 0; k < 3; k += 1) with (self) { t = q[i + k];"
                          " q[i + k] = q[i + k + 1]; q[i + k + 1] = t } return t"},
        {"swap_arg", "var t, k; for (k = 0; k < 6; k += 1) { t = q[argument0 + k]; q[argument0 + k] = q[argument0];"
                         " q[argument0] = t } return t"},
        {"made", "var a, b; b = t + 1; var t; a = argument0 * 3; var a; if (argument0 > 0) t = made(argument0 - 1);"
                     " else t = \"x\"; var u; u[0] = t; u[1] = a; with (self) { other.made_o = a + 1; made_c = b }"
                     " self.made_s = a; global.made_g = b; t = u[1] + string_length(string(u[0]));"
                     " return a * 10 + b + made_c + t + made_o"},
        {"made_err", "var a, b; a = argument0; b = a + 1; if (argument0 == 0) return b + \"x\";"
                         " return made_err(argument0 - 1) + b"},
        {"crowd", CrowdScript()},
        // Locals made in an order that depends on the argument's parity, by element and whole
        // variable stores, first and later ones, in a recursion through two scripts that both
        // have locals; the caller's locals are read after each call returns.
        {"weave", "var a, b, c, d; if (argument0 mod 2 == 0) { a = q[argument0 mod 3]; b = argument0 }"
                      " else { b = argument0; a = q[1] } if (argument0 > 0) { c = weave(argument0 - 1);"
                      " d = woof(argument0) } else { c = 0; d = a } return a + b * 10 + c * 3 + d + b"},
        {"woof", "var u, v; u = q[argument0 mod 3]; v = argument0; if (argument0 > 1) v += weave(argument0 - 2);"
                     " return u * 100 + v"},
        {"pair_read", "var a, h, n, t, u, v, w, e, f; h = argument0 mod 6; n = 2; a[0] = 1; a[1] = 4; a[2] = \"ab\"; a[3] = 9;"
                      " a[4] = 16; a[5] = 25; a[6] = 36; a[7] = \"cd\"; t = a[(h + n) div 2]; u = a[(h * n) mod 7];"
                      " v = a[(pair_x + h) div 2]; w = \"q\"; w = a[(n + h) div 2]; e = 0; e = a[(h mod n) + 3];"
                      " f = a[(h + 6) div 2.5]; u = a[h + 1]; return string(t) + string(u) + string(v) + string(w)"
                      " + string(e + f) + \",\""},
        {"group_read", "var i, t, s; i = argument0 mod 2; t = w[(i + 1) div 1]; s = t;"
                       " with (all) { s += w[i] * 10 + other.w[i + 1] * 1000; w[i + 1] = w[i] + 1 }"
                       " s += w[i + 1] * 100 + global.w[(i + 2) div 1] * 10000; if (argument0 > 0) s += group_read(argument0 - 1);"
                       " t = w[i]; w[i] = w[i + 2]; w[i + 2] = t; global.w[i] = global.w[i + 1] + 1; return s + w[i + 1]"},
        {"qsort", "var lo, hi, i, j, p, t; lo = argument0; hi = argument1; if (lo >= hi) exit; p = q[(lo + hi) div 2];"
                      " i = lo; j = hi; while (i <= j) { while (q[i] < p) i += 1; while (q[j] > p) j -= 1;"
                      " if (i <= j) { t = q[i]; q[i] = q[j]; q[j] = t; i += 1; j -= 1 } }"
                      " if (lo < j) qsort(lo, j); if (i < hi) qsort(i, hi)"},
    });
    const int32_t object = testsupport::AddObject(-1);
    for (int n = 0; n < 2; ++n) m_instances.push_back(AddInstance(object));
    s_room = &m_room;
    s_createObject = object;
    s_created.clear();
    m_lastSetUpId = Room_GetLastInstanceId();
  }

  static void StringOf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    char* text = ValueToString(&args[0]);
    SetString(result, text);
    MemoryManager::Free(text);
  }

  static void StringLength(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    const char* text = args[0].Kind() == VALUE_STRING ? args[0].str : nullptr;
    SetReal(result, text != nullptr ? static_cast<double>(std::strlen(text)) : 0.0);
  }

  // a * 2 + b for two reals, else -1.
  static void Scaled(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    const bool reals = args[0].Kind() == VALUE_REAL && args[1].Kind() == VALUE_REAL;
    SetReal(result, reals ? args[0].real * 2 + args[1].real : -1.0);
  }

  // The text "t" for a real below zero, else the argument plus 0.5 (-1 for a text).
  static void Label(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    if (args[0].Kind() == VALUE_REAL && args[0].real < 0) {
      SetString(result, "t");
      return;
    }
    SetReal(result, args[0].Kind() == VALUE_REAL ? args[0].real + 0.5 : -1.0);
  }

  // Its argument (-1 for a text); for one above 1000, the run stopped by an error that names the
  // word the running code stands at.
  static void Checked(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    if (args[0].Kind() == VALUE_REAL && args[0].real > 1000) {
      VMFatalError(nullptr, "checked: %g above 1000 at %d", args[0].real,
                   g_VM.current != nullptr ? static_cast<int>(g_VM.current->pc) : -1);
    }
    SetReal(result, args[0].Kind() == VALUE_REAL ? args[0].real : -1.0);
  }

  // The byte of text a at position b (0 on) as a text of its own, "" past the end; -1 when a is no
  // text. For b above 1000, the run stopped by an error that names the word the running code
  // stands at.
  static void Letter(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    const double at = args[1].Kind() == VALUE_REAL ? args[1].real : 0.0;
    if (at > 1000) {
      VMFatalError(nullptr, "letter: %g above 1000 at %d", at, g_VM.current != nullptr ? static_cast<int>(g_VM.current->pc) : -1);
    }
    if (args[0].Kind() != VALUE_STRING || args[0].str == nullptr) {
      SetReal(result, -1.0);
      return;
    }
    const size_t length = std::strlen(args[0].str);
    const char one[2] = {at >= 0 && at < static_cast<double>(length) ? args[0].str[static_cast<size_t>(at)] : '\0', '\0'};
    SetString(result, one);
  }

  // a * 100 + b, each a real or a text's length plus 1000.
  static void Weigh(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    double w[2];
    for (int k = 0; k < 2; ++k) {
      w[k] = args[k].Kind() == VALUE_STRING ? 1000.0 + static_cast<double>(std::strlen(args[k].str)) : args[k].real;
    }
    SetReal(result, w[0] * 100 + w[1]);
  }

  // Half its argument (-1 for a text); for one above 1000, the run stopped by an error that names
  // the word the running code stands at. Its direct form answers for reals up to 1000 only.
  static void Halve(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    if (args[0].Kind() == VALUE_REAL && args[0].real > 1000) {
      VMFatalError(nullptr, "halve: %g above 1000 at %d", args[0].real,
                   g_VM.current != nullptr ? static_cast<int>(g_VM.current->pc) : -1);
    }
    SetReal(result, args[0].Kind() == VALUE_REAL ? args[0].real / 2 : -1.0);
  }
  static bool HalveDirect(ScriptValue* result, int32_t, const ScriptValue* args) {
    if (args[0].Kind() != VALUE_REAL || args[0].real > 1000) return false;
    SetReal(result, args[0].real / 2);
    return true;
  }
  // Its reals form answers for reals up to 500 only (the direct form is not asked then).
  static BuiltinRealsAnswer HalveReals(const ScriptValue* args) {
    if (args[0].real > 500) return {0.0, false};
    return {args[0].real / 2, true};
  }

  // 1 for a real with its sign bit set (-0 included), else 0.
  static void SignBit(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    SetReal(result, args[0].Kind() == VALUE_REAL && std::signbit(args[0].real) ? 1.0 : 0.0);
  }

  // tagged(x): x as a real whose kind word carries 3 in its upper byte (a value copied keeps its
  // whole kind word); tag_of(x): that byte of x's kind word.
  static void Tagged(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    SetReal(result, args[0].Kind() == VALUE_REAL ? args[0].real : -1.0);
    result->kind = VALUE_REAL | 0x03000000u;
  }
  static void TagOf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    SetReal(result, static_cast<double>(args[0].kind >> 24));
  }

  // px: a built-in variable held as a float in the instance; its setter refuses anything but a
  // real below 100000.
  static bool GetPx(CInstance* self, int32_t, ScriptValue* out) {
    if (self == nullptr) return false;
    SetReal(out, self->i_x);
    return true;
  }
  static bool SetPx(CInstance* self, int32_t, const ScriptValue* value) {
    if (self == nullptr || value->Kind() != VALUE_REAL || !(value->real < 100000)) return false;
    self->i_x = static_cast<float>(value->real);
    return true;
  }

  // ry: a built-in variable held as a float in the instance, with a real setter that counts the
  // stores (read through `stores`); its setter refuses anything but a real.
  static bool GetRy(CInstance* self, int32_t, ScriptValue* out) {
    if (self == nullptr) return false;
    SetReal(out, self->i_y);
    return true;
  }
  static void StoreRy(CInstance* self, double value) {
    self->i_y = static_cast<float>(value);
    self->i_xstart += 1.0f;
  }
  static bool SetRy(CInstance* self, int32_t, const ScriptValue* value) {
    if (self == nullptr || value->Kind() != VALUE_REAL) return false;
    StoreRy(self, value->real);
    return true;
  }
  static bool GetStores(CInstance* self, int32_t, ScriptValue* out) {
    if (self == nullptr) return false;
    SetReal(out, self->i_xstart);
    return true;
  }

  // Empties the calling instance's variables.
  static void ClearSelf(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*) {
    if (self != nullptr) self->i_variables->Clear();
  }
  // Puts a new global list in place of the old one (as a game load does).
  static void RenewGlobals(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
    CVariableList* fresh = new CVariableList();
    fresh->CopyFrom(g_variable.globals);
    delete g_variable.globals;
    g_variable.globals = fresh;
  }
  // Adds an instance of the room's object to the room, with v = 10 plus the number made before it
  // in this run (RunSnippet deletes them before the next run).
  static inline CRoom* s_room = nullptr;
  static inline int32_t s_createObject = -1;
  static inline std::vector<CInstance*> s_created;
  static void CreateOne(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
    CInstance* made = s_room->AddInstance(0, 0, s_createObject);
    ScriptValue v{};
    SetReal(&v, 10.0 + static_cast<double>(s_created.size()));
    SetInstanceVariable(made, GetVariableId("v"), kWholeValueIndex, &v);
    s_created.push_back(made);
  }
  // Deletes the last instance create_one made; with an argument not 0 another one (v = 50) takes
  // its id, as an instance given a used id takes it.
  static void ReplaceMade(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args) {
    if (s_created.empty()) return;
    CInstance* old = s_created.back();
    s_created.pop_back();
    const int32_t id = old->i_id;
    s_room->RemoveInstance(old);
    if (args[0].Kind() != VALUE_REAL || args[0].real == 0.0) return;
    CInstance* made = s_room->AddInstance(0, 0, s_createObject);
    Instance_ForgetId(made);
    made->i_id = id;
    Instance_IdMap().Insert(id, made);
    ScriptValue v{};
    SetReal(&v, 50.0);
    SetInstanceVariable(made, GetVariableId("v"), kWholeValueIndex, &v);
    s_created.push_back(made);
  }
  // Marks the last instance create_one made destroyed (it stays in the room until removed).
  static void MarkMade(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
    if (!s_created.empty()) s_created.back()->i_marked = 1;
  }
  // Gives self's lr an array (owned by lr) of one row of kArrayRowStride + 3 elements, element k
  // holding k mod 50: a row longer than an index reaches, as a loaded save may hold.
  static void LongRow(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*) {
    if (self == nullptr) return;
    VariableNode* node = self->i_variables->FindOrAdd(GetVariableId("lr"));
    ReleaseValue(&node->value);
    ScriptValue& v = node->value;
    v.kind = VALUE_ARRAY;
    v.arr = ValueArray_Create(&v);
    constexpr int32_t kLength = kArrayRowStride + 3;
    v.arr->rows = static_cast<ValueRow*>(Grow_Resize(nullptr, 1, sizeof(ValueRow)));
    v.arr->rowCount = 1;
    ValueRow& row = v.arr->rows[0];
    row.elements = static_cast<ScriptValue*>(Grow_Resize(nullptr, kLength, sizeof(ScriptValue)));
    row.length = row.capacity = kLength;
    for (int32_t k = 0; k < kLength; ++k) SetReal(&row.elements[k], k % 50);
  }
  // Deletes the calling instance's variable list and gives it a new, empty one.
  static void DestroySelf(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*) {
    if (self == nullptr) return;
    delete self->i_variables;
    self->i_variables = new CVariableList();
  }

  struct Result {
    Outcome outcome;
    std::string error;
    std::string variables;  // self's and the globals' variables afterwards
  };

  enum class Mode { General, Words, Decoded };

  // The window's message pumps a run makes at a multiple of the pump's period of its branch count:
  // one at each it reaches, whichever way its branches ran; and all the pumps it makes, an error
  // dialog's among them.
  static inline int s_pumps = 0;
  static inline int s_allPumps = 0;
  static void CountPump() {
    ++s_allPumps;
    if (g_VM.branchCounter != 0 && g_VM.branchCounter % 4096 == 0) ++s_pumps;
  }
  // The errors shown (each one a dialog while the dialog switch is on), passed on to the reporter
  // installed before the run.
  static inline int s_shown = 0;
  static inline ErrorReporter s_wrapped{};
  static void CountShown(const char* text, bool fatal) {
    ++s_shown;
    if (s_wrapped.show != nullptr) s_wrapped.show(text, fatal);
  }

  Result RunSnippet(const Snippet& s, Mode mode) {
    g_VM.fastPaths = mode != Mode::General;
    g_VM.decodedSteps = mode == Mode::Decoded;
    g_VM.branchCounter = 0;
    for (CInstance* made : s_created) m_room.RemoveInstance(made);
    s_created.clear();
    // Instances made in a run take the same ids in every run (errors name them).
    Room_SetLastInstanceId(m_lastSetUpId);
    m_self.i_variables->Clear();
    m_other.i_variables->Clear();
    for (CInstance* instance : {&m_self, &m_other}) {
      instance->i_x = instance->i_y = instance->i_xstart = 0.0f;
    }
    // The room's instances start each run with v = 1 and v = 2, px = 0 and nothing else.
    for (size_t i = 0; i < m_instances.size(); ++i) {
      m_instances[i]->i_variables->Clear();
      m_instances[i]->i_x = m_instances[i]->i_y = m_instances[i]->i_xstart = 0.0f;
      ScriptValue v{};
      SetReal(&v, static_cast<double>(i + 1));
      SetInstanceVariable(m_instances[i], GetVariableId("v"), kWholeValueIndex, &v);
    }
    InitGlobalVariables();
    g_base.errorSuppressed.store(true);
    VM_ClearLastErrorText();
    // Every run starts as the first: no fatal error of an earlier run ending the game (which
    // hides every later error), and the window already shown as the first error shown leaves it
    // (showing it pumps the messages ten times).
    Error_ClearEnding();
    GraphicsLeaveFullscreen();
    Result r;
    s_pumps = s_allPumps = s_shown = 0;
    s_wrapped = g_baseProcess.reporter;
    const ErrorReporter counting{s_wrapped.report, &CountShown};
    ErrorSink_SetReporter(&counting);
    const PumpMessagesHook previous = PumpMessages_SetHook(&CountPump);
    r.outcome = Run(s.source);
    PumpMessages_SetHook(previous);
    ErrorSink_SetReporter(&s_wrapped);
    r.error = VM_GetLastErrorText();
    g_base.errorSuppressed.store(false);
    for (const char* name : {"x", "y", "z", "g", "n", "t", "u", "w", "a", "b", "c"}) {
      r.variables += std::string(name) + "=" + InstanceVariable(&m_self, name) + "/" + GlobalVariable(name) + " ";
    }
    r.variables += "branches=" + std::to_string(g_VM.branchCounter) + " pumps=" + std::to_string(s_pumps) +
                   " all pumps=" + std::to_string(s_allPumps) + " errors shown=" + std::to_string(s_shown) +
                   " ended=" + std::to_string(Error_IsEnding()) +
                   " missing=" + std::to_string(g_variable.instanceMissing) +
                   " index=" + std::to_string(g_variable.arrayIndexError.flag);
    return r;
  }

  std::vector<CInstance*> m_instances;
  int32_t m_lastSetUpId = 0;

  void RunCorpus(const std::vector<Snippet>& snippets = Corpus()) {
    for (const Snippet& s : snippets) {
      const Result general = RunSnippet(s, Mode::General);
      EXPECT_EQ(general.error.empty(), !s.fails) << s.name << ": " << general.error;
      if (!s.fails) {
        EXPECT_EQ(general.outcome.value, s.value) << s.name;
      }
      EXPECT_EQ(general.outcome.console, s.console) << s.name;
      for (Mode mode : {Mode::Words, Mode::Decoded}) {
        const Result fast = RunSnippet(s, mode);
        const char* how = mode == Mode::Words ? " (word by word)" : " (decoded)";
        EXPECT_EQ(fast.outcome.value, general.outcome.value) << s.name << how;
        EXPECT_EQ(fast.outcome.console, general.outcome.console) << s.name << how;
        EXPECT_EQ(fast.error, general.error) << s.name << how;
        EXPECT_EQ(fast.variables, general.variables) << s.name << how;
      }
    }
  }

  // One snippet run as RunCorpus runs it under each math epsilon of `cases` (its value there), the
  // epsilon put back after.
  struct EpsilonCase {
    double epsilon;
    const char* value;
  };
  void RunUnderEpsilons(const char* name, const char* source, std::initializer_list<EpsilonCase> cases) {
    const double kept = g_variable.MathEpsilon;
    for (const EpsilonCase& c : cases) {
      Variable_SetEpsilon(c.epsilon);
      RunCorpus({{name, source, c.value, ""}});
    }
    Variable_SetEpsilon(kept);
  }
};

TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGive) { RunCorpus(); }

// With passes over three instances or more go on to the next instance as a step: built-ins kept
// in fields and instance variables read through the new self, nested passes, a pass left by
// break, passes past the message pump, passes whose instances lose their variables and passes
// whose list gains instances inside the body.
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForWithPassesOverLists) {
  const int32_t object = testsupport::AddObject(-1);
  for (int n = 0; n < 3; ++n) m_instances.push_back(AddInstance(object));
  RunCorpus({
      // Each instance's run marks its sites afresh: the lean store of three operators runs its
      // register form there.
      {"three-operator stores in with passes over a list",
       "n = 0; repeat (50) with (all) { v = (v * 3 + 1) mod 1000; w = v * 0.5 - other.n / 4; other.n += w } return n", "878.67", ""},
      {"with passes over a list reading fields and variables of each instance",
       "var t; n = 0; for (t = 0; t < 30; t += 1) { with (all) { fx += v; if (fx > 20 || fx < 0) { v = -v;"
       " other.n += 1 } other.n += fx * 0.5 } } with (all) other.n += v * 1000 + fx; return n",
       "-2145.50", ""},
      {"nested with passes over lists",
       "n = 0; with (all) { w = v * 10; with (all) { other.w += v; fx = fx + other.v } } with (all) other.n += w * 100 + fx;"
       " return n", "22575", ""},
      {"a with pass over a list left by break",
       "n = 0; repeat (4) with (all) { other.n += v; if (v == 3) break; fx += 1 } with (all) other.n += fx * 100; return n",
       "848", ""},
      {"with passes over a list past the message pump",
       "var t; n = 0; for (t = 0; t < 1000; t += 1) with (all) { if (v > 2) other.n += v; else other.n -= 1 }"
       " return n", "10000", ""},
      {"with passes over a list whose instances lose their variables",
       "n = 0; repeat (3) with (all) { v = v + 10; other.n += v; destroy_self(); v = v + 1; fx = fx * 2 + v } with (all)"
       " other.n += fx; return n", "210", ""},
      {"with passes over a list that gains instances inside the body (the next pass sees them)",
       "n = 0; repeat (2) with (all) { other.n += v; if (v == 2) create_one(); fx += v } with (all)"
       " other.n += fx * 10 + v * 100; return n", "4040", ""},
      // Conditions of two comparisons reading built-in variables kept in fields (fx, ry) run a lean
      // form; one reading a built-in without a field (px), or a variable without this run's mark,
      // goes to the truth form.
      {"conditions of two comparisons on fields, with variables, constants and a built-in without a field",
       "var i, lim; lim = 9; n = 0; fx = 0; ry = 1; for (i = 0; i < 3000; i += 1) { fx += 0.75; ry -= 0.5;"
       " if (fx > lim || fx < 0) { fx = -fx * 0.5; n += 1 } if (ry < -3 ^^ fx >= ry) n += 10; if (fx < 2 && px > 1)"
       " n += 100; if (ry <= -3.5 || 1 > ry) ry = 2 } return n + fx + ry", "27930.75", ""},
      {"conditions on fields of self and other in with passes over a list",
       "var t; n = 0; fx = 2; for (t = 0; t < 40; t += 1) { with (all) { fx += v; if (other.fx > 3 || fx < -5)"
       " { fx = -fx * 0.5; other.fx -= 1 } if (fx > 6 || fx < w) other.n += 1 } } with (all) other.n += fx * 10;"
       " return n + fx", "6189", ""},
      {"a condition on a field after its instance is destroyed in the pass",
       "n = 0; repeat (3) with (all) { fx += v; destroy_self(); if (fx > 4 || fx < 0) other.n += fx; fx = fx * 2 }"
       " return n", "85", ""},
      {"a condition of a field and a variable that turns into a text (both sides of && are read)",
       "var i, w; w = 1; n = 0; fx = 0; for (i = 0; i < 10; i += 1) { fx += 1; if (fx > 100 && w > 0) n += 1;"
       " if (i == 4) w = \"t\" } return n + fx", "", "", true},
      {"with passes storing a built-in variable with a real setter over a list that gains instances",
       "n = 0; repeat (3) with (all) { ry += v * 0.5; if (v == 2) create_one(); other.ry -= 1 } with (all)"
       " other.n += ry * 10 + stores * 1000; return n + ry + stores", "18380", ""},
  });
}

// A third of its argument, as "halve" while SwapHalve(1) or (2) holds (its direct form alike, for
// reals up to 1000).
void Third(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  SetReal(result, args[0].Kind() == VALUE_REAL ? args[0].real / 3 : -1.0);
}
bool ThirdDirect(ScriptValue* result, int32_t, const ScriptValue* args) {
  if (args[0].Kind() != VALUE_REAL || args[0].real > 1000) return false;
  SetReal(result, args[0].real / 3);
  return true;
}
// swap_halve(k), a built-in that does not keep the run: "halve" becomes Third (1: no direct form,
// not keeping the run; 2: both), or its own again (0: s_halve and s_halveDirect).
BuiltinFunction s_halve = nullptr;
BuiltinDirect s_halveDirect = nullptr;
BuiltinReals s_halveReals = nullptr;
void SwapHalve(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  const double k = args[0].real;
  ReplaceBuiltinFunction("halve", k == 0 ? s_halve : Third);
  if (k == 1) return;
  MarkBuiltinKeepsRun("halve");
  SetBuiltinDirect("halve", k == 0 ? s_halveDirect : ThirdDirect);
  if (k == 0) SetBuiltinReals("halve", s_halveReals, 1);
}

// swap_text_directs(k): text_length and string_char_at lose their direct forms (k 1) or get them
// back (0).
void SwapTextDirects(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  const bool keep = args[0].real == 0;
  SetBuiltinDirect("text_length", keep ? StringLengthDirect : nullptr);
  SetBuiltinDirect("string_char_at", keep ? StringCharAtDirect : nullptr, true);
}

// swap_map_directs(k): ds_map_find_value (k 1) or ds_map_replace (k 2) loses its direct form; both
// have theirs again for k 0.
BuiltinDirect s_mapFindDirect = nullptr;
BuiltinDirect s_mapReplaceDirect = nullptr;
void SwapMapDirects(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  const double k = args[0].real;
  SetBuiltinDirect("ds_map_find_value", k == 1 ? nullptr : s_mapFindDirect);
  SetBuiltinDirect("ds_map_replace", k == 2 ? nullptr : s_mapReplaceDirect);
}
// plain_extremes(k): min and max keep their reals forms but lose what the forms answer (k 1), are
// replaced by their own implementations, so that they no longer keep the run (k 2), or are given
// all back (0).
void PlainExtremes(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  const double k = args[0].real;
  for (const bool smallest : {true, false}) {
    const char* name = smallest ? "min" : "max";
    if (k == 2) {
      int32_t number = 0;
      if (FindFunctionIndex(name, &number)) ReplaceBuiltinFunction(name, g_VM.functions[number].func);
      continue;
    }
    MarkBuiltinKeepsRun(name);
    SetBuiltinDirect(name, smallest ? MinDirect : MaxDirect);
    const BuiltinRealsOp op = k == 1 ? BUILTIN_REALS_CALLED : smallest ? BUILTIN_REALS_SMALLER : BUILTIN_REALS_LARGER;
    SetBuiltinReals(name, smallest ? MinReals : MaxReals, 2, op);
  }
}

BuiltinDirect DirectOf(const char* name) {
  int32_t number = 0;
  return FindFunctionIndex(name, &number) ? g_VM.functions[number].direct : nullptr;
}

// Built-ins with a direct form: the list built-ins on live lists (their direct forms), and on a
// list id naming nothing, a destroyed list or a text id, with positions outside the list, texts
// among the items and a full list (the full call, whose reported errors name the same word every
// way); a direct form declining mid-loop into a call that stops the run with an error. The text
// built-ins lent variables' texts (their direct forms, and the full calls of those without one).
// min and max, alone in a called script's return and in expressions; a built-in's direct form
// changed by a built-in in the loop.
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForBuiltinsWithADirectForm) {
  RegisterDataStructureFunctions();
  RegisterBuiltinFunction("halve", Halve, 1);
  MarkBuiltinKeepsRun("halve");
  SetBuiltinDirect("halve", HalveDirect);
  SetBuiltinReals("halve", HalveReals, 1);
  s_halve = Halve;
  s_halveDirect = HalveDirect;
  s_halveReals = HalveReals;
  RegisterBuiltinFunction("swap_halve", SwapHalve, 1);
  RegisterBuiltinFunction("swap_text_directs", SwapTextDirects, 1);
  s_mapFindDirect = DirectOf("ds_map_find_value");
  s_mapReplaceDirect = DirectOf("ds_map_replace");
  RegisterBuiltinFunction("swap_map_directs", SwapMapDirects, 1);
  for (int32_t k = 0; k < kNumberBuiltinCount; ++k) {
    const BuiltinSpec& spec = kNumberBuiltins[k];
    const bool smallest = std::strcmp(spec.name, "min") == 0;
    if (!smallest && std::strcmp(spec.name, "max") != 0) continue;
    RegisterBuiltinFunction(spec.name, spec.func, spec.argCount);
    MarkBuiltinKeepsRun(spec.name);
    SetBuiltinDirect(spec.name, smallest ? MinDirect : MaxDirect);
    SetBuiltinReals(spec.name, smallest ? MinReals : MaxReals, 2,
                    smallest ? BUILTIN_REALS_SMALLER : BUILTIN_REALS_LARGER);
  }
  RegisterBuiltinFunction("plain_extremes", PlainExtremes, 1);
  AddScripts({{"toward", "if (argument0 < argument1) return min(argument0 + argument2, argument1);"
                         " return max(argument0 - argument2, argument1)"},
              {"least_of", "return min(argument0, argument1)"},
              {"most_of", "return max(argument0 * argument2, argument1 - 1)"},
              {"least_quarter", "return min(argument0 / argument1, 2.5)"},
              {"most_global", "return max(global.gx, argument0)"},
              {"halve_of", "return halve(argument0 + argument1)"},
              {"halve_less", "return halve(argument0 - 1)"},
              {"list_at", "return ds_list_find_value(argument0, argument1)"},
              {"list_size", "return ds_list_size(argument0)"},
              {"list_sum", "var i; for (i = 0; i < ds_list_size(argument0); i += 1)"
                           " argument1 += ds_list_find_value(argument0, i); return argument1"},
              {"list_back", "var i, s; s = 0; for (i = 0; 0 - i < ds_list_size(argument0); i -= 1)"
                            " s += ds_list_find_value(argument0, 0 - i); return s"},
              {"list_fill", "var i; for (i = 0; i < 500; i += 1) ds_list_add(argument0, i * 3);"
                            " return ds_list_size(argument0)"}});
  // The runtime's text built-ins as the game registers them; string_length as text_length (the
  // corpus's own string_length counts bytes).
  // The runtime's string built-in as as_text (the corpus's own string is another).
  for (const auto& [name, as, direct, reads] : {std::tuple<const char*, const char*, BuiltinDirect, bool>{
                                                    "string_length", "text_length", StringLengthDirect, true},
                                                {"string_char_at", "string_char_at", StringCharAtDirect, true},
                                                {"string_copy", "string_copy", nullptr, true},
                                                {"string_pos", "string_pos", nullptr, true},
                                                {"string", "as_text", nullptr, false}}) {
    for (int32_t k = 0; k < kStringBuiltinCount; ++k) {
      if (std::strcmp(kStringBuiltins[k].name, name) != 0) continue;
      RegisterBuiltinFunction(as, kStringBuiltins[k].func, kStringBuiltins[k].argCount);
      if (reads) MarkBuiltinReadsArguments(as);
      MarkBuiltinKeepsRun(as);
      if (direct != nullptr) SetBuiltinDirect(as, direct, direct == StringCharAtDirect);
    }
  }
  SetBuiltinText("as_text", StringNumberText);  // as the game gives string its text form
  AddScripts({{"deep_chars", "var t, i, c, n; t = \"ab\u00e9cdb\"; n = 0; if (argument0 <= 0) return 0;"
                             " for (i = 1; i <= text_length(t); i += 1) { c = string_char_at(t, i); if (c == \"b\") n += 1 }"
                             " return deep_chars(argument0 - 1) + n"},
              {"label_of", "return as_text(global.gl)"}});
  const std::vector<Snippet> snippets = {
      {"a list filled past its first blocks and read back",
       "var l, i, s; s = 0; l = ds_list_create(); for (i = 0; i < 40; i += 1) ds_list_add(l, i * 3);"
       " for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i); ds_list_destroy(l); return s",
       "2340", ""},
      {"list positions outside the list, list ids to round and an add of two values",
       "var l, i; l = ds_list_create(); ds_list_add(l, 5, 7); n = 0; for (i = -2; i < 4; i += 1) {"
       " t = ds_list_find_value(l + 0.3, i); n += ds_list_size(l - 0.4) } u = t; ds_list_destroy(l); return n",
       "12", ""},
      {"texts among a list's items",
       "var l, i; l = ds_list_create(); ds_list_add(l, \"a\", 2, \"b\"); t = \"\"; for (i = 0; i < ds_list_size(l);"
       " i += 1) { u = ds_list_find_value(l, i); t += string(u) } ds_list_destroy(l); return t",
       "\"a2b\"", ""},
      {"a list's text item added to a real is an error",
       "var l, i, s; s = 0; l = ds_list_create(); ds_list_add(l, 1, \"x\"); for (i = 0; i < 2; i += 1)"
       " s += ds_list_find_value(l, i); return s", "", "", true},
      {"a list id naming no list is reported at each call",
       "var l, k, i; l = ds_list_create(); k = l; for (i = 0; i < 30; i += 1) { if (i == 20) k = l + 50;"
       " ds_list_add(k, i) } n = ds_list_size(l); ds_list_destroy(l); return n", "20", ""},
      {"a destroyed list is reported, its item read as 0",
       "var l, i, s; s = 0; l = ds_list_create(); ds_list_add(l, 1, 2, 3); for (i = 0; i < 3; i += 1) {"
       " s += ds_list_find_value(l, i); if (i == 1) ds_list_destroy(l) } return s", "3", ""},
      {"a list id given as a text is reported",
       "var l, i; l = \"0\"; n = 0; for (i = 0; i < 3; i += 1) n += ds_list_size(l); return n", "0", ""},
      {"a direct form answering every call", "var i, s; s = 0; for (i = 0; i < 1000; i += 1) s += halve(i); return s",
       "249750", ""},
      {"a script's alone calls of list built-ins with reals forms, on positions outside the list, a marked"
       " real item, a text item and a destroyed list",
       "var l, i, s, t; s = 0; l = ds_list_create(); for (i = 0; i < 50; i += 1) ds_list_add(l, i * 2);"
       " ds_list_mark_as_list(l, 7); ds_list_set(l, 9, \"x\"); for (i = -3; i < 60; i += 1) { t = list_at(l, i);"
       " if (i >= 0 && i < 48 && i != 9) s += t * 3; s += list_size(l); if (i == 40) ds_list_delete(l, 0) }"
       " ds_list_destroy(l); return s + list_size(l)",
       "9887", ""},
      {"a list's slots past its end, after storage a destroyed list left, read as 0 or as a delete left them,"
       " in the list and in its copy",
       "var d, l, c, i, s; d = ds_list_create(); for (i = 0; i < 300; i += 1) ds_list_add(d, 7); ds_list_destroy(d);"
       " l = ds_list_create(); for (i = 0; i < 200; i += 1) ds_list_add(l, i + 0.5); ds_list_delete(l, 0);"
       " ds_list_set(l, 205, 1); s = 0; for (i = 195; i < 206; i += 1) s += ds_list_find_value(l, i) * (i + 1);"
       " c = ds_list_create(); ds_list_copy(c, l); ds_list_set(c, 230, 2);"
       " for (i = 200; i < 231; i += 1) s += ds_list_find_value(c, i) * 1000; ds_list_destroy(l); ds_list_destroy(c);"
       " return s",
       "199531", ""},
      {"list calls whose arguments turn from reals into texts and back, and a list"
       " destroyed in the loop's condition is reported",
       "var l, i, k, s, p; s = 0; k = 0; p = 0; l = ds_list_create(); for (i = 0; i < 300; i += 1) {"
       " ds_list_add(l, k); if (i < 100 || i > 120) k += 2; if (i == 100) k = \"x\"; if (i == 120) k = 5 } t = ds_list_find_value(l, 110);"
       " for (i = 0; i < ds_list_size(l); i += 1) { s += ds_list_find_value(l, p); p = i mod 90 }"
       " n = s; for (i = 0; i < ds_list_size(l); i += 1) if (i == 4) ds_list_destroy(l); return n + i",
       "24847", ""},
      // A list read by units the loop's test goes on into: each step after the call (an add and a
      // sub store, one into a global, a store of the result, the result dropped, a comparison),
      // computed items; a text item (the reals form declines), a real answer stored over a text
      // (the store declines after the answer), the list destroyed mid-loop, and a total's variable
      // first read in a run of steps (no mark yet).
      {"list reads run right after the loop's test, each step after them, a text item and the list destroyed",
       "var l, i, k, s, u, w; s = 0; u = 0; w = 0; k = 1; global.g = 0; l = ds_list_create();"
       " for (i = 0; i < 60; i += 1) ds_list_add(l, i * 2); ds_list_set(l, 45, \"x\");"
       " for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i mod 40);"
       " for (i = 1; i < ds_list_size(l); i += 1) global.g -= ds_list_find_value(l, (i - k) mod 40);"
       " for (i = 0; i < ds_list_size(l); i += 1) { u = ds_list_find_value(l, i); if (i == 45) w += string_length(u);"
       " else if (i mod 7 == 3) u = \"q\"; else global.g += u }"
       " for (i = 0; i < ds_list_size(l); i += 1) { ds_list_find_value(l, i); w += 1 }"
       " for (i = 0; i < ds_list_size(l); i += 1) if (ds_list_find_value(l, i / 2) > 20) w += 1;"
       " for (i = 0; i < ds_list_size(l); i += 1) { s += ds_list_find_value(l, i mod 40); if (i == 50) ds_list_destroy(l) }"
       " return string(s) + \" \" + string(global.g) + \" \" + string(u) + \" \" + string(w)",
       "\"3610 1080 q 99\"", ""},
      // A planned unit run round after round by the step loop (more rounds than it runs at once):
      // the result on either side of its comparison, a constant item, the reals form declining at
      // every round (halve past 500), a direct form answering (halve swapped for a third), results
      // dropped, a built-in that does not keep the run, and a list id read from a marked slot.
      {"planned units running round after round: comparisons either way round, forms declining and answering,"
       " results dropped, a built-in that does not keep the run and a list id read from a marked slot",
       "var l, m, k, i, s, n; s = 0; n = 0; l = ds_list_create(); for (i = 0; i < 5000; i += 1) ds_list_add(l, i * 0.5);"
       " for (i = 0; ds_list_size(l) > i; i += 1) s += ds_list_find_value(l, i);"
       " for (i = 0; i != ds_list_size(l); i += 2) n += 1; for (i = 0; i < halve(600); i += 1) n += i;"
       " for (i = 0; i < 900; i += 1) halve(i); swap_halve(2); for (i = 0; i < halve(600); i += 1) n += 1;"
       " for (i = 0; i < 900; i += 1) halve(i); swap_halve(1); for (i = 0; i < halve(60); i += 1) n += 2;"
       " swap_halve(0); m = ds_list_create(); ds_list_add(m, l); ds_list_mark_as_list(m, 0); k = list_at(m, 0);"
       " for (i = 0; i < ds_list_size(k); i += 1) n += ds_list_find_value(k, i); ds_list_destroy(m);"
       " return string(s) + \" \" + string(n)",
       "\"6248750 6296340\"", ""},
      // Units run round after round past the rounds they run at once and past the message pump's
      // branches, what their first round found kept for the rounds after it: an add of a variable
      // and a constant whose loop step adds one; an add of whole variables whose loop step subtracts
      // a negative fraction; reads behind the loop's test whose step back adds one and a fraction.
      {"planned units running round after round on the nodes and loop steps their first round found",
       "var l, i, s, n; l = ds_list_create(); for (i = 0; i < 9000; i += 1) ds_list_add(l, i * 0.5);"
       " for (i = -3000.5; i < 0; i -= -1.5) ds_list_add(l, i); s = 0;"
       " repeat (2) for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i);"
       " n = 0; for (i = 0; i < ds_list_size(l); i += 2.5) n += ds_list_find_value(l, i);"
       " ds_list_destroy(l); return string(s) + \" \" + string(n * 2)",
       "\"34490499 13791699\"", ""},
      // List ids that round outside the int32 range (past 2^31 and 2^32 either way, huge, infinite,
      // NaN) name no list, though the low 32 bits of some name one; ids that round to the list name
      // it. Each id goes through a loop's test and the chained read after it, and through a list
      // add, run round after round. (Only the snippet's own list is named: the lists of the snippets
      // before it are still there.)
      {"list ids rounding outside the int32 range name no list in planned units and their forms, those"
       " rounding to a list name it",
       "var l, j, i, k, s, n, h, q, ids; s = 0; n = 0; h = 4294967296; q = h * h; q = q * q * q * q;"
       " l = ds_list_create(); for (i = 0; i < 30; i += 1) ds_list_add(l, i + 1); ids[0] = l; ids[1] = l + h;"
       " ids[2] = l - h; ids[3] = l + h / 2; ids[4] = l - h / 2; ids[5] = h * h; ids[6] = -1; ids[7] = l - 0.4;"
       " ids[8] = l + 0.49; ids[9] = q; ids[10] = -q; ids[11] = q * q * q * q * q; ids[12] = -ids[11];"
       " ids[13] = nan(); for (j = 0; j < 14; j += 1) { k = ids[j];"
       " for (i = 0; i < ds_list_size(k); i += 1) s += ds_list_find_value(k, i);"
       " for (i = 0; i < 20; i += 1) ds_list_add(k, i * 3); n += ds_list_size(k) * (j + 1) }"
       " return s * 1000000 + n * 1000 + ds_list_size(l)",
       "3106420090", ""},
      // A planned unit's answer its successor does not take: a store into a variable holding a text
      // (a direct form's answer, then a reals form's). A loop's test whose item turns into a text
      // in the loop's one statement, the test then entered afresh.
      {"planned units whose store declines a direct and a reals answer, and a loop's test whose item"
       " turns into a text between rounds that run on without the step loop",
       "var l, m, i, t, s, k, w; s = 0; k = 0; w = 4; l = ds_list_create(); m = ds_list_create(); ds_list_add(m, \"x\");"
       " for (i = 0; i < 3000; i += 1) { if (i == 2500) ds_list_add(l, \"t\") else ds_list_add(l, i mod 900 + 2) }"
       " swap_halve(2); t = ds_list_find_value(m, 0); for (i = 0; i < 40; i += 1) { t = i + halve(i * 3); s += t;"
       " t = ds_list_find_value(m, 0) } swap_halve(0); for (i = 0; i < 40; i += 1) { t = i + halve(i); s += t;"
       " t = ds_list_find_value(m, 0) } for (i = 0; k < halve(w); i += 1) w = ds_list_find_value(l, i);"
       " ds_list_destroy(l); ds_list_destroy(m); return string(s) + \" \" + string(i)",
       "\"2730 2501\"", ""},
      {"a loop's test whose item divides by a variable its one statement brings to zero, the step back made"
       " inline leading to the test again",
       "var l, i, k, w; k = 0; w = 3; l = ds_list_create(); for (i = 0; i < 10; i += 1) ds_list_add(l, -1);"
       " for (i = 0; k < halve(60 / w); i += 1) w += ds_list_find_value(l, i); return i",
       "", "", true},
      {"text built-ins over characters of one to three bytes at both ends, empty texts and positions"
       " outside the text, a text turning into a real and back under them and under their store",
       "var t, i, n, c, w, k; t = \"\u00e9 fox \u00fc\u20ac\"; n = 0; w = \"\"; c = \"\"; for (k = 0; k < 6; k += 1) {"
       " for (i = -1; i <= text_length(t); i += 1) { c = string_char_at(t, i); w += c; n += text_length(c);"
       " if (c == \"o\" || c == \"\u20ac\") n += 1 }"
       " c = string_char_at(t, text_length(t) + 1); w += \"|\" + c + \"|\"; n += string_pos(\"\u00fc\", t) * 100;"
       " u = string_copy(t, 2, 3); n += text_length(u) * 1000; w += string_copy(t, k, 2); x = text_length(t);"
       " if (k == 1) t = \"\"; if (k == 2) t = 42; if (k == 3) { t = \"\u20ac\"; c = 7 } if (k == 4) t = \"ab\" }"
       " return string(n) + w",
       "\"8434\u00e9\u00e9\u00e9 fox \u00fc\u20ac||\u00e9 \u00e9\u00e9\u00e9 fox \u00fc\u20ac||\u00e9 ||||\u20ac\u20ac\u20ac||aaab||\"",
       ""},
      {"a script's alone call of a built-in with a direct form, and calls whose result an expression takes,"
       " past the message pump",
       "var i, s, v; s = 0; v = 0; for (i = 0; i < 5000; i += 1) { v = toward(v, i mod 100, 0.5);"
       " s += toward(v, 40, 1.5) * 2 - min(v, 3 - i mod 4) + max(i * 0.5, v) } return s + v",
       "6830318.50", ""},
      {"a script's alone call on a global that turns from a real into a text and into another real",
       "var i, t; t = \"\"; global.gl = 1.5; for (i = 0; i < 12; i += 1) { if (i == 4) global.gl = \"ab\";"
       " if (i == 8) global.gl = i; t += label_of() } return t",
       "\"1.501.501.501.50abababab8888\"", ""},
      {"min and max of equal reals answer the first, -0 and 0 among them",
       "var i, a, b, t, n; n = 0; a = 0; b = -a; for (i = 0; i < 3; i += 1) { t = min(a, b); n += signbit(t);"
       " t = min(b, a); n += signbit(t) * 10; t = max(a, b); n += signbit(t) * 100; t = max(b, a);"
       " n += signbit(t) * 1000; n += min(i, 1.5) + max(i * 2, 1.5) } return n",
       "3040", ""},
      // A script's `return min(..)` or `return max(..)` of two items, worked out by the step where
      // the built-in's reals form says what it answers: arguments, operators on them, a constant,
      // a global (read the general way), -0 and 0 and NaN either way round.
      {"a script's alone min and max over arguments, operators, a constant and a global, -0 and NaN,"
       " past the message pump",
       "var i, s, n, a, b, z; s = 0; a = 0; b = -a; z = nan(); global.gx = 7; for (i = 0; i < 4000; i += 1) {"
       " s += least_of(i mod 7, 3) + most_of(i mod 13, 5, 0.5) * 2 + least_quarter(i mod 9, 2) * 3"
       " + most_global(i mod 11) * 5; if (i == 2000) global.gx = -1 }"
       " n = signbit(least_of(a, b)) + signbit(least_of(b, a)) * 10 + signbit(most_of(b, 1, 1)) * 100"
       " + signbit(most_of(a, 1, 1)) * 1000 + signbit(least_of(z, 1) - 2) * 10000"
       " + signbit(least_of(1, z) - 2) * 100000 + signbit(most_of(z, 5, 1) - 100) * 1000000"
       " + signbit(most_of(1, z, 1) - 100) * 10000000; return s + n",
       "10289147", ""},
      {"a script's alone min handed a text is reported, the run going on, and turns to reals again",
       "var i, a, s; s = 0; a = 1; for (i = 0; i < 30; i += 1) { if (i == 10) a = \"t\"; if (i == 14) a = 2;"
       " if (i == 20) a = 5; s += least_of(a, i * 0.25); if (i >= 20) s += most_of(a, 2, 1) } return s",
       "119.50", ""},
      {"a script's alone min of a division by zero stops the run",
       "var i, s; s = 0; for (i = 0; i < 30; i += 1) s += least_quarter(i, 10 - i); return s", "", "", true},
      {"a script's alone min and max after their reals forms lose what they answer, are replaced and are"
       " given back",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) { s += least_of(i mod 5, 2) + most_of(i mod 3, 1, 1);"
       " if (i == 1000) plain_extremes(1); if (i == 1500) plain_extremes(2); if (i == 2000) plain_extremes(0) }"
       " return s",
       "7200", ""},
      {"min and max given a text are reported, the run going on",
       "var i, a; a = 1; n = 0; for (i = 0; i < 20; i += 1) { if (i == 10) a = \"t\"; if (i == 12) a = 2;"
       " n += max(a, i * 0.5) } return n",
       "86", ""},
      {"a list cleared in the loop and filled again",
       "var l, i, s; s = 0; l = ds_list_create(); for (i = 0; i < 3000; i += 1) { ds_list_add(l, i);"
       " s += ds_list_size(l); if (i mod 700 == 699) ds_list_clear(l); else s += ds_list_find_value(l, i mod 700) }"
       " ds_list_destroy(l); return s",
       "5493004", ""},
      // Built-in call steps one after another: the second runs straight from the first's end, on
      // either way of a branch, resting after its arguments kept failing and running again.
      {"list calls one after another, the second's list id a text for a stretch, past the message pump",
       "var l, k, i, s; s = 0; l = ds_list_create(); for (i = 0; i < 40; i += 1) ds_list_add(l, i * 2); k = l;"
       " for (i = 0; i < 6000; i += 1) { if (ds_list_size(l) > i mod 50) s += ds_list_find_value(k, i mod 40);"
       " else s += 1000; if (i == 700) k = \"0\"; if (i == 1500) k = l } n = ds_list_size(l);"
       " s += ds_list_find_value(l, 39); ds_list_destroy(l); return s * 10 + n",
       "13623220", ""},
      {"list calls one after another whose later steps have not run yet, a text item among them, and a list"
       " destroyed by the first",
       "var l, i, s, t; s = 0; t = \"\"; l = ds_list_create(); ds_list_add(l, 4, \"b\", 6);"
       " for (i = 0; i < 3; i += 1) { s += ds_list_size(l); t += string(ds_list_find_value(l, i));"
       " s += ds_list_size(l) * 2; ds_list_add(l, i); u = ds_list_find_value(l, 0) }"
       " for (i = 0; i < 4; i += 1) { ds_list_destroy(l); s += ds_list_size(l) } return string(s) + t + string(u)",
       "\"364b64\"", ""},
      // A built-in call step going on through the store, branch, jump or loop end after it, and
      // running again where that leads back to it (alone, or with a second call in between): past
      // the message pump, the list growing, the direct form declining (a text, nothing at a
      // position, a halve past 1000 stopping the run) and answering texts; a while loop's jump, a
      // do-until's store and branch, and a loop's end leading elsewhere.
      {"loops of one list call running again at their own step, past the message pump",
       "var l, i, s; s = 0; l = ds_list_create(); for (i = 0; i < 6000; i += 1) ds_list_add(l, i * 3 - 0.5);"
       " for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i); n = ds_list_size(l);"
       " while (ds_list_size(l) < 7000) ds_list_add(l, 2); i = 0; do { ds_list_add(l, i * 0.25); i += 1 }"
       " until (i >= 4500); for (i = 6990; i < 7010; i += 1) t = ds_list_find_value(l, i);"
       " for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i); ds_list_destroy(l); return s * 10 + n",
       "1105092875", ""},
      {"loops of one list call going back to it through a branch's target and a store of several operators",
       "var l, i, k, s; s = 0; l = ds_list_create(); k = 3; i = 0; do { ds_list_add(l, i); i = i + k * 0.5 }"
       " until (i >= 7000); i = 0; do i += 2; until (ds_list_size(l) <= i); n = i;"
       " for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i); ds_list_destroy(l); return s * 10 + n",
       "163326333", ""},
      // A loop's count and its jump back (`i += k`, `i -= k` by an int or a real constant), and a loop
      // end testing `i < k`, run straight from the list call before them: in a script's new runs
      // (their sites not yet marked), past the message pump, the count reached from the branch
      // itself (a while loop), and the counted variable turning into a text.
      {"for and while loops counting up and down by int and real constants after list calls, past the"
       " message pump, in a script's new runs",
       "var l, i, s, k; s = 0; l = ds_list_create(); for (i = 0; i < 3000; i += 1) ds_list_add(l, i * 2);"
       " for (i = 0; i * 2 < ds_list_size(l); i += 0.5) s += ds_list_find_value(l, i * 2);"
       " for (k = 0; k < 3; k += 1) s += list_back(l) * (k + 1); i = 0; while (i < ds_list_size(l)) i += 7;"
       " ds_list_destroy(l); return s * 10 + i",
       "629793003", ""},
      {"loop ends after list calls in a script's new runs, past the message pump",
       "var l, k, s; s = 0; l = ds_list_create(); for (k = 0; k < 10; k += 1) s += list_fill(l);"
       " s += ds_list_find_value(l, 4999) + ds_list_find_value(l, 501); ds_list_destroy(l); return s",
       "29000", ""},
      // A unit running again owes the words of the count or loop end made inline before it: they
      // are written when its next round turns back (an item read turned into a text or naming a
      // destroyed list, the call then made in full, its error reported where it stands) and when
      // the rounds stop. A discard unit's words are written where the count after it leads
      // elsewhere, and where a second call runs between them.
      {"a list call running again whose list variable the call after it changes to a destroyed list"
       " (reported)",
       "var l, m, k, i; l = ds_list_create(); m = ds_list_create(); k = ds_list_create(); ds_list_destroy(k);"
       " ds_list_add(l, 1, 2, 3, 4, 5, 6); ds_list_add(m, l, l, l, l, k, l);"
       " for (i = 0; i < ds_list_size(l); i += 1) l = ds_list_find_value(m, i); return i",
       "5", ""},
      {"a list call running again whose list variable the call after it changes to a text (reported)",
       "var l, m, i; l = ds_list_create(); m = ds_list_create(); ds_list_add(l, 1, 2, 3, 4, 5, 6);"
       " ds_list_add(m, l, l, l, \"x\", l, l); for (i = 0; i < ds_list_size(l); i += 1) l = ds_list_find_value(m, i);"
       " return i",
       "4", ""},
      {"a list call running again whose list variable the call after it changes to another list",
       "var l, m, n, i, s; s = 0; l = ds_list_create(); n = ds_list_create(); m = ds_list_create();"
       " for (i = 0; i < 5000; i += 1) ds_list_add(l, i); ds_list_add(n, 7, 8, 9);"
       " for (i = 0; i < 4500; i += 1) ds_list_add(m, l); ds_list_set(m, 4400, n); ds_list_set(m, 2, n);"
       " for (i = 0; i < ds_list_size(l); i += 1) l = ds_list_find_value(m, i); s = i;"
       " l = ds_list_find_value(m, 0); ds_list_set(m, 2, l);"
       " for (i = 0; i < ds_list_size(l); i += 1) l = ds_list_find_value(m, i); return s * 10000 + i",
       "34401", ""},
      {"a list add running again whose count leads to the loop's test and whose loop end leads elsewhere,"
       " and a second call between the add and the count",
       "var l, i, s; s = 0; l = ds_list_create(); for (i = 0; i < 5000; i += 1) { ds_list_add(l, i);"
       " s += ds_list_size(l) } for (i = 0; i < 5000; i += 1) { s += i; ds_list_add(l, i * 2) } i = 0;"
       " while (i < 5000) { ds_list_add(l, i); i += 1 } n = ds_list_size(l); ds_list_destroy(l); return s * 100 + n",
       "2500015000", ""},
      // A unit's rounds write the kind words of its constant and operator arguments once: a list add
      // of both running again, its list growing (the call then made in full, the unit entered
      // anew); a loop test going on into a call of a built-in that does not keep the run.
      {"a list add of a constant and an operator running again, and a loop test going on into a call"
       " that does not keep the run",
       "var l, i, s; s = 0; l = ds_list_create(); for (i = 0; i < 3000; i += 1) ds_list_add(l, 7, i * 2);"
       " for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i);"
       " for (i = 5950; i < ds_list_size(l); i += 1) ds_list_destroy(ds_list_create()); return s * 10 + i",
       "90186000", ""},
      {"a for loop's count turning into a text it read from a list",
       "var l, k; l = ds_list_create(); ds_list_add(l, 1, 5, \"x\", 2);"
       " for (k = 0; k < ds_list_size(l); k += 1) k = ds_list_find_value(l, k); return k",
       "", "", true},
      {"a loop end's variable turning into a text it read from a list",
       "var l, i; l = ds_list_create(); ds_list_add(l, 1, 8, \"x\"); for (i = 0; i < 10; i += 1)"
       " i = ds_list_find_value(l, i); return i",
       "", "", true},
      {"two list calls running in turn, the second's answers texts, undefined and reals, taken by the first",
       "var l, m, k, i, s; s = 0; l = ds_list_create(); m = ds_list_create(); for (i = 0; i < 3000; i += 1)"
       " ds_list_add(m, i * 0.25); ds_list_set(m, 1200, \"x\"); ds_list_set(m, 1201, \"yz\"); k = 0;"
       " for (i = 0; i < 5000; i += 1) { ds_list_add(l, k); k = ds_list_find_value(m, i) } t = ds_list_find_value(l, 1201);"
       " u = ds_list_find_value(l, 1202); for (i = 0; i < 1200; i += 1) s += ds_list_find_value(l, i);"
       " for (i = 1203; i < 3001; i += 1) s += ds_list_find_value(l, i) * 2; n = ds_list_size(l); w = k;"
       " ds_list_destroy(l); ds_list_destroy(m); return s",
       "2067899.75", ""},
      // An operator's store after a list call: into the local its left item reads (the node that
      // read found), into another local, into a global and an instance's variable of the same name
      // as a local read there, into the instance's variable its left item reads, and into an
      // argument (never the node of a read).
      {"an operator's store after a planned call into its left item's variable and into others",
       "var l, i, s, t; s = 0; t = 0; global.s = 0; self.t = 1; x = 0; l = ds_list_create();"
       " for (i = 0; i < 30; i += 1) ds_list_add(l, i); for (i = 0; i < 30; i += 1) {"
       " s += ds_list_find_value(l, i); t = s - ds_list_find_value(l, i); global.s = s * ds_list_find_value(l, 2);"
       " self.t = t + ds_list_find_value(l, 1); x += ds_list_find_value(l, 1) }"
       " n = list_sum(l, 5); ds_list_destroy(l); return s * 1000000 + t * 1000 + global.s + x + self.t * 10 + n",
       "435411410", ""},
      {"an operator's store after a planned call into its left item's variable, turned to a text midway",
       "var l, i, s; s = 0; l = ds_list_create(); ds_list_add(l, 1, 2, 3); for (i = 0; i < 3; i += 1) {"
       " s += ds_list_find_value(l, i); if (i == 1) s = \"t\" } return s", "", "", true},
      {"a planned call's items of each leaf form: a variable and a constant, a constant and a variable,"
       " two variables, a product of constants",
       "var i, k, s; s = 0; k = 4; for (i = -3; i < 8; i += 1) { s += halve(i * 3); s += halve(6 - i);"
       " s += halve(i - k); s += halve(2.5 * 4); s += halve(k / 8); if (i == 5) k = 0.5 } return s", "104.81", ""},
      // A variable and a constant right of it, under each operator (read by the operator's own
      // code), in units with a store after them and alone in a script; the product past the reals
      // form's 500 (its direct form answers).
      {"a planned call's variable-and-constant items under each operator",
       "var i, k, s; s = 0; k = 2; for (i = -3; i < 8; i += 1) { s += halve(k + 2); s += halve(k - 0.5);"
       " s += halve(k * 3); s += halve(k / 4); s += halve_less(k); k = i * 40 } return s",
       "1884", ""},
      {"a planned call's variable-and-constant item under each operator, its variable turning to a text",
       "var i, k, s; s = 0; k = 3; for (i = 0; i < 5; i += 1) { s += halve(k * 2); s += halve(k / 2);"
       " s += halve(k + 1); s += halve(k - 1); if (i == 2) k = \"x\" } return s",
       "", "", true},
      {"a planned call's variable divided by a constant near zero",
       "var i, k, s; s = 0; k = 3; for (i = 0; i < 5; i += 1) s += halve(k / 0.00000000001); return s", "", "", true},
      // The branch after a planned call on each comparison, its operands' difference inside and
      // outside the epsilon on either side.
      {"a planned call's result compared each way with the item under it",
       "var i, a, z, n; n = 0; z = 0; for (i = 0; i < 50; i += 1) { a = (i mod 5 - 2) * 0.000015;"
       " if (z < halve(a)) n += 1; if (z <= halve(a)) n += 10; if (z == halve(a)) n += 100;"
       " if (z != halve(a)) n += 1000; if (z >= halve(a)) n += 10000; if (z > halve(a)) n += 100000 } return n",
       "1423410", ""},
      {"a planned call's variable and constant item whose variable turns to a text",
       "var i, t; t = 0; for (i = 0; i < 5; i += 1) { t += halve(t * 2 + 1); if (i == 2) t = \"x\" } return t",
       "", "", true},
      {"a planned call's items dividing a variable zero by a constant and a constant by a variable zero",
       "var i, k, s; s = 0; k = 6; for (i = 0; i < 4; i += 1) { s += halve(k / 2) + halve(i * 0.5);"
       " if (i == 1) k = 0 } for (i = 2; i >= 0; i -= 1) s += halve(3 / i); return s", "", "", true},
      {"a loop of one built-in call whose direct form declines into a call that stops the run",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) s += halve(i * 1.5); return s", "", "", true},
      {"a built-in's direct form and run-keeping changed by another built-in in the loop",
       "var i, k, s; s = 0; for (i = 0; i < 3000; i += 1) { k = i mod 166; s += halve(k * 6); if (i == 1000) swap_halve(1);"
       " if (i == 1800) swap_halve(2) } swap_halve(0); return s",
       "575332", ""},
      {"a script's alone call of a built-in whose direct form and run-keeping change in the loop",
       "var i, k, s; s = 0; for (i = 0; i < 3000; i += 1) { k = i mod 166; s += halve_of(k, k * 5);"
       " if (i == 1000) swap_halve(1); if (i == 1800) swap_halve(2); if (i == 2400) swap_halve(0) } return s",
       "627252", ""},
      {"a script's alone call whose direct form declines into a call that stops the run",
       "var i, s; s = 0; for (i = 0; i < 600; i += 1) s += halve_of(i, i); return s", "", "", true},
      // string_char_at's character written over the text of the variable it is stored into: over
      // the empty text, two- and three-byte characters over one-byte texts, an empty answer past the
      // end, a copy of the variable taken before, the variable its own argument, an append right
      // after and right before (no block is made in between).
      {"characters written over the text of the variable they are stored into",
       "var t, i, c, w, v, n; t = \"a\u00e9\u20acb\"; c = \"\"; w = \"\"; n = 0; for (i = 0; i < 300; i += 1) {"
       " v = c; c = string_char_at(t, i mod 6); n += text_length(c); c += \"z\"; c = string_char_at(t, i mod 5);"
       " c += \"y\"; n += text_length(c) * 10; if (i mod 11 == 0) c = string_char_at(c, 1);"
       " if (i mod 50 == 3) w += v + c; if (i mod 13 == 0) n += text_length(v) * 100 } return w + \"|\" + c + string(n)",
       "\"\u00e9y\u20acy\u00e9y\u20acy\u00e9y\u20acy\u00e9y\u20acy\u00e9y\u20acy\u00e9y\u20ac|by10650\"", ""},
      {"text built-ins whose direct forms are taken away and given back in the loop",
       "var t, i, j, c; t = \"ab\u00e9cd\"; n = 0; c = \"\"; for (i = 0; i < 400; i += 1) { j = i mod 7;"
       " c = string_char_at(t, j); n += text_length(c); n += text_length(t); if (i mod 100 == 40) swap_text_directs(1);"
       " if (i mod 100 == 70) swap_text_directs(0) } return string(n) + c",
       "\"2343a\"", ""},
      // The same steps at every depth of a recursion that grows the stack under its frames: near
      // the stack's end the call steps hand over to the words (their peak covers the steps they go
      // on into).
      {"a text's characters read at every depth of a recursion that grows the stack",
       "var s, k; s = 0; for (k = 0; k < 3; k += 1) s += deep_chars(400 + k); return s", "2406", ""},
      // The loop's test on text_length going on into the character's call step, and the character's
      // store going on into the step after it: the character's text turning into a real and into a
      // shorter non-ASCII text under the call, the step after the store failing its guards for a
      // stretch (a text copied) and resting, the loop's end right after the store, past the
      // message pump.
      {"a text's length tested and its characters stored, the steps after each failing for a stretch",
       "var t, u, i, c, n, w, v, q, k; t = \"one two three\"; u = t; n = 0; w = \"\"; v = 1; q = 0;"
       " for (k = 0; k < 400; k += 1) { for (i = 1; i <= text_length(t); i += 1) { c = string_char_at(u, i);"
       " q = v; if (c == \"o\" || c == \"e\") n += 1; if (i == 2 && k < 12) w += c } if (k == 5) u = 7;"
       " if (k == 8) u = \"\u00e9t\u20ac\"; if (k == 10) u = t; if (k == 12) v = \"v\"; if (k == 300) v = 2 }"
       " for (i = 1; i <= text_length(t); i += 1) c = string_char_at(t, i); return string(n) + w + c + string(q)",
       "\"1975nnnnnnttne2\"", ""},
      // Map keys joined from a constant and the string built-in's text, written over the key's old
      // text where its block has the room: keys of four to six bytes, non-ASCII ones with a
      // fraction, ones past a small block's size, a copy of the key taken before, appends around a
      // join, and the same key's bytes built as a constant and by a join.
      {"map keys joined from constants and numbers' texts",
       "var m, i, k, w, s, n; m = ds_map_create(); s = 0; n = 0; k = \"\"; w = \"\"; for (i = 0; i < 400; i += 1) {"
       " w = k; k = \"key\" + as_text((i * 7) mod 40); if (i mod 40 == 5) k = \"\u00e9\u20ac\" + as_text(i / 8);"
       " if (i mod 100 == 7) k = \"" + std::string(120, 'x') + "\" + as_text(i);"
       " if (!ds_map_exists(m, k)) ds_map_add(m, k, 0); ds_map_replace(m, k, ds_map_find_value(m, k) + 1);"
       " n += text_length(w); if (i == 200) { k += \"!\"; k = \"key\" + as_text(i mod 3); k += \"?\";"
       " s += ds_map_find_value(m, \"key7\") } } s += ds_map_find_value(m, \"key7\") + ds_map_find_value(m,"
       " \"key\" + as_text(14)); return string(s) + \",\" + string(n) + w + string(ds_map_size(m))",
       "\"25,2386key2653\"", ""},
      // A constant text joined with the string built-in's text, the number's text written by the
      // built-in's text form straight after the constant in the variable's block: whole numbers of
      // each sign and size, -0, fractions rounding either way, NaN and reals past the 64-bit whole
      // numbers (whose texts the form leaves to the call), the stored variable turning into a real
      // for a pass, a join of a variable's text, and a text argument for the last passes.
      {"constant texts joined with numbers' texts written in place",
       "var i, j, k, w, x, z, t, n; k = \"\"; w = \"\"; t = \"ab\"; n = 0; z = nan(); for (i = 0; i < 900; i += 1) {"
       " j = i mod 9; x = i * 1234567 - 500000000; if (j == 1) x = -0; if (j == 2) x = i / 8 - 60;"
       " if (j == 3) x = -0.005 - i / 1000; if (j == 4) x = z; if (j == 5) x = 100000000000 * 100000000000 + i;"
       " if (j == 6) x = -9007199254740993 * (i + 1); if (i == 400) k = 5; if (i >= 880) x = \"t\" + as_text(i);"
       " k = \"n\" + as_text(x); n += text_length(k); w = t + as_text(x); n += text_length(w) * 1000 }"
       " return k + \"|\" + w + \"|\" + as_text(n)",
       "\"nt899|abt899|10458549\"", ""},
      // Two map calls run as one unit (a look-up whose result, alone or under an operator with a
      // constant, is the other's last argument): keys from variables and constants, texts and reals,
      // the outer result discarded, stored or branched on; a first result that is no real; the key
      // turning into a real and back, rewritten in its own block and deleted and added again; the
      // map named by a variable that turns to a copy of it.
      {"pairs of map calls over keys that change kind, text and entry",
       "var m, q, i, k, r, n, w; m = ds_map_create(); n = 0; w = \"\"; r = 0;"
       " for (i = 0; i < 40; i += 1) ds_map_add(m, \"k\" + as_text(i), i); ds_map_add(m, 4, 0);"
       " ds_map_add(m, \"t\", \"k3\"); ds_map_add(m, 9, 2); k = \"k3\"; q = m; for (i = 0; i < 3000; i += 1) {"
       " ds_map_replace(q, k, ds_map_find_value(q, k) + 1); r = ds_map_replace(q, \"k5\", ds_map_find_value(q, \"k5\") - 0.5);"
       " if (ds_map_exists(q, ds_map_find_value(q, 9))) n += 10;"
       " if (i == 1000) k = 4; if (i == 1500) k = \"k3\";"
       " if (i mod 700 == 5) k = \"k\" + as_text(i mod 3 + 3); if (i == 2200) { ds_map_delete(q, k); ds_map_add(q, k, 500) }"
       " if (i == 2500) { q = ds_map_create(); ds_map_copy(q, m) } }"
       " for (i = 0; i < 300; i += 1) { w = ds_map_find_value(q, ds_map_find_value(q, \"t\"));"
       " if (ds_map_exists(q, ds_map_find_value(q, \"t\"))) n += 1 }"
       " return string(n) + \",\" + string(r) + \",\" + string(w) + \",\" + string(ds_map_find_value(m, \"k3\")) + \",\""
       " + string(ds_map_find_value(q, \"k3\")) + \",\" + string(ds_map_find_value(q, k)) + string(ds_map_find_value(m, 4))",
       "\"300,1,1103,909,1103,1103405\"", ""},
      {"pairs of map calls over keys made from numbers, one a real for a pass",
       "var m, i, k, s, v; m = ds_map_create(); s = 0; v = 0; for (i = 0; i < 30; i += 1)"
       " ds_map_add(m, as_text(i), i); ds_map_add(m, 5, 0); for (i = 0; i < 3000; i += 1) {"
       " k = as_text((i * 7) mod 30); if (i mod 500 == 250) k = 5;"
       " ds_map_replace(m, k, ds_map_find_value(m, k) + 0.5); v = ds_map_replace(m, \"3\", ds_map_find_value(m, \"3\") - 1);"
       " if (ds_map_exists(m, ds_map_find_value(m, k) mod 40)) s += 1 }"
       " return string(s) + \",\" + string(v) + \",\" + string(ds_map_find_value(m, \"3\")) + \",\" + string(ds_map_find_value(m, 5))",
       "\"33,1,-2947,3\"", ""},
      {"pairs of map calls on maps destroyed in the loop are reported",
       "var m, q, i, k; m = ds_map_create(); q = ds_map_create(); ds_map_add(m, \"a\", 1); k = \"a\"; n = 0;"
       " for (i = 0; i < 30; i += 1) { if (i == 10) ds_map_destroy(q); ds_map_replace(q, k, ds_map_find_value(m, k) + 1);"
       " if (i == 20) ds_map_destroy(m); ds_map_replace(m, k, ds_map_find_value(m, k) + 1); n = i } return n",
       "29", ""},
      {"a direct form declining into a call that stops the run",
       "var i, s; s = 0; for (i = 0; i < 2000; i += 1) { s += halve(i); n = halve(i mod 7) } return s", "", "",
       true},
      // A pair's guards are looked at once for each run of steps: its built-ins losing their direct
      // forms (a built-in that ends the run) and getting them back; the outer call's first item the
      // first result alone, or under a multiplication, a division, a subtraction of a raw int, a mod;
      // a division by zero there.
      {"pairs of map calls whose built-ins lose their direct forms and get them back, over operators of each kind",
       "var m, i, k, s, v; m = ds_map_create(); s = 0; v = 0; for (i = 0; i < 20; i += 1)"
       " ds_map_add(m, \"k\" + as_text(i), i + 1); for (i = 0; i < 2000; i += 1) { k = \"k\" + as_text((i * 3) mod 20);"
       " ds_map_replace(m, k, ds_map_find_value(m, k) * 1.5); ds_map_replace(m, k, ds_map_find_value(m, k) / 3);"
       " ds_map_replace(m, k, ds_map_find_value(m, k) - 2); ds_map_replace(m, \"k2\", ds_map_find_value(m, \"k2\") mod 7);"
       " s += ds_map_find_value(m, k) * i;"
       " if (i mod 500 == 100) swap_map_directs(1); if (i mod 500 == 200) swap_map_directs(2);"
       " if (i mod 500 == 300) swap_map_directs(0) } swap_map_directs(0); for (i = 0; i < 300; i += 1) {"
       " v = ds_map_replace(m, \"k1\", ds_map_find_value(m, \"k1\")); s += ds_map_find_value(m, \"k\" + as_text(i mod 20)) }"
       " return string(s) + \",\" + string(v) + \",\" + string(ds_map_find_value(m, \"k2\")) + \",\""
       " + string(ds_map_find_value(m, \"k7\"))",
       "\"-7988400.00,1,-4.00,-4.00\"", ""},
      {"a pair's operator dividing the first result by zero stops the run",
       "var m, i, k, z; m = ds_map_create(); ds_map_add(m, \"a\", 4); k = \"a\"; z = 0; for (i = 0; i < 30; i += 1)"
       " ds_map_replace(m, k, ds_map_find_value(m, k) div z); return 0", "", "", true},
      // A constant text joined with the text of one item computed as `(u op v) op2 w` of leaves:
      // each operator, raw int constants and reals, a mod by a constant and by a variable, -0 and
      // NaN operands, variables turning negative.
      {"constant texts joined with the texts of two operators on leaves",
       "var i, x, y, z, k, n; n = 0; x = 3; y = 0.25; z = 1; k = \"\"; for (i = 0; i < 600; i += 1) {"
       " k = \"a\" + as_text((i * 7) mod 40); n += text_length(k); k = \"b\" + as_text((i + y) * 3);"
       " n += text_length(k) * 10; k = \"c\" + as_text((x - i) mod y); n += text_length(k) * 100;"
       " k = \"d\" + as_text((i / 4) - x); n += text_length(k) * 1000; k = \"e\" + as_text((z * x) mod 5);"
       " n += text_length(k) * 10000; k = \"f\" + as_text((2 * i) + 1); n += text_length(k) * 100000;"
       " if (i == 300) x = -0.5; if (i == 400) y = -4; if (i == 450) z = nan(); if (i == 500) { z = -0; x = 1 } }"
       " return k + \"|\" + as_text(n)",
       "\"f1199|267019360\"", ""},
      {"a join's two-operator item whose variable turns into a text stops the run",
       "var i, x, k; x = 3; k = \"\"; for (i = 0; i < 40; i += 1) { k = \"a\" + as_text((x * 7) mod 40);"
       " if (i == 30) x = \"t\" } return k", "", "", true},
  };
  RunCorpus(snippets);
  // What the built-ins report, and the word the running code stood at then, is the same every way.
  static std::string s_reports;
  const ErrorReporter reporter{[](const char* text, bool) {
                                 s_reports += std::string(text != nullptr ? text : "") + " at " +
                                              std::to_string(g_VM.current != nullptr ? g_VM.current->pc : -1) + "\n";
                               },
                               nullptr};
  ErrorSink_SetReporter(&reporter);
  for (const Snippet& s : snippets) {
    std::string reports[3];
    int k = 0;
    for (Mode mode : {Mode::General, Mode::Words, Mode::Decoded}) {
      s_reports.clear();
      RunSnippet(s, mode);
      reports[k++] = s_reports;
    }
    EXPECT_EQ(reports[1], reports[0]) << s.name << " (word by word)";
    EXPECT_EQ(reports[2], reports[0]) << s.name << " (decoded)";
    if (std::strstr(s.name, "reported") != nullptr) {
      EXPECT_NE(reports[0], "") << s.name;
    }
  }
  Code_InstallErrorReporter();
}

// Conditions of two and three comparisons with constants under an epsilon of 0, a large one, and a
// negative one (which only the runtime can set; math_set_epsilon refuses it).
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForConditionsUnderOtherEpsilons) {
  const char* source =
      "var i, a, n; n = 0; for (i = 0; i < 6000; i += 1) { a = (i mod 5) * 0.25 - 0.5; if (a < 0 && a >= -0.25) n += 1;"
      " if (a == 0 || a != 0.5) n += 10; if (a <= -0.25 ^^ a > 0.25) n += 100;"
      " if (a > -0.5 && 0.25 > a || a == 0.5) n += 1000 } return n";
  RunUnderEpsilons("two and three comparisons with constants under another epsilon", source,
                   {{0.0, "4009200"}, {0.25, "2809200"}, {-0.25, "5222310"}});
}

// Select-return steps (every comparison, a chain) under an epsilon of 0, a large one and a
// negative one, where == holds for nothing and != for everything: values on the band's edges
// (under the negative one the loop's own test lets i reach 6000).
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForSelectReturnsUnderOtherEpsilons) {
  const char* source =
      "var i, a, s; s = 0; for (i = 0; i < 6000; i += 1) { a = (i mod 5) * 0.25 - 0.5; s += sel_eq(a, 10)"
      " + sel_ne(a, 0.25, 100) + sel_le(a, 0) * 3 + clamp3(a, -0.25, 0.25) * 7 + sel_ge(a + 2.5, 1000) } return s";
  RunUnderEpsilons("select-return steps under another epsilon", source,
                   {{0.0, "3734700"}, {0.25, "5184600"}, {-0.25, "2405397.75"}});
}

// `v mod k <comparison> c` under an epsilon of 0, a large one and a negative one: results at and
// near c on either side.
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForModComparisonsUnderOtherEpsilons) {
  const char* source =
      "var i, a, n; n = 0; for (i = 0; i < 6000; i += 1) { a = (i mod 7) * 0.25 + 0.125 * (i mod 2) - 1;"
      " if (a mod 1 == 0) n += 1; if (a mod 0.5 < 0.25) n += 10; if (0.25 >= a mod 1) n += 100;"
      " if (a mod 3 != -0.75) n += 1000 } return n";
  RunUnderEpsilons("mod comparisons under another epsilon", source,
                   {{0.0, "6523688"}, {0.25, "4870481"}, {-0.25, "6446910"}});
}

// A repeat's test of its count compares it with 0 under the epsilon: counts of 1 and 2 run no pass
// under an epsilon of 2, and a negative epsilon lets a count of 0 run passes (its counter then
// goes below 0 and the loop's end leaves it), for constant counts, variables and counts on the
// stack.
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForRepeatsUnderOtherEpsilons) {
  const char* source =
      "var a, n, c; n = 0; c = 2; repeat (3000) { a += 1; repeat (1) n += 1; repeat (c) n += 10; repeat (a mod 4) n += 100;"
      " repeat (0) n += 1000 } return n";
  RunUnderEpsilons("repeats under another epsilon", source, {{0.0, "513000"}, {2.0, "225000"}, {-0.5, "3588000"}});
}

// Switches on integer constants (their table, with cases no value meets to make them long enough
// for one) under an epsilon of 0, one below 0.5, ones that make a case match neighbouring integers
// (the walk), and a negative one.
TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForSwitchesUnderOtherEpsilons) {
  const char* source =
      "var i, s, v; s = 0; for (i = 0; i < 6000; i += 1) { v = (i mod 6) * 0.5; switch (v) { case 1: s += 1; break;"
      " case 2: s += 10; break; case 2: s += 100; break; case 0: s += 1000; break; case 40: case 41: case 42:"
      " case 43: s -= 5 } switch (i mod 5) { case 4: s += 0.25; case 3: s += 0.5; break; case 3: s -= 9; break;"
      " case 1: s += 0.125; break; case 50: case 51: case 52: case 53: s -= 7 } } return s";
  RunUnderEpsilons("switches on integer constants under another epsilon", source,
                   {{0.0, "1012650"}, {0.25, "1012650"}, {0.5, "1024650"}, {1.0, "17689.25"}, {-0.25, "0"}});
}

TEST_F(FastPathCorpus, GivesWhatTheGeneralHandlersGiveForUnsetVariablesWithTheOption) {
  g_Options.uninitialisedVariables = true;
  for (const char* source : {"var a; a = 1; return a + b", "var a; return a", "global.q = 2; return global.q + global.r",
                             "var a, i; a = 1; for (i = 0; i < 2; i += 1) a = a * 2 + (i * 3) mod 4 - c * 2; return a",
                             "var k, i; for (i = 0; i < 2; i += 1) { switch (k) { case 0: i += 1 } } return i",
                             "var p, i, s; with (all) global.h = id; p = global.h; s = 0;"
                             " for (i = 0; i < 3; i += 1) s += p.v + p.zz; return s"}) {
    const Result general = RunSnippet({"unset", source, "", ""}, Mode::General);
    EXPECT_FALSE(general.error.empty()) << source;
    for (Mode mode : {Mode::Words, Mode::Decoded}) {
      const Result fast = RunSnippet({"unset", source, "", ""}, mode);
      EXPECT_EQ(fast.error, general.error) << source;
      EXPECT_EQ(fast.outcome.value, general.outcome.value) << source;
    }
  }
}

}  // namespace
