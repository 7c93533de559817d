// The differential corpus's snippets (FastPathCorpusCases.h).
#include "FastPathCorpusCases.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

std::string SelectChainSource(int32_t links) {
  std::string source;
  for (int32_t k = 0; k < links; ++k) {
    source.append("if (argument0 < ").append(std::to_string(k)).append(".5) return argument");
    source.append(k % 2 == 0 ? "1; " : "2; ");
  }
  return source + "return argument0";
}

const std::vector<Snippet>& Corpus() {
  static const std::vector<Snippet> corpus = {
      {"local arithmetic", "var a, b; a = 7; b = 2; return a * b - a / b + (a - b) * 0.5", "13", ""},
      {"large integer constants", "var a; a = 2147483647 + 1; b = 65536 * 65536; print(a, b); return 10 - 3 * 2",
       "4", "2147483648 4294967296\n"},
      {"division by (nearly) zero is an error", "var a; a = 1; print(a / 4); print(a / 0.00000000001)", "", "0.25\n",
       true},
      {"comparisons use the epsilon", "var a; a = 0.1 + 0.2; print(a == 0.3, a < 0.3, a >= 0.3, 1 < 1.000001, 2 > 1);"
       " return 0", "0", "1 0 1 1 1\n"},
      {"integer comparisons", "var n; n = 0; repeat (3) { if (5 > 4) n += 1; if (4 <= 4) n += 10 } return n", "33", ""},
      {"loops and repeat", "var i, s; s = 0; for (i = 0; i < 10; i += 1) { if (i == 7) break; s += i } repeat (2.6) s += 100;"
       " do { s -= 1 } until (s < 318); while (s > 310) s -= 2; return s", "220", ""},
      // The repeat's counter is pushed before the body (by its test's step); the body's step, reading
      // texts, hands over at once and the words after it must find the counter where it was left.
      {"a repeat whose body hands over at its first step", "var s, t, n; s = \"\"; t = \"b\"; n = 3;"
       " repeat (n) { s = s + t } return s", "\"bbb\"", ""},
      // The end of a repeat's pass (its counter less one, the branch back) as one step, pass after
      // pass past the message pump, and the test of its count as one; the counter dropped where the
      // loop ends, by the loop's end or by the drop a break or a count of zero jumps to.
      {"repeat loops past the message pump", "var k, s; k = 0; s = 0; repeat (10000) k += 1; repeat (5000) { s += 2 }"
       " return k * 100000 + s", "1000010000", ""},
      {"repeat counts of zero, below zero, reals and variables",
       "var n, c; n = 0; c = 3; repeat (0) n += 1; repeat (-3) n += 10; repeat (2.7) n += 100; repeat (-0.5) n += 1000;"
       " repeat (c) n += 10000; repeat (c - 3.5) n += 100000; repeat (c * 1500) n += 1000000; return n", "4500030200", ""},
      {"nested repeats ending together, inner counts of zero", "var a, n; a = 0; n = 0;"
       " repeat (300) { a += 1; repeat (a mod 4) { repeat (2) n += 1 } } repeat (3) { repeat (a mod 3) n += 1000 }"
       " return n * 1000 + a", "900300", ""},
      {"break and continue inside nested repeats", "var a, n; a = 0; n = 0;"
       " repeat (5000) { a += 1; if (a mod 7 == 0) continue; repeat (a mod 5) { n += 1; if (n mod 11 == 0) break;"
       " if (n mod 3 == 0) continue; n += 100 } if (a == 4500) break } return n * 10000 + a", "3606714500", ""},
      {"exit inside a repeat", "n = 0; repeat (6000) { n += 1; if (n == 5000) exit } n = -1", "-12345", ""},
      {"calls and with blocks inside a repeat", "var s, k; s = 0; k = 0;"
       " repeat (3000) { s += add(s mod 3, 1); with (self) k += 1; repeat (2) with (all) k += 10 } return s * 1000000 + k",
       "4500123000", ""},
      {"repeat counts read from arguments, globals, instance variables and variables never set",
       "global.rc = 4; rc2 = 2.5; n = 0; repeat (global.rc) n += 1; repeat (rc2) n += 10; repeat (rc_never) n += 100;"
       " repeat (3) { repeat (rc2) { repeat (global.rc) n += 1000 } } return n + rep_args(3, 2) * 100000", "6324024", ""},
      {"repeat counts that are texts", "var n; n = 0; repeat (\"3\") n += 1; repeat (\"x\") n += 10; return n", "3", ""},
      {"reading a variable never set", "var a; x = a + b; return x", "0", ""},
      {"selectors", "x = 1; self.y = 2; other.z = 3; global.g = 4; var l; l = 5; return x + y + other.z + g + l", "11",
       ""},
      {"a global declared with globalvar", "globalvar gv; gv = 3; gv += 2; return gv + global.gv", "10", ""},
      {"texts in variables", "var s; s = \"a\"; for (i = 0; i < 3; i += 1) s += \"b\"; t = s; t += \"!\"; global.u = t;"
       " print(s, t, global.u); s = 1; t = s; return t + 1", "2", "abbb abbb! abbb!\n"},
      {"a real over a text and a text over a real", "var v; v = 2; v = \"x\"; v += \"y\"; w = v; v = 3; return w + string(v)",
       "\"xy3\"", ""},
      {"a text the stack holds stored over a text, a real and nothing, and into an element",
       "var s, t; s = \"ab\"; t = s + \"c\"; s = t + s; u = s; w = 1; w = s + \"!\"; s = \"z\"; a[1] = t + s;"
       " a[0] = a[1]; return u + t + s + w + a[0] + a[1]",
       "\"abcababczabcab!abczabcz\"", ""},
      {"a text appended to a global and to an instance variable",
       "global.s = \"\"; t = \"x\"; repeat (3) { global.s += \"ab\"; t += \"\"; t += \"y\" } return global.s + t",
       "\"abababxyyy\"", ""},
      {"texts joined from constants, results and variables, empty ones too",
       "var s, n, e; s = \"\"; e = \"\"; for (n = 0; n < 3; n += 1) s = s + \"<\" + string(n) + e + \">\";"
       " t = \"[\" + s; u = e + e; return t + \"]\" + u + string(string_length(e + \"\")) + e",
       "\"[<0><1><2>]0\"", ""},
      {"a text joined to a number is an error", "var s, v; s = \"x\"; v = 2; print(s + \"y\"); print(\"z\" + v)", "",
       "xy\n", true},
      {"a text appended to a real is an error", "var s; s = 1; print(s); s += \"a\"; print(2)", "", "1\n", true},
      {"texts do not subtract", "var s; s = \"a\"; print(s); s = s - 1; print(2)", "", "a\n", true},
      {"arrays fill, grow and sum", "var a, i, s; for (i = 0; i < 100; i += 1) a[i] = i * 2; a[150] = 1; s = 0;"
       " for (i = 0; i < 151; i += 1) s += a[i]; return s", "9901", ""},
      {"two-dimensional arrays", "var m; m[2, 3] = 5; m[0, 1] = 2; m[2, 3] += 1; return m[2, 3] * 10 + m[0, 1] + m[1, 0]",
       "", "", true},
      {"two-dimensional arrays in range", "var m; m[2, 3] = 5; m[0, 1] = 2; m[2, 3] += 1; return m[2, 3] * 10 + m[0, 1]",
       "62", ""},
      {"arrays are copied on write", "a[0] = 1; a[1] = 2; b = a; b[0] = 5; c = b; c[1] = 7;"
       " print(a[0], a[1], b[0], b[1], c[0], c[1]); return 0", "0", "1 2 5 2 5 7\n"},
      // b and c share the array nobody owns; reading an element of b makes it b's, so the
      // write through b happens in place and c sees it.
      {"an element read makes an unowned array the reader's",
       "a[0] = 1; b = a; c = a; a = 0; x = b[0]; b[0] = 5; return c[0]", "5", ""},
      {"array elements hold texts", "var a; a[0] = \"p\"; a[1] = 2; a[0] += \"q\"; a[1] = \"r\"; a[0] = 3;"
       " return string(a[0]) + a[1]", "\"3r\"", ""},
      {"an array replaced by a real", "var a; a[3] = 1; a = 4; a += 1; return a", "5", ""},
      {"an element past the end is an error", "var a; a[2] = 1; print(a[1]); print(a[3])", "", "0\n", true},
      {"a negative index is an error", "var a; a[0] = 1; i = -1; a[i] = 2", "", "", true},
      {"indexing a real is an error", "var a; a = 1; print(a[0])", "", "", true},
      {"script calls", "var k; k = 0; for (i = 0; i < 5; i += 1) k += add(i, k); return k", "26", ""},
      {"recursion", "return fib(15)", "610", ""},
      // A callee takes its locals list at its first local: read unset, then set, per call.
      {"locals in recursive calls", "var a; a = 5; return locals(3) + a", "65", ""},
      // Each depth's locals read by the same steps before and after the call below it.
      {"locals around a recursive call", "return depths(3)", "99", ""},
      // Argument slots written in the script, holding a text, and past the arguments passed.
      {"argument slots", "return mix(4, \"t\")", "\"20t0\"", ""},
      // Calls on whole variables passing fewer arguments than the caller has slots in use: the
      // callee reads the slots past its arguments as 0, the caller its own slots after the return.
      {"calls on whole variables over more argument slots than they pass",
       "var x, y; x = 2; y = 5; return wide(x, y, 7, 9) + wide(y, x, 1, 0)", "1407089", ""},
      // One-argument calls on `v - k` and `v + k`: -0 minus 0 stays -0 and -0 plus 0 is 0, as the
      // words compute them; fractions.
      {"one-argument calls on a variable plus or minus a constant",
       "var i, s, a, b, z, m, h; m = -1.5; z = m * 0; h = 2.25; s = 0; for (i = 0; i < 3; i += 1) {"
       " a = twice(z - 0); b = twice(z + 0); s += signbit(a) * 10 + signbit(b) + twice(h - 0.75) * 100"
       " + twice(h + 1) * 1000 } return s", "20430", ""},
      // The same calls from a caller with three slots in use, a text among them: the callee finds
      // the slots past its argument 0, the caller its text and its third slot after the return.
      {"one-argument calls on a variable plus or minus a constant over more slots in use",
       "return over_one(3, \"t\", 7)", "413", ""},
      // Return steps from a callee whose one argument slot holds a text (released at the unwind)
      // and from one whose slot holds a real, in turn.
      {"return steps over one slot holding a text or a real",
       "var i, s; s = 0; for (i = 0; i < 3; i += 1) s += len_of(\"ab\" + string(i)) * 10 + len_of(i); return s", "123", ""},
      // Two scripts calling each other (the steps switch at every call) and a recursive script whose
      // slots hold a text at every return (its calls on a text argument run as their words).
      {"mutual recursion, and recursion over a text argument",
       "return string(ping(6) + pong(5)) + rec_text(3, \"x\")", "\"297xaaa\"", ""},
      // Recursion through the call steps deep enough for the stack to grow (and move) under the
      // frames, each caller's frame found again on the way back.
      {"recursion that grows the stack under its frames",
       "var i, s; s = 0; for (i = 0; i < 3; i += 1) s += deep(400 + i); return s", "241804", ""},
      // A recursive call finds its code's name, lines and source in place, and a return to a
      // caller of the same code keeps them: an error after such returns, and recursion that
      // alternates with calls of other scripts (one with a with pass) at every depth.
      {"an error in a recursive caller after its callees returned", "return rec_fail(4)", "", "", true},
      {"recursion mixed with calls of other scripts",
       "var i, t; v = 1; other.v = 2; t = 0; for (i = 0; i < 3; i += 1) t += rec_mix(i); return t + v * 1000",
       "2937", ""},
      // Calls and returns of steps leave the context's pcs to the loop: an error raised by words
      // three frames below calls made by steps (their lines and names in the report), after
      // calls that returned through the same frames.
      {"an error several frames below calls made by steps",
       "var i, s; s = 0; ev = 0; for (i = 0; i < 3; i += 1) { s += unwind3(2, i); print(s) } return s", "",
       "3\n7\n", true},
      // A caller's argument slots holding texts, saved and given back around calls on whole
      // variables that pass fewer arguments than it has slots in use.
      {"texts in a caller's argument slots around calls on whole variables",
       "return keep_text(3, \"ab\", \"c\") + keep_text(1, \"\", \"z\")", "\"12abc4z\"", ""},
      // A with pass inside a callee (self moves there, and comes back before the return), and
      // calls made from a with pass's body, where self and other are the pass's.
      {"a with pass inside a callee, and calls from a with pass's body",
       "var i, t; v = 1; other.v = 2; t = 0; for (i = 0; i < 3; i += 1) t += in_with(i) + who(i);"
       " with (all) t += who(1) * 1000 + twice(v); return t + v * 100000 + other.v * 1000000",
       "2194660", ""},
      // Return and test-and-return steps out of a callee that ran a with pass of its own, called
      // from a with pass's body and from outside one: the caller's self and other after each.
      {"returns after a with pass in the callee, inside and outside the caller's pass",
       "var i, t; v = 3; other.v = 5; t = 0; for (i = 0; i < 4; i += 1) t += pass_back(i) + v * 10 + other.v * 100;"
       " with (all) t += pass_back(v mod 4) * 1000 + v * 10000 + other.v * 100000; return t + v + other.v",
       "639145", ""},
      // The stack top kept by the context: calls and returns made while a switch's value lies on
      // the caller's stack, a built-in call on a text beside them, and exits and returns out of a
      // callee that runs a switch of its own; the caller's items found where they were after each.
      {"calls and returns over a switch's value on the stack",
       "var i, n; n = 0; for (i = 0; i < 40; i += 1) { switch (i mod 4) { case 0: n += mid_switch(i); break;"
       " case 1: n += mid_switch(i) * 2; break; case 2: n += string_length(string(i) + \"ab\") + mid_switch(i - 0.5);"
       " break; default: n -= mid_switch(-i) + 1 } } return n", "974", ""},
      // The caller's variables, found before each call, read again after it: the callee adds
      // variables to self and the globals and stores into the caller's (steps all the way); clears
      // self's list, replaces the globals' or self's list through a built-in; runs part of its
      // code as words; fails with an error.
      {"a caller's variables read after a callee that adds variables and stores into them",
       "var i, s; gv = 1; global.gg = 3; s = 0; for (i = 0; i < 4; i += 1) { s += gv * 10 + global.gg;"
       " s += grow(i); s += gv * 100 + global.gg * 1000 + nv + global.ng } return s", "33548", ""},
      {"a caller's variables read after a callee that clears or replaces their lists",
       "var i, s; s = 0; for (i = 0; i < 5; i += 1) { hv = i * 3; global.hg = i + 1; s += hv + global.hg;"
       " s += wipe(i); s += hv * 100 + global.hg * 1000 } return s", "16855", ""},
      {"a caller's variables read after a callee that runs partly as words",
       "var i, s; s = 0; gv2 = 0; for (i = 0; i < 4; i += 1) { s += gv2; s += texty(i) * 10 + gv2 } return s", "232",
       ""},
      {"a caller's variables read before a callee fails",
       "var i, s; s = 0; ev = 1; for (i = 0; i < 5; i += 1) { s += ev; s += fails_at(i); print(s + ev) } return s", "",
       "2\n5\n11\n", true},
      {"a discarded call result", "add(1, 2); nan(); return 1", "1", ""},
      {"with blocks between fast code", "n = 0; with (all) { n += 1; v += 10 } with (100002) other.n += v; return n",
       "12", ""},
      {"mod, div and rem on reals and raw integers",
       "var a, b, s; s = 0; for (a = -7; a <= 7; a += 1.5) for (b = -4; b <= 4; b += 1) if (b != 0)"
       " s += (a mod b) * 3 + (a div b) * 5 + (a / b) + (a * 7) mod 3 + (a * 2) div 3 + 17 mod b + 17 div b;"
       " print(-6 mod 3, 7 mod -2.5, -7.5 div 2, 5 div 2.5, 2147483647 mod 10, 100000000000 mod 7); return s",
       "54.00", "0 2 -3 2 7 5\n"},
      // `v = (a op b) mod k` for each operator, constants on either side, results below zero, past
      // the 32-bit range and not whole; a leaf turning into a text, a division by zero.
      {"a store of two operations, the second a mod by a constant",
       "var a, b, i, s, v; a = 5; b = 0.5; s = 0; for (i = 0; i < 3000; i += 1) { v = (i * 16807) mod 2147483647;"
       " s += v mod 1000; v = (a - i) mod 7; s += v; v = (i / 4) mod 3; s += v; v = (b + i) mod 10; s += v;"
       " v = (7 - i) mod 4; s += v; v = (i * 100000000) mod 999999937; s += v mod 100 } return s",
       "1652682", ""},
      {"a store of an operation and a mod, a leaf turned into a text, is an error",
       "var a, v; a = 1; repeat (3) { v = (a * 3) mod 2; print(v); a = \"t\" }", "", "1\n", true},
      {"a store of a division by zero and a mod is an error",
       "var a, b, v; a = 6; b = 4; repeat (3) { v = (a / b) mod 2; print(v); b = 0 }", "", "1.50\n", true},
      // `a[i + k] = v op w` for each operator and a mod by a constant (of a value not whole, below
      // zero), constants on either side; the array shared with another variable for a while, a
      // store past its row's end.
      {"an element store of one operation, a mod by a constant among them",
       "var a, c, i, k, n, s, v, w; w = 0.25; s = 0; n = 0; for (k = 0; k < 3000; k += 1) { i = k mod 50;"
       " v = k * 1.5 - 700; a[i] = v * 3; a[i + 1] = v mod 7; a[i + 2] = w / v; a[i + 3] = 100 - v; a[i + 4] = v + w;"
       " s += a[i] + a[i + 1] * 10; s += a[i + 3] - a[i + 4]; n += a[i + 2];"
       " if (k == 1000) c = a; if (k == 2000) a[60] = k mod 11 }"
       " s += a[60] + n * 1000; for (i = 0; i < 54; i += 1) s += a[i] + c[i]; return s",
       "6143477.53", ""},
      {"an element store of one operation, a leaf turned into a text, is an error",
       "var a, i, v; v = 2; for (i = 0; i < 5; i += 1) { a[i] = v * 2; print(a[i]); if (i == 2) v = \"t\" }", "",
       "4\n4\n4\n", true},
      {"an element store of a division by zero is an error",
       "var a, i, v; v = 2; for (i = 0; i < 5; i += 1) { a[i] = 6 / v; print(a[i]); if (i == 2) v = 0 }", "", "3\n3\n3\n",
       true},
      {"an element store of a mod at a negative index is an error",
       "var a, i, s; s = 0; for (i = 3; i > -3; i -= 1) { a[i + 1] = i mod 2; s += a[i + 1] } print(s)", "", "", true},
      {"mod by zero is an error", "var a, b; a = 5; b = 0; print(a mod 3); print(a mod b)", "", "2\n", true},
      {"div by zero is an error", "var a, b; a = 5; b = 0.5; print(a div 2); print(a div b)", "", "2\n", true},
      {"int mod and div by zero are errors", "var i; i = 0; print(7 mod 2, 7 div 2); print(7 div i)", "", "1 3\n",
       true},
      {"a text grown by appends, copied and appended again",
       "var s, t, i; s = \"\"; for (i = 0; i < 300; i += 1) { s += \"ab\"; if (i == 100) { t = s; s = \"q\" } }"
       " t += \"!\"; s += t; return string_length(s)", "602", ""},
      // Decoded steps: stores of expressions, compare-and-branch, plain branches, and each guard.
      {"expression stores of every operand kind",
       "var a, b; a = 3; b = 0.5; c = 7; global.g = 2; other.z = 4; gv = 0;"
       " repeat (3) { a = a * 2 + b - 1; c = (a - c) mod 5 + global.g * other.z; global.g = c div 2 + 1; b = b / 2 }"
       " return a + b * 1000 + c * 100 + g", "4069.62", ""},
      {"raw integer expressions wrap and divide as integers",
       "var a; a = 2147483647 + 0; x = 7 div 2; y = -7 mod 3; z = 65536 * 65536; return a + x + y + z", "6442450945", ""},
      {"comparisons of every kind branch both ways",
       "var i, n; n = 0; for (i = 0; i < 20; i += 1) { if (i <= 3) n += 1; if (i >= 17) n += 10; if (i == 5) n += 100;"
       " if (i != 5) n += 1000; if (i > 18.5) n += 10000; if (0.1 * i == 0.3) n += 100000 } return n", "129134", ""},
      {"a loop longer than the pump interval", "var i, s; s = 0; for (i = 0; i < 9000; i += 1) s += i mod 3; return s",
       "9000", ""},
      {"a step over a text hands over", "var a, b; a = 1; b = \"x\"; repeat (2) { a = a + 1; if (a > 2) b = 5; a = a + b }"
       " return a", "", "", true},
      {"a store into a text or an array hands over",
       "var s, a; s = \"t\"; a[2] = 1; repeat (2) { s = 1 + 2; a = a; } s = s + 1; return s", "4", ""},
      {"a step dividing by zero hands over to the error", "var a, b; a = 4; b = 2; repeat (3) { a = a / b; b = b - 1 } return a",
       "", "", true},
      {"argument reads in steps", "return add(fib(10), add(2, 3) * 2)", "65", ""},
      // Call and return steps, and each of their guards.
      {"call steps with computed arguments and return steps",
       "var a; a = 3; return add(a * 2, a - 0.5) + sum3(a + 1, a + 2, a + 3) + fib(a + 4) + twice(a + 1)",
       "485.50", ""},
      {"call steps with constants and whole variables as arguments, past the pump",
       "var a, b, k, i; a = 3; b = 0.5; k = 0; for (i = 0; i < 3000; i += 1) k += sum3(a, 2, b) + add(-7, i mod 3)"
       " + twice(b); return k", "946500", ""},
      {"a variable argument turning into a text mid-loop hands over, and one never set",
       "var a, i, k; a = 1; k = \"\"; for (i = 0; i < 4; i += 1) { k += string(twice(a)); if (i == 1) a = \"t\" }"
       " return k + string(twice(b))", "\"22tttt0\"", ""},
      {"a variable argument holding a text passes it whole", "var t; t = \"a\"; return pass_text(t) + pass_text(t)",
       "\"aa\"", ""},
      {"a call step over a text hands over", "var t; t = \"a\"; return add(t + t, 1 + a)", "", "", true},
      {"a return step under a repeat counter hands over", "return looped(4) + looped(5)", "18", ""},
      {"a return step adding texts hands over", "return join(1) + join(2)", "\"1x2x\"", ""},
      {"a return step reading a text hands over", "return pass_text(\"q\") + \"!\"", "\"q!\"", ""},
      {"a call of a script without code", "return none(1 + a) + 1", "1", ""},
      // Argument sites: the slot read straight through self, other and no selector; argumentN past
      // the arguments given reads 0, argument[i] past them is an error; a text hands over.
      {"argument sites through every selector and past the arguments given",
       "var a, k; a = 4; k = 0; repeat (3) k += sel(a - 3, a - 2, a - 1) + high(a + 0) * 1000; return k",
       "12369", ""},
      {"an argument site reading a text hands over", "return twice(\"ab\") + twice(\"c\")", "\"ababcc\"", ""},
      // Test-and-return, return and one-argument call steps on sites that are not self's argument
      // slots: argumentN through other, and a built-in variable kept in a float field of self.
      {"call and return steps reading other's arguments and a float field, past the pump",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) { fx = i mod 4; s += oth_ret(i mod 5) + field_ret(i mod 3) }"
       " return s", "105150", ""},
      // Return steps of one site that is not self's argument slot: argumentN through other, a
      // built-in variable kept in a float field, and a local (read from its list).
      {"one-site return steps reading other's argument, a float field and a local, past the pump",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) { fx = i mod 4; s += ret_other(i mod 5) + ret_field(1)"
       " + ret_local(i mod 3) } return s", "16500", ""},
      // A return of the sum of two calls' results where one is a text, on either side.
      {"a return step adding a text to a real hands over to the error", "print(mixed_sum(1 + 0))", "", "", true},
      {"a return step adding a real to a text hands over to the error", "print(mixed_sum(0 + 0))", "", "", true},
      // Test-and-return steps: the return made, the branch alone at the top level and over a
      // repeat counter, and the message pump's branch among them.
      {"test-and-return steps", "var a; a = fib(18) + leaf(1) * 10 + leaf(5) * 100; if (a < 99999) return a;"
       " return 0", "3494", ""},
      {"a test-and-return step under a repeat counter is a branch", "return leaf(1) * 10 + leaf(0.5)", "10.50",
       ""},
      // Test-and-return guards of each comparison at the epsilon's edge, over NaN and -0, and from
      // inside a with pass (the caller's self and other back after the return).
      {"test-and-return guards at their edges",
       "var z, s; z = nan(); s = below(1) + below(1.999999) * 10 + below(z) * 100 + below(-0) * 1000"
       " + at_most(2.000001) * 10000 + at_most(z) * 100000 + not_two(z) * 1000000 + not_two(2.000001) * 10000000;"
       " with (all) s += below(0.5) + at_most(2) * 100 + who(0); return s + v",
       "-11079677.99", ""},
      // The message pump's branch landing on test-and-return steps (fib's only branch, over 4096
      // of them), returning and branching; and the hand-overs of their read: a variable never set,
      // a local site (its list's read, past the pump), and a text argument (the words' error).
      {"test-and-return steps at the message pump and where their read hands over",
       "var i, s; s = fib(20) * 10 + below(ts_unset(5)); for (i = 0; i < 3000; i += 1) s += ts_local(i mod 3);"
       " return s", "68650", ""},
      {"a test-and-return step reading a text hands over to the error", "print(not_two(1)); print(not_two(\"t\"))",
       "", "1\n", true},
      // Select-return steps (a branch between two returns of whole variables, or a chain of
      // them): every comparison, constants on either side, an argument not given (0), and the
      // message pump's branch landing on them, one or two branches into a chain.
      {"select-return steps over arguments and constants",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) s += clamp3(i mod 40 - 20, -7, 9) + sel_le(i mod 5, 2) * 10"
       " + sel_ge(i mod 4, 100) + sel_eq(i mod 3 - 0.5, 7) + sel_ne(i mod 3, 1, 50) + sel_lt(i mod 3); return s",
       "183450", ""},
      // Their comparisons at the epsilon's edge and over NaN, where every comparison is false.
      {"select-return steps at the epsilon's edge and over NaN",
       "var z; z = nan(); return sel_le(z, 1) + sel_le(1.000001, 1) * 10 + sel_ne(z, z, 3) * 100"
       " + sel_eq(-0.500001, 4) * 1000 + clamp3(-7.000001, -7, 9) * 10000 + clamp3(9.00002, -7, 9) * 100000"
       " + sel_ge(2.499995, 8) * 1000000",
       "8834310.99", ""},
      // Hand-overs: texts compared (the words compare them), a text returned after reals compared,
      // and the top level, which has no script frame to return from.
      {"select-return steps over texts hand over to the words",
       "return sel_le(\"b\", \"a\") + clamp3(\"m\", \"a\", \"k\") + sel_ne(1, 1, \"t\")", "\"akt\"", ""},
      // A run of tests longer than the branches between message pumps: early returns, late ones
      // and none, the pump landing among them.
      {"a long run of tests between returns",
       "var i, s; s = 0; for (i = 0; i < 4; i += 1) s += sel_chain(i, 10, 100) + sel_chain(4990 + i, 1, 2)"
       " + sel_chain(6000, 0, 0); return s",
       "24226", ""},
      // Every step of a chain is compared, the first to fall through choosing the return: a later
      // step's read failing (a text, a site never read before) after an earlier one fell through
      // leaves its answer; each step's way over many calls; != over infinities (their difference
      // NaN) and <= over one.
      {"select-return chains compare on past the step that falls through",
       "var i, s, b; s = 0; b = 1; for (i = 0; i < 3000; i += 1) { s += clamp3(-50 - i mod 7, -7, \"t\")"
       " + clamp3(i mod 31 - 15, -7, 9) * 10; if (i == 2000) repeat (40) b = b * 1000000000 }"
       " return s + sel_ne(b, b, 3) * 100000 + sel_le(b, 2) * 1000000",
       "2292920", ""},
      {"a select-return step at the top level runs as its words", "var a, b; a = 3; b = 5; if (a > b) return a; return b",
       "5", ""},
      // Sites other than self's arguments: a local, a global, an instance's variable, one never set.
      {"select-return steps over locals, globals and instance variables",
       "var i, s; global.sel_floor = 2; lim = 4; s = 0; for (i = 0; i < 10; i += 1) s += sel_local(i, 6)"
       " + sel_global(i) * 10 + sel_inst(i) * 100 + sel_unset(i - 5) * 1000; return s",
       "13519", ""},
      // A chain whose first step reads arguments only and whose second reads an instance variable
      // (the chain from its first step is not all self's arguments, each way of its branches), and
      // a chain entered at its second step too, from a branch before it.
      {"select-return chains with a later step off the arguments, and entered at a later step",
       "var i, s; s = 0; lim = 6; for (i = 0; i < 3000; i += 1) s += sel_mixed(i mod 11, i mod 5)"
       " + sel_entered(i mod 13 - 3, i mod 4, 7, i mod 2 - 0.5) * 100; return s",
       "1021657", ""},
      {"argument[i] past the arguments given is an error", "print(arg_at(1 + 0, 2 + 0)); print(arg_at(1 + 0))",
       "", "3\n", true},
      // A built-in call step's items read from the argument slots right after a call: a text among
      // them (the call lends it), slots past the arguments given (0), argument[k] past them (error).
      {"built-in items read from arguments after a call",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) { s += arg_items(i, i mod 7, 0.5) + arg_items(i mod 5);"
       " if (i mod 1000 == 0) s += arg_items(i, \"ab\", 1) * 10 } return s", "9021024", ""},
      {"argument[k] past the arguments given in a built-in call's items is an error",
       "print(arg_items_at(1 + 0, 2 + 0, 3 + 0)); print(arg_items_at(1 + 0))", "", "9\n", true},
      // Slots written past the arguments read 0 in a callee and come back to the caller after it.
      {"argument slots written past the arguments", "print(slots(5), argument9, argument4); return 0", "0",
       "19t 0 0\n"},
      // Calls of one to six arguments over one to six slots in use, a text among them (the call
      // hands over and the return releases it), nested calls from more slots and from fewer.
      {"argument slots over calls of one to six arguments, with a text, past the pump",
       "var i, s, t; s = 0; t = \"ab\"; for (i = 0; i < 3000; i += 1) { s = (s + six(i, 1, 2, i mod 5, 4, t)"
       " + spread(i mod 7, t) + four_text(i, 2, 3, t)) mod 100000 } return s", "60560", ""},
      // Each call's first stores add its locals (one read before it is stored); a local is first
      // stored as a text or as a real by turns, so the freed nodes come back holding either.
      {"first stores into a recursive script's locals, a text or a real by turns, past the pump",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) s = (s + kinds(i mod 9)) mod 100000; return s", "56022", ""},
      // A call's first store into a local made at once by a step, the words reading the local after
      // it (a built-in's argument); and a local read before any store (real 0), the store after it.
      {"first local stores of a call made by steps, read by the words and read before a store",
       "var i, s; s = 0; for (i = 0; i < 2000; i += 1) s += first_local(i mod 50) + late_local(i mod 7); return s",
       "119785", ""},
      // Calls of one recursive script make its locals in another order by turns, one of them only on
      // some calls, another first a text then a real: each call must find its own variables,
      // whatever an earlier call or another depth found.
      {"locals made in another order by each call of a recursive script, one only on some calls",
       "var i, s; s = 0; for (i = 0; i < 400; i += 1) s = (s + order(i mod 11)) mod 100000; return s", "61185", ""},
      {"a recursive script's local array scanned, read at a pair index and swapped, made in another order by turns",
       "var j, s; s = 0; for (j = 0; j < 300; j += 1) s = (s + scan_order(j mod 11)) mod 100000; return s", "94542",
       ""},
      // Once its code's steps have made enough locals, a store step making a local hands the node to
      // the variable's other sites: a local read before a call makes it (some calls never do), one
      // made as a text by the words on some calls, the caller's locals read after a recursive call
      // (whose stores handed its own nodes to the same sites) and inside a with pass.
      {"locals handed to their sites by the store making them, in a recursive script",
       "var i, s; s = 0; for (i = 0; i < 300; i += 1) s = (s + share(i mod 13)) mod 100000; return s", "13310", ""},
      // Two scripts calling each other by turns, each making its own locals: every hand-over runs in
      // the other translation than the one before it, and the caller's locals are read after the call.
      {"locals handed to their sites in two scripts calling each other by turns",
       "var i, s; s = 0; for (i = 0; i < 200; i += 1) s = (s + zig(i mod 9)) mod 100000; return s", "24328", ""},
      // A call's locals made by stores that end in a tail call: the first from an argument's slot
      // (the pooled list taken in place, or, at a depth the pool has not reached, the usual way),
      // others from a marked local, a marked local holding a text on some calls (the words store
      // it), an instance variable read for the first time, an element read; a built-in variable
      // stored from a marked local.
      {"locals made by leaf and element stores as a call's first and later locals",
       "var i, s; data[0] = 4; data[1] = 5; data[2] = 6; level = 3; s = 0;"
       " for (i = 0; i < 120; i += 1) { if (i mod 5 == 0) s = (s + leafy(i mod 7, \"ab\")) mod 100000;"
       " else s = (s + leafy(i mod 7, 1)) mod 100000 } return s",
       "71944", ""},
      // crowd(a) = 3 * crowd(a - 1) + 1010 * a + 612: 612, 3458, 13006, 42660.
      {"many locals of one call, some in a bucket with an earlier one, stored again after a call",
       "var i, s; data[0] = 4; data[1] = 5; data[2] = 6; s = 0; for (i = 0; i < 6; i += 1) s += crowd(i mod 4);"
       " return s",
       "63806", ""},
      // weave(0..6) = 8, 541, 2261, 7765, 26109, 86757, 286856.
      {"a recursion through two scripts whose calls make their locals in different orders",
       "var i, s; q[0] = 4; q[1] = 5; q[2] = 6; s = 0; for (i = 0; i < 7; i += 1) s += weave(i); return s",
       "410297", ""},
      {"a list cleared while a step's code runs",
       "x = 1; y = 2; var i; for (i = 0; i < 3; i += 1) { x = x + y; clear_self(); y = i + 5; x = y * 2 } return x + y",
       "21", ""},
      {"the global list replaced while a step's code runs",
       "global.g = 1; var i; for (i = 0; i < 4; i += 1) { global.g = global.g + 1; if (i == 1) renew_globals(); } return global.g",
       "5", ""},
      {"an instance destroyed inside a with body", "n = 0; with (all) { v = v + 10; n = n + v; destroy_self(); v = v + 1 }"
       " return n", "0", ""},
      {"counting loops past the message pump, up and down by fractions",
       "var i, s; s = 0; for (i = 0; i < 5000; i += 1) s += i; for (i = 10; i > 0.5; i -= 0.5) s += i;"
       " for (i = 0; i <= 0.3; i += 0.1) s += 1; return s", "12497608.50", ""},
      {"a loop counter that becomes a text", "var i; for (i = 0; i < 3; i += 1) { if (i == 1) i = \"x\" } return i", "",
       "", true},
      {"element steps through other selectors, over texts and past a row's end",
       "global.q[3] = 1; q2[1] = \"t\"; var i, s, m; s = 0; for (i = 0; i < 4; i += 1) { global.q[i] = global.q[i] + i;"
       " s += global.q[i]; m[1, i] = s * 2 } for (i = 0; i < 40; i += 1) { m[2, i] = i; s += m[2, i] + m[1, i mod 4] }"
       " print(s, q2[1] + \"u\", m[1, 3]); return s", "1007", "1007 tu 14\n"},
      {"an element step with a negative index hands over to the error",
       "var a, i; a[0] = 1; for (i = 1; i > -2; i -= 1) a[i] = a[0] + i; return a[0]", "", "", true},
      {"an element step reading past the end hands over", "var a, i, s; a[0] = 1; s = 0; for (i = 0; i < 3; i += 1) s += a[i];"
       " return s", "", "", true},
      {"two-index element steps fill rows past their room, leave a gap and sum",
       "var a, i, j, n, s; n = 0; for (i = 0; i < 3; i += 1) { for (j = 0; j < 5000; j += 1) { n += 1; a[i, j] = n } }"
       " j = 6000; a[1, j] = 7; s = 0; for (i = 0; i < 3; i += 1) { for (j = 0; j < 5000; j += 1) { s += a[i, j] } }"
       " for (j = 5000; j <= 6000; j += 1) s += a[1, j]; i = 1; print(a[i, j - 1], a[i, 5000]); return s",
       "112507507", "7 0\n"},
      {"a row grown inside a loop while its elements are read",
       "var j, s; s = 0; for (j = 0; j < 9000; j += 1) { a[0, j] = j; s += a[0, j] + a[0, j div 2] } return s",
       "60741000", ""},
      // x = a[(u op v) op2 w]: u, v and w constants or variables.
      {"element reads at an index of two leaves and an operator, then div, mod or / by a third",
       "var a, i, j, k, x, s; for (i = 0; i < 20; i += 1) a[i] = i * 3; s = 0; k = 2; for (i = 0; i < 10; i += 1) {"
       " j = 19 - i; x = a[(i + j) div 2]; s += x; x = a[(j - i) mod 7]; s += x; x = a[(i * 3) / k]; s += x;"
       " x = a[(j + 0.5) div k]; s += x } i = -0.9; j = 0.5; x = a[(i + j) div 1]; return s + x",
       "765", ""},
      {"element reads at a computed index over texts, a real over a text and a text over a real",
       "var a, i, j, x, s; a[0] = \"p\"; a[1] = \"q\"; a[2] = 7; s = \"\"; x = \"\"; j = 1; for (i = 0; i < 5; i += 1) {"
       " x = a[(i + j) div 2]; s += string(x) } return s",
       "\"pqq77\"", ""},
      {"an element read at a computed index below 0 hands over to the error",
       "var a, i, j, x; a[0] = 1; a[1] = 2; i = 1; j = 0; x = a[(i + j) div 2]; print(x); j = -4;"
       " x = a[(i + j) div 2]; return x", "", "1\n", true},
      {"an element read at an index divided by a variable that becomes 0 hands over to the error",
       "var a, i, k, x; a[0] = 5; i = 1; k = 2; x = a[(i + 0) div k]; print(x); k = 0; x = a[(i + 0) div k];"
       " return x", "", "5\n", true},
      {"an element read at a computed index whose leaf becomes a text hands over to the error",
       "var a, i, j, x; a[0] = 5; j = 1; for (i = 0; i < 2; i += 1) { if (i == 1) j = \"t\"; x = a[(i * j) div 2];"
       " print(x) } return x", "", "5\n", true},
      {"two-index element steps on fractions, the last column and copies",
       "var i, j; i = 1.7; j = 2.9; a[i, j] = 5; i = 0; j = 31999; a[i, j] = 6; b = a; i = 1; j = 2; b[i, j] = 8;"
       " a[i, 3] = 4; print(a[1, 2], b[1, 2], a[0, 31999], a[0, 100], a[1, 3]); return 0", "0", "5 8 6 0 4\n"},
      {"a two-index element step with a negative column hands over to the error",
       "var a, i, j, s; a[0, 0] = 1; i = 0; s = 0; for (j = 0; j > -2; j -= 1) s += a[i, j]; return s", "", "", true},
      {"a two-index element step whose index wraps hands over to the error",
       "var a, i, j; a[0, 0] = 1; j = 0; for (i = 0; i < 80000; i += 35000) a[i, j] = i; return 0", "", "", true},
      {"two-index element steps storing constants, subtracting and multiplying elements",
       "var a, i, j, s, p; for (i = 0; i < 2; i += 1) { for (j = 0; j < 3; j += 1) { a[i, j] = 2 } } i = 1; j = 1;"
       " a[i, j] = 0.5; s = 100; p = 1; for (i = 0; i < 2; i += 1) { for (j = 0; j < 3; j += 1) { s -= a[i, j];"
       " p *= a[i, j] } } return s * 1000 + p", "89516", ""},
      {"a two-index element step storing over a text element, and one through an instance's array",
       "var i, j, k, s; i = 0; s = 0; a[0, 0] = 1; a[0, 1] = \"t\"; a[0, 2] = 3; for (j = 0; j < 4; j += 1) { k = j * 2;"
       " a[i, j] = k; s += a[i, j] } print(a[0, 1], a[0, 3]); return s", "12", "2 6\n"},
      {"a two-index element step adding a text element hands over to the error",
       "var a, i, j, s; i = 0; s = 0; a[0, 0] = 1; a[0, 1] = \"t\"; for (j = 0; j < 2; j += 1) s += a[i, j]; return s",
       "", "", true},
      {"two-index element steps through arrays shared and copied on write",
       "var i, j, k, s; i = 0; s = 0; for (j = 0; j < 3; j += 1) a[i, j] = j; b = a; for (j = 0; j < 3; j += 1) {"
       " k = j + 10; b[i, j] = k; s += a[i, j] } c = a; for (j = 0; j < 3; j += 1) { k = j + 20; a[i, j] = k;"
       " s += c[i, j] } print(a[0, 1], b[0, 1], c[0, 1]); return s", "66", "21 11 21\n"},
      {"a row grown by two-index element steps while they read it",
       "var a, i, j, k, s; i = 1; s = 0; a[0, 0] = 1; for (j = 0; j < 9000; j += 1) { a[i, j] = j; k = j div 2;"
       " s += a[i, k] } return s", "20245500", ""},
      {"two-index element steps at the last column and past it",
       "var a, i, j, s; i = 0; s = 0; for (j = 31997; j < 32001; j += 1) { a[i, j] = j; s += a[i, j] }"
       " print(a[1, 0]); return s", "127994", "32000\n"},
      {"a two-index element step reading past the last column hands over to the error",
       "var a, i, j, s; i = 0; s = 0; a[0, 31999] = 1; for (j = 31998; j < 32001; j += 1) s += a[i, j]; return s",
       "", "", true},
      {"two-index element loops past the message pump and a row's room, counting down and over their own counter",
       "var a, i, j, s; i = 2; for (j = 0; j < 9000; j += 1) a[i, j] = j; s = 0; for (j = 8999; j >= 0; j -= 1)"
       " s += a[i, j]; for (j = 0; j < 5; j += 0.5) a[i, j] = 1.5; for (j = 0; j < 30; j += 1) j += a[i, j];"
       " print(j, a[2, 4], a[2, 5]); return s", "40495500", "47 1.50 5\n"},
      {"two-index element loops counting a value first, into rows past their room and into the counter itself",
       "var a, i, j, n, s; n = 0; for (i = 0; i < 2; i += 1) { for (j = 0; j < 5000; j += 1) { n += 1; a[i, j] = n } }"
       " s = 0; for (j = 4999; j >= 0; j -= 1) { s -= 0.5; a[1, j] = s } i = 0; for (j = 0; j < 12; j += 1) { j += 1;"
       " a[i, j] = j } print(a[0, 4999], a[1, 0], a[1, 4999], a[0, 3], a[0, 5], j); n = 0; for (j = 0; j < 4; j += 1) {"
       " n -= 2; a[i, n] = 1 } return n", "", "5000 -2500 -0.50 3 5 12\n", true},
      {"a two-index element loop reading past its row hands over to the error after its passes",
       "var a, i, j, s; a[0, 0] = 1; a[0, 1] = 2; i = 0; s = 0; for (j = 0; j < 5; j += 1) s += a[i, j]; return s",
       "", "", true},
      // Steps in register form: every operator with operands from variables, constants and earlier
      // operators, mod by an integer constant on both signs, zeros, fractions and large values.
      {"register-form stores of every operator and operand mode",
       "var a, b, s, i; a = -7; b = 2.5; s = 0; for (i = 0; i < 6; i += 1) { s = s + (a * i) mod 3 + (i - a) div b"
       " + (a + i) div -4 + (b * i) mod 7 + (i * 3 - a) / b + ((a * a) mod 5) * b - 2 * (b + 1) + (1 - b) * (a - 1);"
       " x = (a * 0) mod 7; y = (a * i - 2147483648) mod 7 + (a * 10000000000) mod 7 + (a * b) mod 7 + (a - 0.5) mod 2147483647;"
       " z = (i * b) mod 1 - (a * i) mod 7.5 + (a * a) mod -3; a += 1.5 } print(x, y, z); return s", "69.42",
       "0 -3.25 -1.75\n"},
      {"register-form branches",
       "var a, i, n; a = 3; n = 0; for (i = 0; i < 12; i += 1) { if ((a * i) mod 4 > 1) n += 1; if (i * 2 == a + 3) n += 10;"
       " if (a * 0.1 * i <= (i + a) / 2) n += 100; if (7 < (i - a) * 2) n += 1000 } return n", "6216", ""},
      {"register-form steps hand over to the error or the general store",
       "var a, i, t; a = 2; t = \"s\"; for (i = 0; i < 3; i += 1) { a = a + (a * i) mod 5 + 1; if (i == 1) a = \"x\" }"
       " return a", "", "", true},
      {"a register-form step dividing by zero", "var a, i; a = 1; for (i = 2; i >= 0; i -= 1) a = a + (a * 2) / i; return a",
       "", "", true},
      {"a register-form mod by zero", "var a, i; a = 1; for (i = 2; i >= 0; i -= 1) a = a + (a * 2) mod i; return a",
       "", "", true},
      {"register-form steps over lists cleared, replaced and deleted between runs",
       "x = 1; y = 2; global.g = 3; var i; for (i = 0; i < 4; i += 1) { x = x + (y * global.g) mod 5 - 1;"
       " if (i == 1) clear_self(); if (i == 2) renew_globals(); y = (i + 5) * 2 mod 7 + global.g * 0.5;"
       " global.g = global.g * 2 mod 11 + y * 0 } with (all) { v = v * 3 mod 5 + v * 2; destroy_self(); v = (v + 2) * 3 mod 4 }"
       " return x * 100 + y + global.g", "207", ""},
      {"a register-form store into a text or an array hands over",
       "var a, t, m, i; a = 2; t = \"s\"; m[1] = 4; for (i = 0; i < 3; i += 1) { if (i == 1) { t = a * 2 + i mod 3;"
       " m = (a + i) * 3 - 1 } a = a * 2 + (i * a) mod 5 } return t * 100 + m + a", "942", ""},
      // Loops whose body is one store, run pass after pass on whole numbers or on doubles.
      {"loop-body steps on whole numbers: every operator, both signs, zeros and every comparison",
       "var i, s, t, u; s = 0; t = 0; u = 0; for (i = -20; i < 20; i += 1) s = s + (i * 3 - 7) mod 5 + (i * i) mod -4 - i * 2;"
       " for (i = 31; i >= -3; i -= 2) t = t * 2 mod 1000 + (i - 4) * (i + 4) mod i; for (i = 0; i <= 9; i += 3) u += i;"
       " for (i = 9; i > 0; i -= 1) u = u - 1; for (i = 0; i != 6; i += 2) u += 10; for (i = 0; i == 0; i += 1) u += 100;"
       " print(s, t, u, i); return s + t", "828", "45 783 139 1\n"},
      {"loop-body steps reaching -0 and leaving the integers",
       "var i, x, y, z, w; for (i = -3; i < 0; i += 1) x = (i * 7) mod 7; for (i = -2; i < 0; i += 1) y = i * 0;"
       " for (i = 0; i < 3; i += 1) z = (0 - i) mod 3 + i * 0; w = 9007199254740980; for (i = 0; i < 9; i += 1) w = w + 3;"
       " print(signbit(x), signbit(y), z, w - 9007199254740980); for (i = 0; i < 4; i += 1) x = i * 3037000500 * 3037000500;"
       " for (i = 0; i < 3; i += 1) y = (i * 4294967296 + 5) mod 7 - i * 0.5; return x + y",
       "27670116111000748032.00", "1 1 -2 32\n"},
      {"loop-body steps on fractions, a variable stored by the body and by the loop, and a store into the counter",
       "var i, s, k; s = 0.5; for (i = 0; i < 7.5; i += 0.5) s = s * 1.5 - i / 4; for (i = 0; i < 100; i += 1) i = i * 2 + 1;"
       " k = 1; for (k = 0; k < 5; k += 1) k = k + 0; print(s, i, k); return 0", "0", "4.25 126 5\n"},
      {"loop-body steps that cannot start or stop part way",
       "globalvar gv; var i, s, t; gv = 1; for (i = 0; i < 5; i += 1) global.gv = gv * 2 + 1; s = 0;"
       " for (i = 0; i < 4; i += 1) s = s + q * 2; t = \"a\"; for (i = 0; i < 3; i += 1) t = i * 2;"
       " for (i = 3; i > -3; i -= 1) s = s + 12 / i; return 0", "", "", true},
      {"loop-body steps past the message pump on whole numbers and doubles",
       "var i, s, d; s = 0; d = 0.25; for (i = 0; i < 10000; i += 1) s += (i * 7) mod 11; for (i = 0; i < 5000; i += 1) d = d * 0.5 + i;"
       " return s + d", "59991", ""},
      {"loop-body steps over lists cleared, replaced and deleted between their runs",
       "x = 1; global.g = 2; var i, k; for (k = 0; k < 3; k += 1) { for (i = 0; i < 4; i += 1) x = x * 2 + global.g * i;"
       " if (k == 0) clear_self(); if (k == 1) renew_globals(); x = x + k } with (all) { for (i = 0; i < 3; i += 1) v = v * 3 + i;"
       " destroy_self(); for (i = 0; i < 2; i += 1) v = v + i } return x + global.g", "394", ""},
      {"a loop-body step over self's variable reached through other too",
       "var i; x = 1; with (self) for (i = 0; i < 4; i += 1) other.x = x * 2 + 1; return x", "31", ""},
      {"constant and variable stores over texts, arrays and unset variables",
       "var s, a, b; s = \"t\"; a[1] = 2; s = 5; a = 0.5; b = q; s = b; x = 7; y = x; z = -3.25; return s + a + y + z", "4.25", ""},
      // Conditions joining comparisons with &&, ||, ^^ and !: steps leaving truth values, with
      // texts, a text against a real, a variable turning into a text, and calls on either side.
      {"conditions joining comparisons of reals with &&, ||, ^^ and !",
       "var i, x; i = 0; x = 8; n = 0; while (i < 20 && x > 0.5) { x = x * 0.75; i += 1 } w = i;"
       " for (i = 0; i < 12; i += 1) { if (i < 3 || i >= 9) n += 1; if (i > 2 ^^ x < 1) n += 10;"
       " if (!(i == 5) && !(x > i)) n += 100; if (!(i < 4 || i > 7)) n += 1000 }"
       " a = i < 5 && x > 0.5; b = !(x < 1) || i == 12; c = (i < 5) == (x > 9); return w * 10000 + n",
       "105036", ""},
      {"a condition of two comparisons past the message pump",
       "var i, x; i = 0; x = 1; while (i < 9000 && x > -1) { i += 1; x = x - 0.0001 } return i", "9000", ""},
      {"truth values stored, compared with each other and with numbers",
       "var i, x; x = 0.75; i = 2; a = i < 3 && x > 0.5; b = (i < 3) == (x < 0.5); c = (x > 0.5) == 1;"
       " y = (i > 1) < 0.5; z = !(i > 1) ^^ (x >= 0.75); n = 0; if (3) n = 1; if (0.5) n += 10;"
       " return a * 1000 + b * 100 + c * 10 + y + z * 10000 + n * 100000", "111010", ""},
      {"conditions comparing texts",
       "var s, i; s = \"b\"; t = \"a\"; n = 0; for (i = 0; i < 4; i += 1) { if (s > t && i < 2) n += 1;"
       " if (s == \"b\" || t != \"a\") n += 10; if (!(s < t)) n += 100; t += \"c\" } return n", "442", ""},
      {"a text compared with a real in a condition is an error",
       "var s, i; s = \"a\"; for (i = 0; i < 3; i += 1) { if (i < 2 && s > 1) print(i) } return 0", "", "", true},
      {"a variable turning into a text inside a loop's conditions, and ! of a text",
       "var i, x; x = 1; n = 0; for (i = 0; i < 6; i += 1) { if (i > 0 && !x) n += 1; if (x || i == 5) n += 10;"
       " if (i == 2) x = \"true\"; if (i == 3) x = \"no\" } return n", "52", ""},
      {"a loop condition over a variable turning into a text is an error",
       "var i, x; x = 1; i = 0; while (i < 5 && x > 0) { i += 1; if (i == 3) x = \"t\" } return i", "", "", true},
      {"both sides of && and || run their calls every time",
       "var i; n = 0; global.calls = 0; for (i = 0; i < 6; i += 1) { if (i > 2 && tick(i) > 3) n += 1;"
       " if (i < 3 || tick(i) < 0) n += 10 } i = 0; while (i < 4 && tick(i) >= 0) i += 1; return n * 100 + global.calls",
       "3217", ""},
      // Case tests of a switch: the value compared where it lies with a raw int, a double or a
      // text constant (epsilon, negative, non-ASCII and empty texts), past the message pump, a
      // value changing kind between switches, and values the test does not serve.
      {"switches over numbers and texts",
       "var i, k, m; m[0] = \"idle\"; m[1] = \"\"; m[2] = \"\u00e9t\u00e9\"; m[3] = \"run\"; m[4] = 2; n = 0;"
       " for (i = 0; i < 5000; i += 1) { switch (i mod 7) { case 0: n += 1; break; case 1: case 2.5: n += 3; break;"
       " case -1: n -= 100; break; case 2.000000001: n += 7; break; case 6: n += i mod 3; break; default: n += 0.5 }"
       " k = m[i mod 4]; switch (k) { case \"idle\": n += 10; break; case \"\": n += 20; break; case \"\u00e9t\u00e9\": n += 40;"
       " break; case \"ru\": n -= 1000; break; default: n -= 3 } } k = m[4]; switch (k) { case 2: n += 0.25 }"
       " k = \"2\"; switch (k) { case \"2\": n += 0.125 } return n",
       "93393.38", ""},
      // Text cases met by their first byte and told apart past it (a prefix, a byte differing
      // last, the empty text), each value a copy in another block; number cases over -0 and NaN;
      // element texts copied over shorter, longer and much longer texts in the block they held,
      // through `a[v mod k]` and `a[v + k]`, a real element turning the variable into a real and
      // back, and a real element into a real.
      {"text cases by their first byte, and element copies through both index forms",
       "var i, j, k, m, n, r, s, t, v, w, x, z; m[0] = \"idle\"; m[1] = \"idly\"; m[2] = \"\"; m[3] = \"run\";"
       " m[4] = \"a text longer than sixteen bytes past the old end\"; m[5] = \"rum\"; m[6] = 5; r[0] = 4; r[1] = 3;"
       " r[2] = -7; k = \"x\"; t = \"\"; w = \"\"; x = 0; n = 0; s = 0; z = nan(); for (i = 0; i < 7000; i += 1) {"
       " k = m[i mod 6]; switch (k) { case \"idle\": n += 1; break; case \"idly\": n += 2; break; case \"ru\": n += 4;"
       " break; case \"run\": n += 8; break; case \"\": n += 16; break; case \"rum\": n += 32; break; default: n += 64 }"
       " v = i mod 4 - 1; if (i mod 4 == 1) v = -0.5 * 0; if (i mod 4 == 3) v = z; switch (v) { case 0: n += 1000;"
       " break; case -1: n += 10000; break; case 1: n += 100000; break; default: n += 0.5 }"
       " j = i mod 6; w = m[j + 1]; s += string_length(string(w)); j = (i mod 2) * 2; t = m[j + 2];"
       " s += string_length(t); x = r[i mod 3]; s += x } return string(n) + \",\" + string(s) + k"
       " + string(string_length(w + t))",
       "\"194394320,241520run98\"", ""},
      // Case tests as one step: on a computed value or the value on the stack, with the pumping
      // branch met inside them (thousands of passes), a case body that changes the variable
      // switched on, more cases than one step takes, cases of both kinds, nested switches, and
      // a computed value that fails (mod 0).
      {"case tests as steps",
       "var i, n, k, m; n = 0; m[0] = \"a\"; m[1] = \"bb\"; m[2] = \"\"; m[3] = \"a\";"
       " for (i = 0; i < 6000; i += 1) { switch (i * 2 - (i div 3)) { case 0: n += 1; break; case 4: i += 0; n += 2;"
       " case 5: n += 3; break; case -1: n = -n } k = m[i mod 4]; switch (k) { case \"a\": k = 7; n += 5; break;"
       " case \"\": switch (i mod 3) { case 0: n += 11; break; case 1: n += 13 } break; default: n -= 1 } } return n",
       "25509", ""},
      // An element read stored into a whole variable as one step: reals and texts, a text over a
      // text, a real or an unset variable, into locals, self's and the globals, past the message
      // pump; then the same variable switched on (real, text, turning from one to the other).
      {"element reads of texts and reals stored into variables",
       "var i, k, m, r, s, v; m[0] = \"ab\"; m[1] = \"\u00e9\"; m[2] = \"\"; r[0] = 3; r[1] = 0.5; k = \"x\"; v = 1;"
       " n = 0; s = 0; for (i = 0; i < 5000; i += 1) { k = m[i mod 3]; t = m[(i + 1) mod 3]; global.g = m[i mod 2];"
       " v = r[i mod 2]; switch (k) { case \"ab\": n += 2; break; case \"\": n += 8; break; default: n += 4 }"
       " switch (v) { case 3: n += 1; break; case 0.5: s += 1 } if (i mod 7 == 0) { k = 0.5; v = \"w\" }"
       " if (i == 9) u = t; if (i mod 11 == 0) m[i mod 3] = m[(i + 2) mod 3] }"
       " return string(n) + \",\" + string(s) + k + t + u + string(v)",
       "\"32498,2500\u00e90.50\"", ""},
      {"an element read past the end into a variable is an error",
       "var i, k, m; m[0] = \"a\"; m[1] = \"b\"; k = \"\"; for (i = 0; i < 6000; i += 1) { k = m[i mod 2] }"
       " print(k); k = m[2]", "", "b\n", true},
      {"an element read at a negative index into a variable is an error",
       "var i, k, m; m[0] = \"a\"; k = \"\"; for (i = 3; i >= -1; i -= 1) { k = m[i mod 1] } print(k); i = -1; k = m[i]",
       "", "a\n", true},
      {"a text element read over an array, and an array element read",
       "var k, m, a; m[0] = \"a\"; a[0] = 1; m[1] = a; k = a; k = m[0]; a = m[1]; return k + string(a[0])",
       "\"a1\"", ""},
      {"more cases than a step takes",
       "var i, n; n = 0; for (i = 0; i < 200; i += 1) { switch (i mod 40) { case 0: case 1: case 2: case 3: case 4:"
       " case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:"
       " case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:"
       " case 30: case 31: case 32: case 33: n += 1; break; case 34: case 35: n += 100; break; default: n += 10000 } }"
       " return n",
       "201170", ""},
      {"a switch with number and text cases", "var i, n, k; n = 0; for (i = 0; i < 4; i += 1) { k = i;"
       " switch (k) { case 0: n += 1; break; case \"t\": n += 10; break; } } return n", "", "", true},
      {"a switch on a computed value that fails",
       "var i, n, z; n = 0; z = 2; for (i = 0; i < 3; i += 1) { if (i == 2) z = 0; switch (i mod z) { case 0: n += 1 } }"
       " return n", "", "", true},
      {"a switch over a real with a text case is an error",
       "var k; k = 3; print(1); switch (k) { case \"3\": print(3); case 3: print(2) } return 0", "", "1\n", true},
      {"a switch over a text with a number case is an error",
       "var k; k = \"a\"; switch (k) { case \"a\": print(1); break; } switch (k) { case 1: print(2) } return 0", "",
       "1\n", true},
      {"switches over an array, an unset value and a truth value",
       "var a, k; a[0] = 1; n = 0; switch (k) { case 0: n += 10 } switch (n > 5) { case 1: n += 100 } print(n);"
       " switch (a) { case 1: n = 1; break; default: n = 2 } return n", "", "110\n", true},
      // `break` taking the switch's popz.v in (a jump to a popz.v): over reals and texts past the
      // message pump, over values the popz's step does not take (an array, an unset value, a truth
      // value: the jump alone), a `continue` out of a switch, and a break out of a nested switch.
      {"breaks taking the switch's end in",
       "var a, i, k, m, u; a[0] = 1; m[0] = \"x\"; m[1] = \"yy\"; n = 0;"
       " for (i = 0; i < 9000; i += 1) { switch (i mod 3) { case 0: n += 1; break; case 1: switch (m[i mod 2]) {"
       " case \"x\": n += 10; break; default: n += 100; break } break; default: if (i mod 5 == 0) continue; n -= 1; break }"
       " switch (a) { default: n += 1000; break } switch (u) { default: n += 3; break } switch (i > 4500) { case 1:"
       " n += 7; break } k = m[i mod 2]; switch (k) { case \"yy\": n += 0.5; break } } return n",
       "8622293", ""},
      // Case bodies the case tests run with them (one store, then the switch's end, or the end
      // alone): breaks, a fall-through, an empty case, a default in the middle (the cases after it
      // never tested), a store whose guards fail while a variable holds a text (and then stops
      // being run with the tests), a nested switch, a `continue`, a table switch, past the
      // message pump; a local first named in such a body; an error in one.
      {"case bodies run with the tests",
       "var i, n, t, u, k, m; m[0] = \"a\"; m[1] = \"b\"; m[2] = \"c\"; n = 0; t = 0; u = 0;"
       " for (i = 0; i < 6000; i += 1) { switch (i mod 6) { case 0: n += 1; break; case 4: break; case 1: n += 2;"
       " case 2: n += 4; break; case 5: t = u; break; default: n += 8; break; case 3: n -= 1000 }"
       " if (i mod 700 == 0) u = \"x\"; else if (i mod 700 == 350) u = i; k = m[i mod 3]; switch (k) {"
       " case \"a\": n += 16; break; case \"b\": switch (i mod 2) { case 0: n += 32; break; default: n -= 1 } break;"
       " case \"c\": if (i mod 4 == 0) continue; n += 4; break } switch (i mod 9) { case 0: n += 100; break;"
       " case 1: n += 200; break; case 2: case 3: n += 300; break; case 4: n += 400; break; case 5: n += 500; break;"
       " case 6: n += 600; break; case 7: n += 700; break; case 8: n -= 1; break } } return n * 10 + t",
       "20213960", ""},
      // Case bodies run with the tests going on into the step after the switch's end: a store
      // (through the body's inline form and through its routine), whose guards fail for a while
      // (a text read) and which then rests, a text switch going on into a loop's end (below a
      // constant, at or above one counting down, a fractional step meeting the epsilon), past the
      // message pump.
      {"case bodies going on past the switch's end",
       "var i, j, x, s, t, u, w, n, k, m, c; m[0] = \"ab\"; m[1] = \"c\"; m[2] = \"abc\"; s = 0; t = 0; u = 1; w = 2;"
       " n = 0; c = 0; for (i = 0; i < 7000; i += 1) { switch (i mod 5) { case 0: s += 1; break; case 1: s = s / w;"
       " break; case 2: s -= 0.5; break; case 3: n = 4; break; default: s += i mod 3 } t = u;"
       " if (i mod 900 == 0) u = \"x\"; else if (i mod 900 == 450) u = i; k = m[i mod 3]; switch (k) {"
       " case \"ab\": c += 1; break; case \"abc\": c += 10; break; default: c += 100 } }"
       " for (j = 10; j >= 0; j -= 1) { switch (j mod 2) { case 0: n += 1; break; default: n += 2 } }"
       " for (x = 0; x < 1; x += 0.1) { switch (x) { case 0: n += 10; break; default: n += 20 } }"
       " print(s * 7, t, n, c, i, j); return 0",
       "0", "8 6750 210 258964 7000 -1\n"},
      // A text switch's tests run by the step before them going on into them (an element read,
      // a branch either way, a store): bodies adding to or storing into a variable, a body that is
      // the end alone, the empty text, a text with another's prefix, a default; bodies the tests
      // cannot run there (two stores, a sum of a remainder), a constant stored over a text for a
      // while, the step after the switch failing for a while (a text read), tests that never run
      // there (every body two stores), past the message pump.
      {"text switches run by the step before them",
       "var i, k, w, m, c, t, q, r, u, v, y; m[0] = \"idle\"; m[1] = \"walk\"; m[2] = \"\"; m[3] = \"run\";"
       " m[4] = \"jump\"; m[5] = \"walking\"; c = 0; t = 0; q = 0; r = 0; u = 0; v = 0; for (i = 0; i < 7000; i += 1) {"
       " if (i mod 1000 == 0) v = \"s\"; else if (i mod 1000 == 500) v = i; k = m[i mod 6]; switch (k) {"
       " case \"idle\": c += 1; break; case \"walk\": t = 4; break; case \"\": break; case \"run\": c += i mod 3; break;"
       " case \"jump\": r += 1; c -= 2; break; default: c += 100 } y = v; if (i mod 900 == 0) t = \"x\";"
       " if (i mod 2 == 0) q += 1; switch (k) { case \"walking\": u += 1; break; default: u += 0.5 }"
       " w = m[(i + 1) mod 6]; switch (w) { case \"idle\": r += 2; u -= 1; break; default: r -= 1; u += 2 } }"
       " print(c, t, q, r, u * 2, y, i); return 0",
       "0", "115435 4 3500 -2336 29170 6500 7000\n"},
      // Whole cases walked as integers: constants spanning 255 values around 0, a constant given
      // twice (the first wins), values below the least and past the greatest, fractional values
      // (compared as reals), and `v mod k` of a variable.
      {"whole cases over negative constants and one given twice",
       "var i, n, e, v; n = 0; e = 0; for (i = 0; i < 6000; i += 1) { v = i mod 300 - 110;"
       " if (i mod 50 == 7) v += 0.5; switch (v) { case -100: n += 1; break;"
       " case 155: n += 2; break; case 0: n += 4; break; case 155: n += 1000; break; case -1: n += 8; break;"
       " case 146: n += 16; break; default: n += 0.001 } switch (i mod 9) { case 8: e += 1; break; case 0: e += 2;"
       " break; case 3: e += 3; break; default: e -= 0.5 } } return string(n) + \",\" + string(e)",
       "\"625.90,2001\"", ""},
      // Text cases past the eighth, some sharing a first byte with one before them or given
      // twice, texts told apart past the first byte, the empty text; fewer cases, with a value
      // sharing only the first case's first byte, and one met at a later case of that byte.
      {"text cases sharing first bytes, past the eighth",
       "var i, k, m, n, t; m[0] = \"ab\"; m[1] = \"ac\"; m[2] = \"ag\"; m[3] = \"a\"; m[4] = \"h\"; m[5] = \"\";"
       " m[6] = \"x\"; m[7] = \"ab!\"; m[8] = \"f\"; m[9] = \"ib\"; m[10] = \"iota\"; n = 0; t = 0;"
       " for (i = 0; i < 5500; i += 1) { k = m[i mod 11]; switch (k) { case \"ab\": n += 1; break; case \"b\": n += 2;"
       " break; case \"ac\": n += 4; break; case \"\": n += 8; break; case \"c\": n += 16; break; case \"d\": n += 32;"
       " break; case \"e\": n += 64; break; case \"f\": n += 128; break; case \"ag\": n += 256; break;"
       " case \"ab\": n += 512; break; case \"h\": n += 1024; break; case \"a\": n += 2048; break; default: n -= 1 }"
       " switch (k) { case \"ia\": t += 1; break; case \"w\": t += 2; break; case \"ib\": t += 4; break;"
       " default: t += 8 } } return string(n) + \",\" + string(t)",
       "\"1732500,42000\"", ""},
      {"a local first named in a case body run with the tests",
       "var l; g = 2; switch (g) { case 2: l = g * 3; break; default: l = 1 } return l", "6", ""},
      {"an error in a case body run with the tests",
       "var i, s; s = 0; for (i = 0; i < 5000; i += 1) { switch (i mod 3) { case 0: s += 1; break; default: s += 2 }"
       " if (i == 4000) s = \"t\" } return s",
       "", "", true},
      // Case bodies that add a constant (whole or fractional, added or taken away) to a variable
      // or store one, run with the tests: fractional case values, a value of -0 against case 0,
      // a sum keeping -0, a fall-through into such a body, an instance's variable summed, a
      // constant stored over a text (the first time) and over a real; texts sharing a prefix or a
      // length, the empty text, texts of more than one byte a character, and a default.
      {"case bodies adding or storing constants",
       "var i, s, z, k, m, v, w, q; m[0] = \"ab\"; m[1] = \"abc\"; m[2] = \"\"; m[3] = \"\xc3\xa9\"; m[4] = \"abd\";"
       " m[5] = \"\xe6\x97\xa5\"; s = 0; w = 0; n = 0; z = 0; z = -z; q = \"t\"; for (i = 0; i < 6000; i += 1) {"
       " v = i mod 8 - 3.5; switch (v) { case -0.5: s += 0.25; break; case 0.5: s -= 1; break; case 2.5: s -= 0.5;"
       " case 3.5: z -= 0; break; case -3.5: z -= 0; break; case 1.5: q = 2.5; break; case -1.5: q = -4; break;"
       " default: s += 2 } v = -(i mod 3); switch (v) { case 0: w += 1; break; case -1: w -= 3 } k = m[i mod 6];"
       " switch (k) { case \"abc\": s += 10; break; case \"ab\": s -= 7; break; case \"\": s += 0.125; break;"
       " case \"\xc3\xa9\": s -= 0.375; break; case \"abd\": s += 1000; break; default: n += 0.5 } }"
       " print(s * 8, w, n * 2, signbit(z), q * 2); return 0",
       "0", "8026500 -4000 1000 1 5\n"},
      // Case bodies `x op= a op2 b` run with the tests: a mod by a constant (values not whole,
      // negative with a remainder of -0, and NaN handed over or kept), a product, a quotient and
      // a difference of variables, a product into the stored variable, past the message pump;
      // errors in them (a divisor of zero, a leaf turned into a text).
      {"case bodies of two operations",
       "var i, s, p, q, t, u, v, w, z; s = 0; p = 3; q = 0; t = 0; u = 1; w = 2; z = 0; z = -z;"
       " for (i = 0; i < 7000; i += 1) { v = i - 3500; if (i mod 10 == 6) v = i + 0.5; if (i == 4002) v = nan();"
       " if (i == 4001) v = -3; switch (i mod 6) { case 0: s += v mod 5; break; case 1: s -= u * w; break;"
       " case 2: p *= w - 1; break; case 3: t += i / w; break; case 4: q += u - i; break; default: z += v mod 3 }"
       " if (i == 4002) { print(s); s = 0 } if (i == 4001) print(signbit(z)) } print(s, p, t, q, z); return 0",
       "0", "0\nNaN\n48 3 2042833.50 -4078668 0\n"},
      {"a division by zero in a case body of two operations is an error",
       "var i, s, z; s = 0; z = 2; for (i = 0; i < 5000; i += 1) { switch (i mod 2) { case 0: s += i / z; break;"
       " default: s += 1 } if (i == 4000) z = 0 } return s",
       "", "", true},
      {"a text leaf in a case body of two operations is an error",
       "var i, s, u; s = 0; u = 2; for (i = 0; i < 5000; i += 1) { switch (i mod 2) { case 0: s += u * i; break;"
       " default: s += 1 } if (i == 4001) u = \"t\" } return s",
       "", "", true},
      // Element copies `x = a[v mod k]` once their sites are checked in the run: reals into a
      // real, texts (longer, shorter, empty) into a text, an index that is not whole; a text
      // stored variable given a real and a real one given a text between passes (handed over).
      {"element copies by v mod k in their checked form",
       "var i, a, b, t, x, s, v; a[0] = 1.5; a[1] = 2; b[0] = \"pq\"; b[1] = \"r\"; b[2] = \"\"; t = \"x\"; x = 0; s = 0;"
       " for (i = 0; i < 3000; i += 1) { v = i; if (i mod 7 == 0) v = i + 0.5; x = a[v mod 2]; s += x; t = b[v mod 3];"
       " s += string_length(t); if (i mod 500 == 0) t = 4; if (i == 2000) x = \"y\" } return s",
       "8250", ""},
      // Element copies `x = a[v mod k]` with k past a row's stride (the element found in any row)
      // and at it (in the first row): texts and reals in the first row and past it.
      {"element copies by v mod k past the first row",
       "var i, a, k, t, v, n; a[0] = \"a\"; a[31999] = \"bc\"; a[32005] = \"far\"; k = \"\"; t = \"\"; n = 0;"
       " for (i = 0; i < 3000; i += 1) { v = 0; if (i mod 4 == 1) v = 31999; if (i mod 4 == 2) v = 32005;"
       " if (i mod 4 == 3) v = 72005; k = a[v mod 40000]; t = a[v mod 32000];"
       " n += string_length(string(k)) * 10 + string_length(string(t)) } return n",
       "71250", ""},
      // Switches on text variables whose bodies call built-ins (the result discarded, stored,
      // added, compared), past the message pump, with a body turning the variable into a real and
      // a built-in leaving a text; then a built-in's text result added inside a body (an error).
      {"switches on texts whose bodies call built-ins",
       "var i, k, m, s; m[0] = \"idle\"; m[1] = \"walk\"; m[2] = \"\"; m[3] = \"run\"; n = 0; s = 0; u = \"\";"
       " for (i = 0; i < 5000; i += 1) { k = m[i mod 4]; switch (k) { case \"idle\": scaled(i, 2); n += 1; break;"
       " case \"walk\": s = scaled(i, 3); n += weigh(i, 2); break; case \"\": if (scaled(i, 1) < 100) n += 7;"
       " if (i mod 9 == 0) k = i; break; case \"run\": u = label(i mod 3 - 1); n += scaled(i mod 5, 2) * 2; break }"
       " t = m[(i + 1) mod 4]; switch (t) { case \"idle\": label(i); break; default: n += 0.5 } }"
       " return string(n) + \",\" + string(s) + string(u) + string(k)",
       "\"312395709,99970.50run\"", ""},
      {"a built-in's text result added inside a switch body is an error",
       "var k, i; k = \"a\"; n = 0; for (i = 0; i < 3; i += 1) { switch (k) { case \"a\": n += label(1 - i); break } }"
       " return n", "", "", true},
      // Built-in variables read and written through their getters and setters by steps and
      // words, through self, other and no selector, inside with passes; a refused store.
      {"built-in variables in steps, words and with passes",
       "var t; n = 0; px = 1.5; for (t = 0; t < 40; t += 1) { with (all) { px += v * 0.5; if (px > 6 || px < -2)"
       " { px = -px * 0.5; n += 1 } } px = px * 2 - 1; if (px > 50) px = px mod 7; other.px = px + t; self.px -= 0.25 }"
       " with (all) n += px * 100; return n + px + other.px + id + ro",
       "57.75", ""},
      {"a built-in variable's setter refusing a value is an error",
       "var i; px = 5; for (i = 0; i < 9; i += 1) { px = px * 10 - 1; print(px) } return px", "", "49\n489\n4889\n48889\n",
       true},
      {"a text stored into a built-in variable inside a loop is an error",
       "var i; n = 0; for (i = 0; i < 4; i += 1) { px += i; if (i == 2) px = \"t\" } return n", "", "", true},
      {"a with pass whose instance loses its variables between built-in stores",
       "n = 0; repeat (3) with (all) { px = px + v; destroy_self(); px = px * 2 + v; other.n += px } return n", "42", ""},
      // Built-in calls as steps: arguments computed or read, past the message pump, an argument
      // changing kind from real to text mid-loop (the step hands over, then rests), an unset
      // variable as an argument, and built-ins that clear, replace or delete the lists the steps
      // before and after them read.
      {"built-in calls as steps",
       "var i, n, t; n = 0; t = 1; for (i = 0; i < 5000; i += 1) { n += signbit(i * -1) + string_length(t);"
       " if (i == 2500) t = \"abc\"; } x = 2; global.g = 3; for (i = 0; i < 6; i += 1) { x = x + global.g; signbit(x);"
       " if (i == 1) clear_self(); if (i == 3) renew_globals(); x = x * 2 + i; signbit(q) } return n * 1000 + x",
       "12497147", ""},
      {"built-in calls as steps in with passes that delete the instance's variables",
       "n = 0; repeat (3) with (all) { v = v + signbit(v - 2); destroy_self(); v = signbit(v) + 1; other.n += v } return n",
       "6", ""},
      // Negation inside steps: of a variable, of a computed real, to -0, in a condition, and of a
      // variable that turns into a text mid-loop (an error).
      {"negation in steps",
       "var i, a, b, z; a = 1.5; b = 0; z = 0; for (i = 0; i < 6; i += 1) { a = -a; b = -(a * 2) + -a * 0.5;"
       " if (-a > 1 && -b < 0) z += 1; y = -z * 0 } print(signbit(y), z); return a + b", "-2.25", "1 3\n"},
      {"negation of a text in a step is an error",
       "var i, a; a = 2; for (i = 0; i < 4; i += 1) { a = -a; if (i == 1) a = \"t\" } return a", "", "", true},
      // Conditions in truth form: comparisons of variables and constants joined by &&, || and ^^
      // and negated, reading through self, other and an argument-less with, past the pump, with
      // a variable of the condition turning into a text (handed over to the words).
      {"conditions in truth form",
       "var i, a, b, n; n = 0; a = 0; b = 3; for (i = 0; i < 6000; i += 1) { a += 1; if (a > 5 || b < a && !(a == b) ^^ 2 >= a)"
       " { n += 1; b = a } if (self.n > other.b || i < 0) n += 0.5 } print(n); b = \"t\"; if (a > 1 && b > 1) n = 0; return n",
       "", "5999\n", true},
      // User variables of an instance an id names (`p.v`), read and stored by steps: nested, in
      // conditions, past the message pump, a variable not set, a store over a text, an instance
      // whose variables are replaced, and self's selector held in the variable.
      {"variables of instances named by ids",
       "var p, q, i, s; with (all) { if (v == 1) global.h = id; else global.k = id } nx = -1; p = global.h; q = global.k;"
       " p.nx = q; q.nx = p; s = 0; for (i = 0; i < 5000; i += 1) { s += p.v * 2 + p.z0; p.w = i mod 10;"
       " q.t = p.w + q.nx.v; if (p.w > 4 && q.v < 3) s += 1; p = p.nx; if (i == 3000) { q.w = \"t\"; q.z0 = 1 }"
       " if (i == 4000) with (q) { destroy_self(); v = 5; nx = global.h } if (i == 4990) p = -1 }"
       " return s * 100 + p.w + global.h.t + global.k.w",
       "2044218", ""},
      {"a variable of an instance named by an id turning into a text is an error",
       "var p, i, s; with (all) global.h = id; p = global.h; s = 0; for (i = 0; i < 6000; i += 1) { s += p.v;"
       " if (i == 5000) p.v = \"t\" } return s", "", "", true},
      {"a variable read through noone held in a variable is an error",
       "var p, s; with (all) global.h = id; p = global.h; s = 0; repeat (3) { s += p.v; print(s); p = -4 } return s",
       "", "2\n", true},
      // An element compared with a variable or a constant as one step: past the message pump,
      // with raw int and double constants, an array shared with another variable (the read makes
      // it the reader's), an element turning into a text, and indices out of range.
      {"element comparisons",
       "var a, b, i, p, n; for (i = 0; i < 50; i += 1) a[i] = (i * 7) mod 11; b = a; p = 5; n = 0;"
       " for (i = 0; i < 6000; i += 1) { if (a[i mod 50] < p) n += 1; if (a[i mod 50] >= 2.5) n += 10;"
       " if (b[i mod 50] == 3) n += 100; if (i == 3000) b[3] = \"t\" } return n",
       "", "", true},
      {"element comparisons in range",
       "var a, i, p, n; for (i = 0; i < 50; i += 1) a[i] = (i * 7) mod 11; p = 5; n = 0; c = a;"
       " for (i = 0; i < 6000; i += 1) { if (a[i mod 50] < p) n += 1; if (a[i mod 50] >= 2.5) n += 10;"
       " if (c[i mod 50] != 3) n += 100; if (i == 3000) { a[7] = -1; p = 4.5 } } return n",
       "585420", ""},
      {"an element comparison past the end is an error",
       "var a, i, n; a[0] = 1; a[1] = 2; n = 0; for (i = 0; i < 5000; i += 1) { if (a[i] > 1) n += 1 } return n",
       "", "", true},
      // Element indexes folded into index nodes (a variable plus or minus a constant, one index or
      // two): sums of neighbouring elements as one step, past the message pump, with fractions
      // whose offset crosses zero, and each hand-over (an index past the end or below zero, an
      // element or an index variable turning into a text); element copies and element
      // comparisons of one index, over texts and shared arrays; a switch on `v mod k` over
      // negative, fractional and large values and a variable turning into a text; texts copied
      // from elements into a variable over shorter and longer texts.
      {"sums of neighbouring elements of a two-index array",
       "var g, i, j, s, t; for (i = 0; i < 6; i += 1) { for (j = 0; j < 7; j += 1) g[i, j] = (i * 31 + j * 17) mod 10 }"
       " s = 0; repeat (60) { for (i = 1; i < 5; i += 1) { for (j = 1; j < 6; j += 1) {"
       " t = g[i - 1, j] + g[i + 1, j] + g[i, j - 1] + g[i, j + 1]; if (t > 18) s += 1; g[i, j] = (t + g[i, j]) mod 10 } } }"
       " i = -0.5; j = 1.5; t = g[i + 1, j - 0.25] * 100 + g[i + 1.5, j + 0.5]; print(t); return s * 1000 + g[2, 3]",
       "437009", "709\n"},
      {"a store into the element the step read, through shared, replaced and other arrays",
       "var g, h, k, i, j, s; for (i = 0; i < 3; i += 1) { for (j = 0; j < 4; j += 1) { g[i, j] = i * 4 + j; k[i, j] = 1 } }"
       " h = g; for (i = 0; i < 3; i += 1) { for (j = 0; j < 3; j += 1) { g[i, j] = (g[i, j + 1] + g[i, j]) mod 7;"
       " h[i, j] = h[i, j + 1] + h[i, j] * 2; k[i, j] = g[i, j] + 0.5; g[i, j + 1] = g[i, j] * 3;"
       " if (i == 1 && j == 1) h = k } } i = 1.5; j = 0.25; g[i, j] = g[i - 0.5, j] * 10 + g[i, j] + 0.5; s = 0;"
       " for (i = 0; i < 3; i += 1) { for (j = 0; j < 4; j += 1) { s = s * 3 + g[i, j] + h[i, j] * 2 + k[i, j] } }"
       " print(g[1, 0], h[1, 1], h[2, 2], k[1, 1]); return s",
       "2771118", "22.50 5.50 3 5.50\n"},
      {"a store into the element the step read, the array turning into a text, is an error",
       "var g, i, j; g[0, 0] = 1; g[0, 1] = 2; i = 0; for (j = 0; j < 2; j += 1) { g[i, j] = g[i, j] * 2; if (j == 0) g = \"x\" }"
       " return 0", "", "", true},
      {"a neighbour's index below zero is an error",
       "var g, i, j, t; g[1, 1] = 1; g[0, 1] = 2; i = 1; j = 1; repeat (2) { t = g[i - 1, j] + g[i, j]; i -= 1 } return t",
       "", "", true},
      {"a neighbour past a row's end is an error",
       "var g, i, j, t; g[0, 2] = 1; i = 0; t = 0; for (j = 0; j < 3; j += 1) t += g[i, j] + g[i, j + 1]; return t",
       "", "", true},
      {"a neighbour turning into a text, and an index variable turning into a text, are errors",
       "var g, i, j, t; g[0, 2] = 1; i = 0; t = 0; for (j = 0; j < 2; j += 1) { t += g[i, j + 1] * 2; if (j == 0) g[0, 2] = \"x\" }"
       " return t", "", "", true},
      {"an index variable turning into a text is an error",
       "var a, i, t; a[3] = 1; i = 0; t = 0; repeat (3) { t += a[i + 1] + a[i - 0]; if (t >= 0) i = \"1\" } return t",
       "", "", true},
      // Element reads of a two-index array joined with the add, sub or mul that takes them (the
      // value before a variable, a constant or the result just before), and plain ones: the
      // first read of a step and the reads after it at the same index variables, a store into
      // the element a joined read found, past the message pump; then indexes that leave the
      // common range (a column past the row stride, a row below zero, fractions crossing zero),
      // which the general read splits; and the hand-overs: a shorter row, the array turning into
      // a number, an element turning into a text.
      {"neighbouring elements joined with their operators",
       "var g, i, j, k, n, s, t, u; for (i = 0; i < 5; i += 1) { for (j = 0; j < 7; j += 1) g[i, j] = (i * 7 + j * 3) mod 11 }"
       " k = 2.5; s = 0; repeat (40) { for (i = 1; i < 4; i += 1) { for (j = 1; j < 6; j += 1) {"
       " t = g[i - 1, j] - g[i + 1, j] + g[i, j - 1] * 2; t += g[i, j + 1] * g[i + 1, j - 1]; s += k - g[i, j];"
       " s += 3 * g[i, j + 1] + (k * 2) * g[i + 1, j - 1]; s += (k * 2) + g[i - 1, j - 1];"
       " u = g[i, j] + g[i, j + 1] / 2; s = (s + t / (g[i, j + 1] + 1) + u) mod 1000;"
       " if (j == 2) g[i, j] = (g[i, j - 1] + g[i, j]) mod 7 } } } u = 0;"
       " for (n = 0; n < 8; n += 1) { i = n * 0.5 - 1.5; j = 1.25; u += g[i + 1, j] - g[i + 0.5, j + 32000] * 2;"
       " u += g[i + 1, j] - g[i + 0.5, j + 32000]; u += g[i + 2, j - 1.5] * g[i + 2.25, j - 0.5] }"
       " print(u); return s * 1000 + g[2, 2]",
       "520119.95", "291\n"},
      {"a joined neighbour past the end of a shorter row is an error",
       "var g, i, j, t; for (j = 0; j < 5; j += 1) g[0, j] = j; g[1, 1] = 1; i = 0; t = 0;"
       " for (j = 0; j < 5; j += 1) t += g[i, j] * g[i + 1, j]; return t", "", "", true},
      {"neighbours of an array turning into a number are an error",
       "var g, i, j, t; for (j = 0; j < 6; j += 1) g[0, j] = j; i = 0; t = 0;"
       " for (j = 0; j < 5; j += 1) { t += g[i, j] + g[i, j + 1]; if (j == 2) g = 5 } return t", "", "", true},
      {"a joined neighbour turning into a text is an error",
       "var g, i, j, t; for (j = 0; j < 6; j += 1) g[0, j] = j; i = 0; t = 0;"
       " for (j = 0; j < 5; j += 1) { t += g[i, j] - g[i, j + 1]; if (j == 1) g[0, 3] = \"x\" } return t", "", "", true},
      {"element copies and element comparisons of one index",
       "var a, b, i, j, n, t, u; for (i = 0; i < 40; i += 1) a[i] = (i * 13) mod 7; b = a; n = 0;"
       " for (i = 1; i < 39; i += 1) { if (a[i - 1] > a[i]) n += 1; if (a[i + 1] == b[i - 1]) n += 10;"
       " if (3 < a[i]) n += 100; if (a[i] <= 2.5) n += 1000 } for (j = 0; j < 6000; j += 1) {"
       " i = j mod 39; t = a[i]; a[i] = a[i + 1]; a[i + 1] = t; b[i] = 7 } i = 0.5; u = a[i - 1]; a[i - 1.25] = 9;"
       " print(a[0], b[0], u); return n",
       "16832", "9 7 1\n"},
      {"element copies over texts, of texts, and through an array shared with another variable",
       "var a, b, i, s; for (i = 0; i < 4; i += 1) a[i] = i; a[2] = \"t\"; b = a; s = \"\";"
       " for (i = 0; i < 3; i += 1) { a[i + 1] = a[i]; b[i] = i * 10 } print(a[0], a[1], a[2], a[3], b[0], b[3]);"
       " if (a[1] < b[1]) s = \"lt\"; return s",
       "\"lt\"", "0 0 0 0 0 3\n"},
      {"an element copy from past the end is an error",
       "var a, i; a[0] = 1; a[1] = 2; for (i = 0; i < 3; i += 1) a[i] = a[i + 1]; return a[0]", "", "", true},
      // Element reads at `(u op v) op2 k` of two variables: each operator pair, a div of a
      // negative x (truncated toward 0, which a rounding down would put below 0), a div by 1, a
      // constant that is not an int, x not whole, and the two variables past 32 bits.
      {"element reads at an index of two variables and a constant",
       "var a, i, j, s, t, u, v; for (i = 0; i < 500; i += 1) a[i] = i * 3; s = 0;"
       " for (i = 0; i < 12; i += 1) { for (j = 0; j < 5; j += 1) { u = i * 7; v = j + 2;"
       " t = a[(u + v) div 3]; s += t; t = a[(v - u) div 100]; s += t; t = a[(u - v) + 9]; s += t;"
       " t = a[(u * v) + 1]; s += t; t = a[(u + v) - 2]; s += t; t = a[(u + v) * 2]; s += t;"
       " t = a[(u * v) div 7]; s += t; t = a[(u + v) div 1]; s += t; t = a[(u + v) - 0.5]; s += t } }"
       " for (i = 0; i < 12; i += 1) { u = i * 3.5; v = 1; t = a[(u + v) div 3]; s += t; t = a[(u * v) div 2]; s += t }"
       " for (i = 0; i < 12; i += 1) { u = 3000000000 + i; v = -3000000000; t = a[(u + v) div 2]; s += t;"
       " t = a[(u + u) div 30000000]; s += t } return s",
       "87741", ""},
      {"an element read at an index of a variable turning into a text is an error",
       "var a, i, t, u, v; for (i = 0; i < 10; i += 1) a[i] = i; v = 1;"
       " for (i = 0; i < 6; i += 1) { u = i; if (i == 4) { print(t); u = \"x\" } t = a[(u + v) div 2] } return t",
       "", "2\n", true},
      // Element branches of each form of side and comparison, their sites checked once a run: a
      // loop's test, counted branches past the pump's, an element past the first row and an index
      // that is not whole; then the guards, each failing once the branch is checked.
      {"element branches of every side and comparison, past the pump and the first row",
       "var a, b, i, k, m, n, p, q; for (i = 0; i < 40; i += 1) a[i] = (i * 7) mod 11; b = a; n = 0; p = 5; q = 5.5;"
       " for (i = 1; i < 39; i += 1) { if (a[i] < p) n += 1; if (p <= a[i + 1]) n += 2; if (a[i - 1] == b[i]) n += 4;"
       " if (3 != a[i]) n += 8; if (a[i] >= q) n += 16; if (a[i - 1] > a[i + 1]) n += 32; if (2.5 < a[i]) n += 64;"
       " if (a[i] <= 7) n += 128 } for (i = 0; a[i] < 9; i += 1) n += 1; i = 0; while (p > a[i]) { i += 1; n += 1000 }"
       " k = 2; for (i = 0; i < 5000; i += 1) { if (a[k] > a[k + 1]) n += 1; if (a[k + 1] > a[k]) n += 10000 }"
       " for (i = 31995; i < 32005; i += 1) a[i] = i mod 4; m = 0;"
       " for (i = 31995; i < 32004; i += 1) { if (a[i] < a[i + 1]) m += 1 }"
       " for (i = 0.5; i < 5; i += 1) { if (a[i] > 2) m += 10 } print(n, m); return n + m",
       "50007364", "50007318 46\n"},
      {"an element branch's variable side turning into a text is an error",
       "var a, i, n, p; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; p = 3;"
       " for (i = 0; i < 9; i += 1) { if (p < a[i]) n += 1; if (i == 4) { print(n); p = \"x\" } } return n",
       "", "1\n", true},
      {"an element branch meeting a text once checked is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; a[6] = \"t\"; n = 0;"
       " for (i = 0; i < 9; i += 1) { if (a[i] <= a[i + 1]) n += 1; if (i == 1) print(n) } return n", "", "2\n", true},
      {"an element branch past its array's end is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; for (i = 0; i < 12; i += 1) { if (a[i] != 3) n += 1;"
       " if (i == 1) print(n) } return n", "", "2\n", true},
      {"an element branch below index 0 is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; for (i = 3; i > -3; i -= 1) { if (5 > a[i - 1]) n += 1;"
       " if (i == 3) print(n) } return n", "", "1\n", true},
      {"an element branch's array turning into a number is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; for (i = 0; i < 9; i += 1) { if (a[i] >= 2) n += 1;"
       " if (i == 4) { print(n); a = 5 } } return n", "", "3\n", true},
      {"an element comparison of a text with a real is an error",
       "var a, i, n; a[0] = 1; a[1] = 2; a[2] = \"t\"; n = 0; for (i = 1; i < 3; i += 1) { if (a[i] > a[i - 1]) n += 1 }"
       " return n", "", "", true},
      {"switches on v mod k over negative, fractional and large values",
       "var i, s, v; s = 0; for (i = -9000; i < 9000; i += 1) { switch (i mod 7) { case 0: s += 1; break;"
       " case -3: s += 10; break; case 5: s += 100; break; default: s += 0.5 } } v = 2.5; for (i = 0; i < 3; i += 1) {"
       " switch (v mod 2) { case 0.5: s += 1000 } switch (v mod 2.5) { case 0: s += 10000 } v += 4294967296 }"
       " print(s); return s",
       "163360", "163360\n"},
      // Switches on integer constants take their table (cases no value meets make them long
      // enough for one): duplicate cases (the first wins), negative constants, a default between
      // cases, fall-through, values past the table, fractional values within the epsilon of a
      // case, NaN, values past the 32-bit range, the constants at its low end, past the pump.
      {"switches on integer constants over values of every sort",
       "var i, s, v, z; s = 0; z = nan(); for (i = -3000; i < 3000; i += 1) {"
       " v = (i mod 11) + 0.0000000001 * (i mod 2); if (i mod 13 == 0) v = z; if (i mod 17 == 0) v = 4294967298;"
       " switch (v) { case 2: s += 1; break; case -4: s += 10; case 7: s += 100; break; default: s += 0.5; break;"
       " case 2: s -= 1000; case 9: s += 10000; break; case 60: case 61: s += 3 } switch (i mod 3 - 2147483648) {"
       " case -2147483648: s += 0.25; break; case -2147483647: s += 0.125; break; case -2147483640:"
       " case -2147483639: case -2147483638: case -2147483637: case -2147483636: case -2147483635: s += 7 } } return s",
       "53277", ""},
      // `x = a[v mod k]` as one step: fractional, large and negative v, a constant k written as
      // a real, a real element where a text was stored.
      {"element reads at v mod k stored into variables, up to a negative index (an error)",
       "var i, k, m, v, n; m[0] = \"a\"; m[1] = \"bb\"; m[2] = 7; m[3] = \"\"; k = \"\"; n = 0;"
       " for (i = 0; i < 6000; i += 1) { v = i * 0.75; if (i mod 5 == 0) v = 4294967296 + i; if (i mod 7 == 0) v = -i;"
       " k = m[v mod 4]; n += string_length(string(k)); k = m[i mod 4.0]; n += string_length(string(k)) * 10 }"
       " return n",
       "", "", true},
      {"an element read at v mod k whose variable turns into a text is an error",
       "var i, k, m, v; m[0] = \"a\"; m[1] = \"b\"; k = \"\"; v = 0; for (i = 0; i < 9; i += 1) { k = m[v mod 2];"
       " v += 1; if (i == 6) v = \"t\" } return k", "", "", true},
      {"a switch on v mod k whose variable turns into a text is an error",
       "var i, v, s; v = 3; s = 0; for (i = 0; i < 4; i += 1) { switch (v mod 3) { case 0: s += 1 } if (i == 2) v = \"t\" }"
       " return s", "", "", true},
      {"variables stored for the first time by steps: locals before the list is taken, self's and globals",
       "var i, s; s = 0; for (i = 0; i < 3; i += 1) s += fresh(i) + fresh(\"t\") * 0; print(nv, global.gn); return s",
       "15", "5 9\n"},
      {"texts copied from elements over shorter, longer and equal texts",
       "var n, k, i, s; n[0] = \"a\"; n[1] = \"a much longer text than the first\"; n[2] = \"mid text\"; n[3] = \"\";"
       " k = \"\"; s = \"\"; for (i = 0; i < 9; i += 1) { k = n[i mod 4]; s += k + \"|\"; if (i == 4) n[2] = \"changed\" }"
       " k += \"!\"; print(n[0], n[1], k); return s",
       "\"a|a much longer text than the first|mid text||a|a much longer text than the first|changed||a|\"",
       "a a much longer text than the first a!\n"},
      // Built-in results taken off the stack by the steps after the call (issue 56a): with items
      // pushed under the arguments, inside expressions and conditions, a real and a text moved
      // into variables, past the message pump; and the hand-overs: a text result in arithmetic
      // or compared, a real over a text, a text over a real, a variable not set, a built-in
      // variable, and built-ins that clear or replace the lists the steps after them read.
      {"built-in results taken by the steps after the call",
       "var i, s, t, u, n, k; s = 0; t = \"\"; u = 0; n = 0; k = 1;"
       " for (i = 0; i < 5000; i += 1) { s += signbit(i - 2500) * 3 + string_length(t);"
       " if (i < string_length(t) * 1000) n += 1; t = string(i mod 7); u = string(i mod 3); x = signbit(-i);"
       " if (signbit(i - 10) > 0 && i mod 2 == 0) n += 0.5; k = k + string_length(u) - signbit(k - 10);"
       " if (i == 4000) x = \"t\"; if (i == 4500) x = 2 } print(s, n, k, t, u, x); return s + n",
       "13500.50", "12499 1001.50 1 1 1 1\n"},
      {"a built-in's result added to a variable and compared, past the message pump",
       "var i, s, t; s = 0; t = \"abcdef\"; repeat (800) { for (i = 0; i < string_length(t); i += 1) s += signbit(-i) }"
       " return s", "4800", ""},
      {"built-in results with texts under them and kinds changing",
       "var i, t, n; t = \"a\"; n = 0; for (i = 0; i < 6; i += 1) { t = t + string(i); n = string_length(t);"
       " y = string_length(t) * 2; px = signbit(-i) + i; if (i == 3) t = 5 } print(t, n, y, px); return n",
       "", "", true},
      {"a text result in arithmetic is an error",
       "var i, s; s = 0; for (i = 0; i < 3; i += 1) { s += signbit(-1) + i; print(s); s += string(i) } return s",
       "", "1\n", true},
      {"texts lent to a built-in that reads its arguments only",
       "var t, i, n; t = \"abc\"; n = 0; for (i = 0; i < 5000; i += 1) { n += string_length(t) * 10 + string_length(t);"
       " if (i == 2000) t = t + \"d\"; if (i == 3000) t = 7; if (i == 4000) t = \"\" } return n + string_length(t)",
       "110033", ""},
      {"script results discarded and taken by steps after the return",
       "var i, n; n = 0; for (i = 0; i < 5; i += 1) { tick(i); n += add(i, 1) * 2 + signbit(-1); add(n, 1) }"
       " return n * 100 + global.calls", "3505", ""},
      // A discard or a switch's case step right after a script's return, in the same run of steps:
      // the word loop goes on with the stack top the steps left (the repeat counters under it).
      {"a script's result discarded or switched on inside repeat loops",
       "var n, k; n = 0; k = 0; repeat (3) { fib(2); n += 1 } repeat (4) { switch (fib(3)) { case 2: k += 1; break;"
       " default: k += 100 } } return n * 1000 + k", "3004", ""},
      {"built-in results after built-ins that clear or replace the lists",
       "var i; x = 1; global.g = 2; for (i = 0; i < 6; i += 1) { clear_self(); x = signbit(-1); z = x + signbit(-i);"
       " renew_globals(); global.g = global.g + signbit(-1); if (i == 2) destroy_self() } return x + z + global.g",
       "11", ""},
      // Script calls whose arguments lie on the stack under a call's result (`f(g(x) + s, 1, 2)`, the
      // later arguments pushed first): the call step takes them, past the message pump; the
      // hand-overs: a text among them, a text result, and an argument of a kind word the call keeps.
      {"script calls on arguments pushed before a call's result",
       "var i, s, t; s = 0; for (i = 0; i < 5000; i += 1) { s = sum3(add(i, 1) + s mod 7, 2, i mod 3);"
       " t = sum3(twice(i) * 2, -1, s) } return s * 10 + t", "7500921", ""},
      {"script calls on stack items that are texts or become texts",
       "var i, s, t; s = 0; t = \"a\"; for (i = 0; i < 6; i += 1) { s = add(twice(i) + s, \"\" + t) + \"\";"
       " if (i == 2) t = 5; t = string_length(s) } return s",
       "", "", true},
      {"script calls on a text result under its arguments",
       "var i, s; s = \"\"; for (i = 0; i < 4; i += 1) s = add(join(i), \"y\"); return s", "\"3xy\"", ""},
      // Planned script calls reading the items they take off the stack where they lie: one, two,
      // three, five and six items, past the pump; the hand-overs: a text among them now and then,
      // deepest (two items) or in the middle (five), and a text on top (a script's text result).
      {"planned script calls taking one to six items off the stack, texts among them now and then",
       "var i, s, t, u, w, v; s = 0; t = 1; for (i = 0; i < 3000; i += 1) { s += second(1, twice(i mod 7))"
       " + sum3(1, 2, twice(i mod 5)) + weights(twice(i mod 3), 5, 4, 3, 2) + weights(twice(i mod 4), 1, 2, 3, 4, 5);"
       " u = second(twice(i mod 3), t, 3, 4, 5); w = second(twice(i mod 2), t); v = second(join(i mod 3), i, 2);"
       " if (i mod 1000 == 500) t = \"ab\"; if (i mod 1000 == 503) t = i } return s * 1000 + u + w + v",
       "746996005", ""},
      // Planned script calls (the leaf form, items taken off the stack, a mod among the items)
      // passing reals whose kind word carries more than the real's kind, which the calls keep
      // (tag_of reads it back from the argument returned): a variable holding one, and a plain
      // real now and then, and a built-in's result taken off the stack; past the pump.
      {"planned script calls passing reals with more in their kind word",
       "var i, s, t, k; s = 0; k = 0; t = tagged(1); for (i = 0; i < 3000; i += 1) { if (i mod 1000 == 500) t = i;"
       " if (i mod 1000 == 503) t = tagged(i); s += second(i, t) + second(twice(i mod 3), t) + second(i mod 7, t, 2);"
       " k += tag_of(second(i, t)) + tag_of(second(twice(i), t)) + tag_of(second(1, tagged(i mod 5))) }"
       " return s * 100 + k", "977418846", ""},
      // Script calls with items pushed before their arguments (`f(s + g(x), -3, i)`: the later
      // arguments and the left operand lie under g's arguments): a variable, a constant and a
      // computed real pushed under them, past the message pump; recursion with a real under the
      // recursive call; the hand-over when an item under the arguments holds a text.
      {"script calls with items pushed before their arguments",
       "var i, s, v; s = 0; v = 0; for (i = 0; i < 5000; i += 1) { v = sum3(i mod 10, twice(i mod 4), -3);"
       " s = sum3(s mod 50 + twice(i mod 9), -3, i) mod 1000 + under(i mod 5) } return s * 10 + v", "8587", ""},
      // Arguments computed where a variable's item lay before an operator took it (`f(a + b, 1)`: the
      // constant takes b's depth), arguments of whole variables, constants and operators in every
      // position, calls of two to five arguments over fewer or more slots in use, past the pump.
      {"script calls whose arguments take the depths of variables an operator took",
       "var i, a, b, c, s; s = 0; for (i = 0; i < 3000; i += 1) { a = i mod 5; b = i mod 3; c = 2;"
       " s += sum3(a + b, 1, c) + sum3(a, b * c, 2) + sum3(b - a, c mod 2, b) + second(a * b, a)"
       " + sum4(a, b + 1, c, i mod 2) } return s",
       "7998000", ""},
      {"script calls with a variable under their arguments turning into a text",
       "var i, s, t; t = 1; s = \"\"; for (i = 0; i < 6; i += 1) { s += string(second(twice(i), t)); if (i == 2) t = \"x\";"
       " if (i == 4) t = 7 } return s", "\"111xx7\"", ""},
      // Script calls whose items are each a whole variable, a constant, an item off the stack, one
      // operator on two of those (int constants on either side) or a variable mod a constant, read
      // from a plan: calls of zero to sixteen arguments, nine items (the most a plan takes) and
      // more, a negative fraction mod a constant, items under the arguments, past the pump.
      {"script calls of zero to sixteen arguments on planned items and past them",
       "var i, s, a, b, c; s = 0; b = 0.5; for (i = 0; i < 3000; i += 1) { a = i mod 7; c = (i - 1500) * 0.25;"
       " s += weights(a) + weights(a, i mod 5, b) + weights(c mod 3, c / b, 7 - c, b * 2, 3 + a)"
       " + weights(a, b, 2, a - 1, i mod 3, 1.5, a * b, 4, i) + weights(a, 1, 2, 3, 4, 5, 6, 7, 8, b)"
       " + weights(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, a) + weights();"
       " s = add(s + twice(a), -1) mod 1000000 } return s",
       "531918", ""},
      // Planned script calls of one to four arguments, the slots past them read (trio reads four):
      // with nothing under them, from code using no slots, from a script using four and from one
      // using one; then with one to four items under them (a constant, a variable mod a constant).
      {"planned script calls of one to four arguments over more or fewer slots, items under them",
       "var i, s, a, b; s = 0; for (i = 0; i < 3000; i += 1) { a = i mod 7; b = i mod 3;"
       " s += trio(a) + trio(a, b) + trio(b, 2, a) + trio(a, 1, b, 2) + slot_calls(a, b, 1, 2) + one_slot(a);"
       " s = trio(s mod 50 + trio(a, b), 1) + trio(s mod 50 + trio(b), 2, 3) + trio(s mod 50 + trio(a, b, 1, i mod 3)) }"
       " return s",
       "291933", ""},
      // Return steps from callees of two to four slots in use to callers of none, three (a text
      // among them, read after each return) and five: the slots restored inline where the callee's
      // hold reals and both counts are at most four; a text in the callee's slots, four slots back
      // to three, and a caller of five go the out-of-line way.
      {"returns from a few argument slots to callers of none, a few and five, a text in them",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) { s = (s + few_back(i mod 7, \"ab\", i mod 3)"
       " + five_back(1, 2, 3, 4, i mod 5) + first_of(i, 2) + first_of(i, 1, 2, 3)) mod 100000 } return s",
       "13394", ""},
      // A planned item turning into a text now and then (the call passes it whole through the
      // nodes) and back; recursion whose planned items read the caller's arguments, one of them
      // pushed under the recursive call's arguments.
      {"planned script call items turning into texts, and reading the caller's arguments",
       "var i, s, t, a; s = 0; for (i = 0; i < 3000; i += 1) { a = i mod 11; if (i mod 1000 == 7) t = \"abc\";"
       " else t = a * 2; s += wtext(t, a) + wtext(a, i mod 3) + rsum(i mod 6, i * 0.5, i mod 4, 1.5) } return s",
       "3109488", ""},
      // Return steps of add, sub, mul and div in register form: leaves that are arguments, a local,
      // a global and constants on either side; their arguments turning into texts now and then (the
      // words add them); a return with a mod, which keeps its nodes.
      {"returns of add, sub, mul and div over arguments, locals, globals and constants, texts now and then",
       "var i, s, t; s = 0; global.rg = 3; for (i = 0; i < 300; i += 1) {"
       " s += lerp3(i mod 5, i mod 9, 0.5) + ret_mixed(i mod 13, i mod 4) + ret_mod(i, i mod 3);"
       " if (i mod 50 == 7) t = cat3(\"a\", string(i mod 10), \"c\"); else t = cat3(i, 1, 2);"
       " s += string_length(string(t)) } return s * 4",
       "26274", ""},
      {"a return in register form dividing by zero is an error", "print(ratio(1, 4)); print(ratio(3, 0))", "", "0.25\n",
       true},
      // Returns in register form over arguments and constants (computed without a frame), one whose
      // operands take a register (the whole step goes the general register way), an argument past
      // those given (its slot reads 0).
      {"returns in register form over arguments, constants and registers",
       "var i, s, a, b; s = 0; for (i = 0; i < 120; i += 1) { a = i mod 5; b = (i mod 9) * 0.5;"
       " s += ret_regs(a, b, i mod 4) + ret_cl(a, b) + ret_div(i, a) + ret_cl(i) } return s * 4",
       "5796", ""},
      // Planned script call items of an operator on each kind of leaves (variables, constants, items
      // taken off the stack), a variable and an item taken mod a constant; then items taken and
      // variables turning into texts now and then (the read's kind test fails, the words join them).
      {"planned script call items of an operator on each kind of leaves, and mod a constant",
       "var i, s, a, b; s = 0; for (i = 0; i < 200; i += 1) { a = i mod 7; b = i * 0.5;"
       " s += mix3(a + b, 2 - b, b * 3) + mix3(a + same(b), same(a) - b, 1 + same(b))"
       " + mix3(same(a) * same(b), same(b) - 4, same(i) mod 5) + mix3(b / 2, i mod 9, a mod 4) } return s",
       "5522528", ""},
      // Mod items over a variable and over an item taken whose left is a fraction, a negative
      // integer or past the 32-bit range now and then: the routine that makes no call answers only
      // whole lefts in range and hands the others over.
      {"planned script call items mod a constant over fractions, negatives and huge lefts",
       "var i, s, b, c, h; s = 0; for (i = 0; i < 200; i += 1) { b = i * 0.25; c = i - 100; h = i * 10000000000;"
       " s += mix3(b mod 3, c mod 7, h mod 9) + mix3(same(b) mod 4, same(c) mod 6, 1) } return s * 4",
       "258932", ""},
      // Planned calls whose items under their arguments (constants, variables, the sum so far) are
      // laid where they go as they are read; then one whose last item turns into a text (the step
      // hands over after it laid the others, the words pass the text on and the sum fails).
      {"planned calls laying the items under their arguments",
       "var i, s, a, b; s = 0; for (i = 0; i < 300; i += 1) { a = i mod 4; b = i * 0.5;"
       " s += mix3(same(b), a, b) + mix3(a, same(i), 3) } return s * 2",
       "5527650", ""},
      {"a planned call laying the items under its arguments, the last turning into a text",
       "var i, s, t, a, b; s = 0; for (i = 0; i < 300; i += 1) { a = i mod 4; b = i * 0.5;"
       " if (i == 250) t = \"x\"; else t = b; s += mix3(same(t), a, b) } return s",
       "", "", true},
      {"planned script call items of an item taken and a variable turning into texts",
       "var i, s, t; s = 0; for (i = 0; i < 60; i += 1) { if (i mod 20 == 3) t = \"ab\"; else t = i;"
       " s += wtext(same(t) + t, i mod 4) + wtext(t + same(t), 1) } return s",
       "26550", ""},
      // Planned script calls from called scripts: on their locals (no site holds a new run's
      // mark, so the step soon keeps to the general form) with a local turning into a text on
      // some runs, and on the caller's arguments; from a script of four arguments in a loop (the
      // marked form over more slots in use than it passes: the callee's slots past its arguments
      // read 0, the caller's read back after the return), and from one of five.
      {"planned script calls from called scripts over their locals and more slots than they pass",
       "var i, s; s = 0; for (i = 0; i < 3000; i += 1) { s += loc_calls(i, i mod 7, i * 0.5, i mod 500 == 3)"
       " + loop4(i mod 9, i mod 4, 0, 2) + wide_loop(1, 2, 3, 4, i mod 5); s = s mod 1000003 } return s",
       "60134", ""},
      {"a planned script call item dividing by zero is an error",
       "var i, z, s; s = 0; z = 3; for (i = 0; i < 6; i += 1) { s += weights(i, s / z); z -= 1 } return s", "", "",
       true},
      {"a planned script call item over a variable turned into a text is an error",
       "var i, s, b; s = 0; b = 2; for (i = 0; i < 9; i += 1) { s += weights(i, b * 3); if (i == 4) b = \"x\" }"
       " return s", "", "", true},
      {"a script called on planned items failing", "var i, s; s = 0; for (i = 0; i < 9; i += 1) s += fails_at(i mod 4);"
       " return s", "", "", true},
      {"exit in a loop", "var i; for (i = 0; i < 10; i += 1) { if (i == 3) exit; print(i) } return 9", "-12345", "0\n1\n2\n"},
      // Conditions in truth form, one case per comparison and operand modes: each of the six
      // comparisons of two variables, of a variable and a constant and of a constant and a
      // variable, values within the epsilon of each other, past the message pump; then texts
      // where the conditions read reals (the step hands over; the words compare the texts or
      // report the real against a text).
      {"every comparison of variables and constants in conditions",
       "var i, a, b, n; n = 0; b = 3; for (i = 0; i < 6000; i += 1) { a = (i mod 7) - 0.000001 * (i mod 2);"
       " if (a < b || a <= 1) n += 1; if (a == b && b != a) n += 2; if (a >= b ^^ a > 5) n += 3;"
       " if (b < a || a == 0 && b <= a) n += 4; if (a < 1.5 || a >= 6 && a != 2) n += 5;"
       " if (2 < a && 4 > a) n += 6; if (2 <= a || 4 >= a && 3 == a) n += 7; if (3 != a && !(0 >= a)) n += 8;"
       " if (b > a && !(a != b)) n += 9 } return n",
       "78850", ""},
      {"conditions over variables turning into texts",
       "var i, s, t; s = 1; t = 2; n = 0; for (i = 0; i < 6; i += 1) { if (s < t || i > 3) n += 1;"
       " if (s != t && 5 > i) n += 10; if (i == 2) { s = \"b\"; t = \"a\" } } return n", "55", ""},
      {"a constant compared with a variable turning into a text is an error",
       "var i, s; s = 1; for (i = 0; i < 6; i += 1) { if (0 < s && i < 5) n += 1; if (i == 3) s = \"t\" } return n",
       "", "", true},
      // Two comparisons of a variable with a constant joined by &&, || or ^^, the commonest
      // condition of game loops, in truth form: each comparison on either side, values at the
      // epsilon's edge, NaN (every comparison false, != too), an infinity, past the pump (other
      // epsilons: a test below).
      // Reaching an unmarked site and a variable turning into a text are the cases above and below.
      {"two comparisons with constants joined in a condition",
       "var i, a, b, z, n; n = 0; z = nan(); b = 3; for (i = 0; i < 6000; i += 1) {"
       " a = (i mod 9) - 2 + 0.00001 * ((i mod 3) - 1); if (a < 1 && b >= 3) n += 1; if (a <= 1 || b > 3) n += 2;"
       " if (a == 2 ^^ b != 3) n += 4; if (a != 0 && a > -1) n += 8; if (a >= 4 || z < 1) n += 16;"
       " if (z == 0 || z != 0) n += 32; if (z <= 0 || z >= 0) n += 64; if (z > 0 ^^ a < 0) n += 128;"
       " if (i == 4000) repeat (40) b = b * 1000000000 } return n",
       "242503", ""},
      // Three comparisons joined by &&, ||, ^^ and ! in either order (`a && b || c`, `a || b && c`),
      // in the lean form of short conditions: variables against variables and constants on either
      // side, values at the epsilon's edge, NaN, a variable and then a constant growing into an
      // infinity, past the pump; then a third comparison reaching an unmarked site (a global not
      // set yet, then set) and one whose variable turns into a text (the words compare the texts).
      {"three comparisons joined in a condition",
       "var i, a, b, z, w, n; n = 0; z = nan(); w = 0; b = 3; for (i = 0; i < 6000; i += 1) {"
       " a = (i mod 9) - 2 + 0.00001 * ((i mod 3) - 1); if (a > 1 && a < 4 || a < -1) n += 1;"
       " if (a <= 1 || b > a && 2 != a) n += 2; if (1 < a ^^ a == b || !(b >= a)) n += 4;"
       " if (a >= 0 && z < 1 || z != 0) n += 8; if (-1 > a || w > -1 && a != w) n += 16;"
       " if (a < w && b > a || 3 == b) n += 32; if (!(a > 0 || a < 0 && 0 >= z)) n += 64; w = w * 2 + 1;"
       " if (1 <= a ^^ 3 <= a || 0 >= a) n += 128; if (0.5 < a && 2 >= a) n += 256;"
       " if (i == 4000) repeat (40) b = b * 1000000000 } return n",
       "1463493", ""},
      {"three comparisons reaching an unmarked site, then a variable turning into a text",
       "var i, a, s; n = 0; s = 1; for (i = 0; i < 6000; i += 1) { a = i mod 9; if (a > 2 && a < 6 || global.later > 1) n += 1;"
       " if (a < 1 || a > 7 ^^ s < 2) n += 10; if (i == 3000) global.later = 2; if (i == 5000) s = \"t\" } return n",
       "0", "", true},
      {"three comparisons whose last variable turns into a text",
       "var i, s, t; s = 1; t = 2; n = 0; for (i = 0; i < 6; i += 1) { if (i > 3 && i < 9 || s < t) n += 1;"
       " if (i == 2) { s = \"b\"; t = \"a\" } } return n", "5", ""},
      // A variable compared twice or three times in the lean form is read once; the variable
      // turning into a text fails the first read, and the words compare the texts.
      {"a condition comparing one variable more than once, the variable turning into a text",
       "var i, v, w, n; n = 0; v = 0; w = 1; for (i = 0; i < 6000; i += 1) { if (i <= 5000) { if (v > 2 || v < -1)"
       " n += 1; if (v >= 0 && v <= 3 || v == 5) n += 10; if (3 > v ^^ w < v && v != 1) n += 1000 }"
       " if (v < w || v > w) n += 100; if (i < 5000) v = (i mod 9) - 2; if (i == 5000) { v = \"t\"; w = \"b\" } }"
       " return n",
       "4463966", ""},
      // Lean conditions and stores going on into the step after them (the one at the branch's
      // target or next word, a store's next): short conditions and stores of two and three
      // operators in a row, values bouncing, NaN and -0 compared, more conditions in a row than
      // one run goes on into, past the pump (whose branch falls on steps gone on into).
      {"lean conditions and stores going on into the steps after them",
       "var i, a, b, d, t, s, n, z, m; n = 0; s = 0; a = 0.5; b = 0.25; z = nan(); m = 0;"
       " for (i = 0; i < 6000; i += 1) { a += 1.25; b -= 0.75; if (a > 100 || a < 0) { a = -a * 0.5; n += 1 }"
       " if (b > 80 || b < -80) { b = -b; n += 2 } d = a * 0.5 - b * 0.25; if (d > 10 && d < 20 || d < -5) s += d;"
       " t = d * 2 - a; if (t > 0 || t < -50) n += 4; m = ((i mod 5) * -1) * 0; if (m == 0 && m >= 0) n += 8;"
       " if (z < 1 || z >= 1) n += 16; if (z != 0 && d > 0) n += 32; if (a > 1 || b > 1) n += 64;"
       " if (a < 1 || b < 1) n += 128; if (d > 1 || t > 1) n += 256; if (d < 1 || t < 1) n += 512;"
       " if (a > 2 || d > 2) n += 1024 } return n + s",
       "9969847.17", ""},
      // A step gone on into whose variables turn into texts hands over (the words compare the
      // texts), again and again, and runs on once they are reals again.
      {"a variable turning into a text in a step gone on into",
       "var i, p, q, d, n; n = 0; p = 1; q = 2; for (i = 0; i < 6000; i += 1) { d = i * 0.5 - i * 0.25;"
       " if (p < q || d < 0) n += 1; if (d > 100 && d < 200 || p > q) n += 100; if (i == 3000) { p = \"b\"; q = \"a\" }"
       " if (i == 4000) { p = \"a\"; q = \"b\" } if (i == 5000) { p = 3; q = 2 } } return n",
       "243801", ""},
      // The right side of && or || with an effect (a call counting its runs) runs as the words run
      // it whatever the left side gives, after a store going on into the condition.
      {"a condition's right side with an effect, after a store going on into it",
       "var i, a, d, n; n = 0; a = 0; global.calls = 0; for (i = 0; i < 6000; i += 1) { d = a * 0.5 + i * 0.25;"
       " if (d > 1000000000 && tick(1) > 0) n += 1; if (d < 0 || tick(0) < 0) n += 2; if (d >= 0 || tick(0) > 0) n += 4;"
       " a += 1 } return n * 100000 + global.calls",
       "2400018000", ""},
      // Short stores and branches of one operator (which the step loop runs inline) gone on into
      // by the steps before them, and jumps going on into the step at their target: a while loop
      // of such steps with if/else (jumps forward), each operator, NaN and -0 compared and carried,
      // past the pump; then more such steps in a row than one run goes on into.
      {"short steps and jumps going on into the steps after them",
       "var i, a, b, c, m, z, n; n = 0; i = 0; a = 0.5; b = 3; c = 1; z = nan(); while (i < 6000) {"
       " a += 1.25; b -= a; c *= 1.5; if (c > 1000) c = c / 1024; b = b div 3; m = i mod 7; if (a < 50) n += 1;"
       " else { a -= 60; n += 2 } if (b >= m) n += 4; else if (m == 3) n += 8; if (z < 1) n += 16; if (z > c) n += 32;"
       " z += 1; m = (i mod 5) * -1; m *= 0; if (m == 0) n += 64; if (signbit(m) > 0) n += 128; if (m >= 0) n += 256;"
       " i += 1 } return n + a + b + c",
       "2702713.63", ""},
      {"more short steps in a row than one run goes on into",
       "var i, a, n; n = 0; a = 0; for (i = 0; i < 6000; i += 1) { a += 1; if (a > 3) n += 1; a += 1; a -= 1;"
       " if (a < 2) n += 2; a *= 1; a += 0.5; a -= 0.5; if (a == 7) n += 4; a += 2; a -= 2; a += 3; a -= 3;"
       " if (a >= 9) n += 8; a += 4; a -= 4; a += 5; a -= 5; if (a != 11) n += 16; a += 6; a -= 6; a += 7;"
       " a -= 7; if (a > 100) a = 0 } return n + a",
       "145421", ""},
      // A variable turning from a real into a text and back while the loop runs: the short steps
      // gone on into that read it hand over (the words run them), then run on.
      {"a variable turning into a text and back under short steps gone on into",
       "var i, v, w, n; n = 0; v = 1; w = 0; for (i = 0; i < 6000; i += 1) { if (w == 0) { v += 2; v *= 0.5;"
       " if (v > 1) n += 1 } else { n += string_length(v) } if (i == 2000) { v = \"ab\"; w = 1 }"
       " if (i == 2500) { v = 3; w = 0 } } return n + v",
       "6502", ""},
      {"a short step gone on into whose variable turns into a text is an error",
       "var i, a, n; n = 0; a = 1; for (i = 0; i < 6; i += 1) { if (i < 9) n += 1; a += 1; if (i == 3) a = \"t\" }"
       " return n",
       "", "", true},
      // A loop whose body turns its own variable into a text and back within a pass.
      {"a loop whose body changes its variable's kind",
       "var i, t, n; n = 0; i = 0; while (i < 6000) { n += 1; i += 1; if (i == 3000) { t = i; i = \"x\";"
       " n += string_length(i); i = t + 0.5 } if (i < 100) n += 2 } return n + i",
       "12199.50", ""},
      // The right side of && or || with an effect runs as the words run it, after short stores
      // going on into the condition.
      {"a condition's right side with an effect, after short stores going on into it",
       "var i, a, n; n = 0; a = 0; i = 0; global.calls = 0; while (i < 6000) { a += 1; a -= 0.5;"
       " if (a > 1000000000 && tick(1) > 0) n += 1; if (a < 0 || tick(0) < 0) n += 2; if (a >= 0 || tick(0) > 0) n += 4;"
       " i += 1 } return n * 100000 + global.calls",
       "2400018000", ""},
      // Stores of three operators ready for their run (their leaves read straight once checked
      // in it): the stored variable among the leaves, a mod last, a leaf turning into a text and
      // back (the run ends there, the next checks again), a global leaf a called script turns into
      // a text and back, past the pump.
      {"stores of three operators run after their sites were checked in the run",
       "var i, a, b, d, t, n; n = 0; a = 1; b = 2; d = 0; global.g = 1; for (i = 0; i < 6000; i += 1) {"
       " d = a * 0.5 - b * 0.25; t = (d + a) * b mod 7; d = d * 2 + d / 4; if (d > t) n += 1; a += 0.75; b -= 0.5;"
       " t = global.g * 3 - a * b; n += t * 0.001; if (i mod 1000 == 0) n += swap_g(i);"
       " if (i == 3000) { a = \"x\"; n += string_length(a); a = 2 } } return n + d + t",
       "18577634.71", ""},
      {"a store of three operators whose divisor reaches zero once ready is an error",
       "var i, a, c, d; a = 1; c = 3; for (i = 0; i < 10; i += 1) { d = a * 2 - a / c; c -= 1 } return d", "", "", true},
      // `v mod k <comparison> c` in its lean form: k a positive integer (through its reciprocal),
      // a fraction and a negative; c on either side; v negative, fractional, zero with its sign
      // (-4 mod 2 is -0), within the epsilon of a multiple, past the 32-bit range, growing into an
      // infinity, NaN; a global read before it is set (an unmarked site), then set; past the pump.
      {"a variable mod a constant compared with a constant",
       "var i, v, u, w, z, n; n = 0; z = nan(); w = 7; for (i = 0; i < 6000; i += 1) { v = (i mod 13) * 0.75 - 4;"
       " u = 3 + 0.000009 * (i mod 3); if (v mod 2 == 0) n += 1; if (v mod 3 < -1) n += 2; if (1 <= v mod 4) n += 4;"
       " if (v mod 2.5 != 0.5) n += 8; if (v mod -3 > 0) n += 16; if (z mod 2 != 0) n += 32; if (w mod 5 >= 2) n += 64;"
       " if (u mod 1 == 0) n += 128; if (0 < u mod 1) n += 256; if (global.late mod 2 == 1) n += 512;"
       " if (i == 3000) global.late = 3; if (i == 4000) repeat (40) w = w * 1000000000; if (i == 2000) w = -7 }"
       " return n",
       "2795495", ""},
      {"a variable mod a constant zero compared with a constant is an error",
       "var i, a, n; a = 5; n = 0; for (i = 0; i < 3; i += 1) { if (a mod 2 == 1) n += 1; if (a mod 0 == 0) n += 1 }"
       " return n",
       "", "", true},
      {"a variable turning into a text under a mod compared with a constant is an error",
       "var i, k, n; k = 1; n = 0; for (i = 0; i < 6; i += 1) { if (k mod 2 == 1) n += 1; if (i == 3) k = \"t\" }"
       " return n",
       "", "", true},
      // Stores of two operators in their lean form: add, sub, mul and div in both places, the first
      // result either operand of the second, leaves variables and constants; NaN, a value growing
      // into an infinity, a global read before it is set (an unmarked site), then set; a text
      // stored over the variable between passes (the words store the real over it); past the pump.
      {"stores of two operators on variables and constants",
       "var i, a, b, c, s, t, u, w, x, q, m, z, r; a = 3; b = -2.5; s = 0; t = 1; u = 0; m = 1; z = nan(); r = 0;"
       " for (i = 0; i < 6000; i += 1) { c = (i mod 7) - 3; x = 3 * c + 1; s = s * 0.5 + x; t = c - t / 3;"
       " u = c * c - u; w = (c + a) / b; w = 2 / (a + c * 0.5) - w; q = z * 2 + c; m = m * 1000 + 1;"
       " r = global.late * 2 + r / 4; if (i == 3000) global.late = 5; if (i mod 1000 == 1) x = \"t\";"
       " x = c / a - b } print(m, q, x); return s + t + u + w + r",
       "7.02", "inf NaN 1.50\n"},
      {"a two-operator store dividing by a variable that reaches zero is an error",
       "var i, a, x; a = 2; for (i = 3; i >= 0; i -= 1) x = a / i + 1; return x", "", "", true},
      {"a two-operator store over a variable turning into a text is an error",
       "var i, a, x; a = 2; for (i = 0; i < 5; i += 1) { x = a * 3 + i; if (i == 2) a = \"t\" } return x", "", "",
       true},
      // Stores of three operators in their lean form: `(a op b) op (c op d)` and `((a op b) op c)
      // op d` with the results on either side, add, sub, mul and div in each place and mod by a
      // constant last (of negatives and fractions too), constants in each place; NaN, a value
      // growing into an infinity, a global read before it is set (an unmarked site), then set, and
      // one stored before it exists; a text stored over the variable between passes (the words
      // store the real over it); past the pump.
      {"stores of three operators on variables and constants",
       "var i, a, b, c, d, s, t, u, w, x, q, m, z, r, k, h, e; a = 3; b = -2.5; s = 0; t = 1; u = 0; w = 0; m = 1;"
       " z = nan(); r = 0; k = 0; e = 0; for (i = 0; i < 6000; i += 1) { c = (i mod 7) - 3; d = c * 0.5 - a * 0.25;"
       " t = (c + t) / (a - b); u = 1 - c / (u - 4.5); w = (c + a) * b - w; x = (a * 2 + c) mod 5;"
       " q = (c * 3 + 1) mod 1000; e = (c * 0.75 + e) mod 2; m = (m * 1000 + 1) / 1; h = (2 + 3) * (c - a);"
       " s = z * 2 + c - 1; r = global.late * 2 - r / 4; k = 2 / (c - 0.5) - k; global.born = c * 2 + a - 1;"
       " if (i == 3000) global.late = 5; if (i mod 1000 == 1) x = \"t\" } print(m, s, x, q, global.born);"
       " return d + t + u + w + e + h + r + k",
       "-24.59", "inf NaN 3 -8 -4\n"},
      {"a three-operator store dividing by a variable that reaches zero is an error",
       "var i, a, x; a = 2; for (i = 3; i >= 0; i -= 1) x = a * 2 / (i - 1); return x", "", "", true},
      {"a three-operator store dividing its result by a variable that reaches zero is an error",
       "var i, a, x; a = 2; for (i = 3; i >= 0; i -= 1) x = (a + 1) / i - 1; return x", "", "", true},
      {"a three-operator store over a variable turning into a text is an error",
       "var i, a, x; a = 2; for (i = 0; i < 5; i += 1) { x = a * 3 + i - 1; if (i == 2) a = \"t\" } return x", "", "",
       true},
      // Steps reached through the successor the step before remembered: branches going either way
      // pass after pass (the step at the next word and the one at the target), a continue's jump,
      // and a store whose variable turns into a text every thousandth pass (its guard fails and
      // the words run, then the steps go on), past the message pump.
      {"steps reached through remembered successors, either way of a branch and after a hand-over",
       "var i, s, k, u, w; s = 0; k = 0; w = 0; for (i = 0; i < 7000; i += 1) {"
       " if (i mod 3 == 0) s += 2; else s -= 1; if (s > 50 || s < -50) { s = 0; k += 1 }"
       " u = i; if (i mod 1000 == 7) u = \"t\"; w = u; if (i > 6000) continue; k += s mod 4 }"
       " return string(k) + \":\" + string(w)",
       "\"6002:6999\"", ""},
      // Conditions whose reads start on sites holding the run's mark and then reach one that does
      // not (a global not set yet, then set): the step starts over in the routine that reads every
      // kind of site; and conditions mixing user variables with an argument or a float field,
      // which run that routine from the start.
      {"conditions in truth form reaching an unmarked site after marked ones",
       "var i, a; n = 0; fx = 0; for (i = 0; i < 6000; i += 1) { a = i mod 9; fx = a * 0.5; n += between(a, 5);"
       " if (a > 2 && fx < 3) n += 10; if (a != 4 && global.late > 1) n += 100; if (i == 3000) global.late = 2 }"
       " return n",
       "289178", ""},
      // Built-in variables kept in a float field of the instance (fx: the field px's getter
      // reads), read straight from the field by steps: through self, other and no selector,
      // inside with passes and conditions, past the message pump, and in a with pass whose
      // instance loses its variables.
      {"built-in variables kept in float fields, read by steps",
       "var t; n = 0; fx = 0.5; other.fx = 2; for (t = 0; t < 3000; t += 1) { with (all) { fx += v * 0.25;"
       " if (fx > 40 || fx < -3) { fx = -fx * 0.5; n += 1 } } if (self.fx >= 1 && other.fx != fx) n += fx mod 3;"
       " fx = fx * 0.5 + other.fx * 0.25 } with (all) n += fx * 100; return n + fx + other.fx + px",
       "2988.00", ""},
      {"a built-in variable kept in a float field in a with pass whose instance loses its variables",
       "n = 0; repeat (3) with (all) { fx = fx + v; destroy_self(); fx = fx * 2 + v; other.n += fx; if (fx > 3) v = 1 }"
       " return n", "52", ""},
      // Built-in variables kept in a float field with a real setter (ry), stored by steps through
      // it: after a read of the field and as a store alone, through self, other and no selector,
      // inside with passes that reach every instance (each counts its own stores) and whose
      // instance loses its variables; a text stored among them is refused as the setter refuses it.
      {"built-in variables with a real setter stored by steps",
       "var t; n = 0; ry = 0.5; other.ry = 2; for (t = 0; t < 3000; t += 1) { with (all) { ry += v * 0.25;"
       " if (ry > 40 || ry < -3) { ry = -ry * 0.5; n += 1 } } self.ry -= 0.125; other.ry = ry * 0.5 + 1;"
       " if (t == 1500) ry = 7 } with (all) n += ry * 100 + stores * 10000;"
       " return n + ry + other.ry + stores * 0.001 + other.stores",
       "2734.44", ""},
      {"a with pass storing a built-in variable with a real setter whose instance loses its variables",
       "n = 0; repeat (3) with (all) { ry = ry + v; destroy_self(); ry = ry * 2 + v; other.n += ry + stores }"
       " return n", "66", ""},
      {"a text stored into a built-in variable with a real setter inside a loop",
       "var i; n = 0; for (i = 0; i < 4; i += 1) { ry += i; n += stores; if (i == 2) ry = \"t\" } return n + ry", "", "",
       true},
      // The value a call leaves on the stack stored into a whole variable as a step: into locals,
      // self's variables and globals, past the message pump; then where the pop runs as a word:
      // a text result (over a real and over a text), a real over a text, over an array, into a
      // variable not set yet, into a built-in and into an argument; and into a read-only
      // built-in (an error).
      {"results of calls stored into variables",
       "var i, a, s; s = 0; for (i = 0; i < 5000; i += 1) { a = add(i, 1); s = add(s, a); x = twice(a);"
       " global.g = add(x, 1) } return s + x + global.g", "12522501", ""},
      {"results of calls of every kind stored over values of every kind",
       "var i, a, b; b[2] = 1; for (i = 0; i < 40; i += 1) { a = add(i, 1); if (i mod 3 == 0) a = join(i);"
       " if (i == 20) a = \"t\"; if (i == 31) a[1] = 5; c = pass_text(a); b = add(i, 2); px = add(i, 0.5);"
       " z = pass_text(i) } return string(a) + string(b) + string(c) + string(px) + string(z)",
       "\"39x4139x39.5039\"", ""},
      // A step that pops the stack after a call and return steps, inside repeat loops (whose
      // counter lies under the value): a call's result discarded, stored, and switched on.
      {"calls' results discarded, stored and switched on inside repeat loops",
       "var k, r; n = 0; r = 0; repeat (4) { add(n, 1); n += 1 } repeat (3) { r = add(r, 2) }"
       " repeat (5) { switch (add(k, 1)) { case 1: n += 10; break; default: n += 100 } k += 1 } return n * 100 + r",
       "41406", ""},
      {"a call's result stored into a read-only built-in is an error",
       "var i; for (i = 0; i < 3; i += 1) { n = add(i, 1); if (i == 2) ro = add(i, 1) } return n", "", "", true},
      // Steps in register form whose leaves are elements at index nodes and variables of instances
      // named by ids, and whose stores go into such elements and variables: past the message pump;
      // through an array shared with another variable, a row grown by one element, a text held
      // where a real is stored (the store hands over); an index below zero, an instance id naming
      // no instance and a variable turning into a text (errors).
      {"elements read and stored in register form",
       "var g, h, i, j, s; for (i = 0; i < 4; i += 1) { for (j = 0; j < 5; j += 1) g[i, j] = i * 5 + j } h = g; s = 0;"
       " for (i = 0; i < 5; i += 1) a[i] = i; a[3] = \"t\"; for (i = 0; i < 3000; i += 1) { j = i mod 4;"
       " g[j, j + 1] = (g[j, j] + g[3 - j, 4 - j] * 2) mod 97; a[j + 1] = g[j, 1] * 0.5 - 1 + a[j] * 0.25;"
       " s += a[j + 1] } b[0] = 1; for (i = 0; i < 6; i += 1) b[i + 1] = b[i] * 2 + 1; print(h[1, 2], g[1, 2], b[6]);"
       " return s",
       "36711.05", "27 27 127\n"},
      {"elements at indexes of the same and of other variables, and variables of the same and other instances",
       "var g, i, j, t, p, q; for (i = 0; i < 5; i += 1) { for (j = 0; j < 5; j += 1) g[i, j] = i * 3 + j } t = 0;"
       " with (all) { if (v == 1) global.h = id; else global.k = id } p = global.h; q = global.k; p.w = 1; p.z = 2;"
       " q.w = 3; for (i = 0; i < 4; i += 1) { for (j = 0; j < 4; j += 1) { t += g[i, j] + g[j, i] * 2 + g[i, j + 1] * 3"
       " + g[i + 1, j + 1] * 0.5; g[j, i] = g[i, j] * 2 + 1; g[i, j + 1] = (g[i, j + 1] + g[i + 1, j]) mod 89;"
       " q.w = p.w * 2 + 1; p.w = p.w * 2 + p.z; p.z = (p.w + q.w) mod 1000 } } return t * 1000000 + p.w * 1000 + q.w",
       "3571571757", ""},
      {"elements of two arrays in one step",
       "var g, e, i, j, t; for (i = 0; i < 3; i += 1) { for (j = 0; j < 3; j += 1) { g[i, j] = i + j; e[i, j] = i * j } }"
       " t = 0; for (i = 0; i < 2; i += 1) { for (j = 0; j < 2; j += 1) { t += g[i, j] * 100 + e[i, j] * 10 + g[i, j + 1]"
       " + e[i + 1, j + 1] * 1000 } } return t",
       "9418", ""},
      {"an element stored below index zero in register form is an error",
       "var a, i; a[0] = 1; a[1] = 2; i = 1; repeat (3) { a[i - 1] = a[i] * 2 + 1; i -= 1 } return a[0]", "", "", true},
      {"variables of instances named by ids read and stored in register form",
       "var p, q, i, s; with (all) { if (v == 1) global.h = id; else global.k = id } p = global.h; q = global.k;"
       " p.nx = q; q.nx = p; p.w = 1; q.w = 2; q.z = 0; s = 0; for (i = 0; i < 5000; i += 1) { s += p.w * 2 + p.v;"
       " p.w = (p.w * 3 + i) mod 11; p.z = p.v * 2 + i; p = p.nx; if (i == 2000) q.w = 0.5; if (i == 3000) q.z = \"t\" }"
       " return s * 10 + p.w + q.w + p.z",
       "594496.50", ""},
      // The instance an id named kept from one read to the next: deleted and another given its
      // id, deleted with nothing in its place, marked destroyed, the variable holding the id
      // turning into a text or noone, and the instance's variables growing under the reads.
      {"variables of an instance named by an id while the instance changes under the same id",
       "var p, i, s; create_one(); with (all) if (v == 10) global.m = id; p = global.m; p.w = 1; s = 0;"
       " for (i = 0; i < 3000; i += 1) { s += p.v * 2 + 1; p.w = (p.w * 3 + p.v) mod 11; s += p.w;"
       " if (i == 1000) replace_made(1); if (i == 2000) p.z0 = i; if (i > 2000) p.z0 = p.z0 + p.w * 0.5 }"
       " return s * 100 + p.w + p.v + p.z0",
       "23396059", ""},
      // A with pass's body storing into the variable it read first, in register form: over
      // instances with and without the variable, and one whose variables are replaced mid-pass.
      {"a with pass's body storing the variable it read, the variable missing and its list replaced",
       "n = 0; create_one(); with (all) if (v == 2) w = 4; repeat (3) with (all) { w = (w * 3 + v) mod 7;"
       " if (v == 10) destroy_self(); w = (w * 5 + v) mod 9; other.n += w * 10 + v } return n",
       "299", ""},
      {"a variable read through the id of an instance deleted in register form is an error",
       "var p, i, s; create_one(); with (all) if (v == 10) global.m = id; p = global.m; s = 0;"
       " for (i = 0; i < 3000; i += 1) { s += p.v * 2 + 1; p.v = (p.v + 7) mod 100; if (i == 2000) replace_made(0) }"
       " return s", "", "", true},
      {"a variable read through the id of an instance marked destroyed in register form is an error",
       "var p, i, s; create_one(); with (all) if (v == 10) global.m = id; p = global.m; s = 0;"
       " for (i = 0; i < 3000; i += 1) { s += p.v * 2 + 1; p.v = (p.v + 7) mod 100; if (i == 2000) mark_made() }"
       " return s", "", "", true},
      {"an id variable turning into a text in register form",
       "var p, i, s; with (all) global.h = id; p = global.h; s = 0;"
       " for (i = 0; i < 3000; i += 1) { s += p.v * 2 + 1; p.v = (p.v + 7) mod 100; if (i == 2000) p = \"t\" }"
       " return s", "299816", ""},
      {"an id variable turning into noone in register form is an error",
       "var p, i, s; with (all) global.h = id; p = global.h; s = 0;"
       " for (i = 0; i < 3000; i += 1) { s += p.v * 2 + 1; p.v = (p.v + 7) mod 100; if (i == 2000) p = noone }"
       " return s", "", "", true},
      {"a variable read through an id naming no instance in register form is an error",
       "var p, s; with (all) global.h = id; p = global.h; s = 0; repeat (5) { s += p.v * 2 + 1; if (s > 6) p = 12345 }"
       " return s", "", "", true},
      {"a variable of an instance named by an id turning into a text in register form is an error",
       "var p, i, s; with (all) global.h = id; p = global.h; p.w = 1; s = 0; for (i = 0; i < 5000; i += 1) {"
       " p.w = (p.w + i) mod 7; if (i == 4500) p.w = \"t\" } return s", "", "", true},
      // The lean form of a step that reads an instance's variable first (`s += p.v`, `p = p.nx`):
      // its operators with the variable or the constant on either side, division, comparisons,
      // mod of negative integers (to -0) and of a non-integer (handed to the general form), a
      // store into another instance's variable, a store over a text, the id changing every pass
      // (the kept instance missed), and the instance's variables growing between reads.
      {"steps reading an instance's variable first, in lean form",
       "var p, q, i, s, t; with (all) { if (v == 1) global.h = id; else global.k = id } p = global.h; q = global.k;"
       " p.nx = q; q.nx = p; p.w = 3; q.w = -4; s = 0; t = 0; for (i = 0; i < 4000; i += 1) { s += p.v;"
       " s = s - p.v * 2; s += 12 / p.w; t = 7 - p.v; if (p.v >= 2) s += 1; if (3 > p.v) s += 2; if (s < p.v) s += 3;"
       " p.w = (p.w - 5) mod 3; if (p.w == 0) p.w = 2.5; q.t = p.v + i; p.u = (p.w + 0.5) mod 2; p = p.nx;"
       " if (i == 3000) t = \"x\"; if (i == 2500) with (q) { z0 = 1; z1 = 2; z2 = 3; z3 = 4; z4 = 5; z5 = 6 }"
       " if (i > 2500) s += p.z0 + p.z5 } return s * 1000 + t + q.t + p.u + signbit(q.w) * 0.25",
       "-27757994.75", ""},
      // A lean step reading an instance's variable goes on into the step after it: a follower
      // whose guards fail there (a variable turning into a text, then back) hands over at its own
      // words with the lean step's store kept; a comparison goes on into the step at either side;
      // an error in a follower is the follower's.
      {"lean steps reading an instance's variable going on into the steps after them",
       "var p, q, i, s, t, u; with (all) { if (v == 1) global.h = id; else global.k = id } p = global.h; q = global.k;"
       " p.nx = q; q.nx = p; p.w = 1; q.w = 2; s = 0; t = 1; for (i = 0; i < 3000; i += 1) { s += p.v; u = t;"
       " p.w = (p.w + p.v) mod 7; s = (s * 3 + p.w) mod 1000; if (p.w > 3) s += 5; else s -= 2; p = p.nx;"
       " if (i == 1500) t = \"x\"; if (i == 1600) t = 2 } return s * 100 + p.w * 10 + q.w + t",
       "71538", ""},
      // Lean steps naming their instance by the same variable go on from the instance the first
      // found: over a walk whose id changes every pass, with an operand changing kind of number
      // and the follower's variable growing in one instance; and a step storing into the variable
      // naming the instance (through the instance's own variable of that name), after which the
      // follower must name the instance the new id names.
      {"lean steps naming their instance by the same variable, one after another",
       "var p, q, i, s, t; with (all) { if (v == 1) global.h = id; else global.k = id } p = global.h; q = global.k;"
       " p.nx = q; q.nx = p; p.z = 4; q.z = 5; p.w = 1; q.w = 2; s = 0; t = 1; for (i = 0; i < 3000; i += 1) {"
       " s += p.v; p.w = (p.w * 3 + p.v) mod 11; s = (s + p.z * 2 + t) mod 1000; p = p.nx; if (i == 1500) t = 0.25;"
       " if (i == 2000) q.z = q.z * 1.5 } return s * 100 + p.w * 10 + q.w",
       "87587", ""},
      {"lean steps naming their instance by the same variable, the first storing into that variable",
       "var d, s, i; with (all) { if (v == 1) global.h = id; else global.k = id } d = global.k - global.h; s = 0;"
       " with (global.h) for (i = 0; i < 300; i += 1) { p = global.h; p.p = p.p + d; s += p.v * 10 + 1 } return s",
       "6300", ""},
      // A store or a branch going on into a counting loop's end: after a lean field step, a
      // store and both sides of a branch; the counter turning into a real with a fraction, the
      // end's guard failing past the message pump, and a counter turning into a text (an error).
      {"stores and branches going on into a loop's end",
       "var p, i, s, t; with (all) global.h = id; p = global.h; p.w = 1; s = 0; t = 0; for (i = 0; i < 9000; i += 1) {"
       " s = (s * 3 + i) mod 1000; if (i > 4000) t += 2; else t += 1; if (i == 6000) i += 0.5; p.w = (p.w + s) mod 97"
       " } return s * 100000 + t * 100 + p.w + i",
       "18058955.50", ""},
      {"a loop's counter turning into a text in the store before its end is an error",
       "var i, s; s = 0; for (i = 0; i < 5000; i += 1) { s += i; if (i == 3000) i = \"x\" } return s", "", "", true},
      {"an error in the step a lean step reading an instance's variable goes on into",
       "var p, s, t; with (all) global.h = id; p = global.h; p.w = 3; s = 0; t = 3;"
       " repeat (6) { t = t - 1; s = p.w * 2 + s; s += 6 / t } return s", "", "", true},
      {"a division by an instance's variable turning zero in lean form is an error",
       "var p, s; with (all) global.h = id; p = global.h; p.w = 2; s = 0; repeat (5) { s += 10 / p.w; p.w -= 1 }"
       " return s", "", "", true},
      // A walk over a ring of five instances, each id kept where its last look-up left it: one
      // instance deleted and another given its id mid-walk, another's variables growing under
      // the reads, past the message pump; and the walk reaching a deleted instance.
      {"a walk over a ring of instances, one replaced under its id and one growing",
       "var p, i, s; create_one(); create_one(); create_one(); with (all) { w = 0;"
       " if (v == 1) global.a = id; if (v == 2) global.b = id; if (v == 10) global.c = id;"
       " if (v == 11) global.d = id; if (v == 12) global.e = id } p = global.a; p.nx = global.c; p = global.c;"
       " p.nx = global.e; p = global.e; p.nx = global.d; p = global.d; p.nx = global.b; p = global.b; p.nx = global.a;"
       " s = 0; for (i = 0; i < 6000; i += 1) { s += p.v; p.w = (p.w + p.v) mod 97; p = p.nx;"
       " if (i == 2000) { replace_made(1); p = global.e; p.w = 1; p.nx = global.d }"
       " if (i == 3000) with (global.d) { z0 = 1; z1 = 2; z2 = 3; z3 = 4; z4 = 5; z5 = 6 } }"
       " p = global.d; return s * 1000 + p.w + p.z5",
       "73592014", ""},
      {"a walk over a ring of instances reaching one deleted mid-walk is an error",
       "var p, i, s; create_one(); create_one(); with (all) { if (v == 1) global.a = id; if (v == 10) global.c = id;"
       " if (v == 11) global.e = id } p = global.a; p.nx = global.c; p = global.c; p.nx = global.e; p = global.e;"
       " p.nx = global.a; s = 0; for (i = 0; i < 3000; i += 1) { s += p.v; p = p.nx; if (i == 2000) replace_made(0) }"
       " return s", "", "", true},
      // Ids and indexes past the int range truncate to the most negative int, as the general
      // path's truncation gives it: no instance, a negative index.
      {"an id past the int range names no instance in register form",
       "var p, s; with (all) global.h = id; p = global.h; s = 0; repeat (5) { s += p.v * 2 + 1;"
       " if (s > 6) p = global.h + 4294967296 } return s", "", "", true},
      {"an element read at an index past the int range in register form is an error",
       "var a, i, s; a[0] = 1; a[1] = 2; i = 1; s = 0; repeat (5) { s += a[i] * 2 + 1; if (s > 6) i = 4294967297 }"
       " return s", "", "", true},
      // A row of the most negative int times the row stride wraps to row 0, as the general
      // path's index arithmetic gives it.
      {"an element stored at a row past the int range in register form",
       "var g, i, j, s; g[0, 1] = 3; g[1, 1] = 1; i = 1; j = 1; s = 0; repeat (5) { g[i, j] = g[1, 1] * 2 + 1;"
       " s += g[0, 1]; i = -4294967295 } return s", "31", ""},
      // Two-index elements in register form whose column lies below zero or at the row stride or
      // past it: the index carries into the row before or after, as the general path's index
      // arithmetic gives it (read and stored); a row at the first row whose index no longer fits
      // the row's split is past the array (an error).
      {"elements whose column carries into the row before or after in register form",
       "var g, i, j, s; g[0, 31999] = 7; g[1, 0] = 5; g[1, 1] = 2; g[2, 3] = 4; i = 1; j = 0; s = 0; repeat (4) {"
       " s += g[i, j - 1] * 10 + g[i - 1, j + 32000] * 100 + g[i, j + 1] + g[i, j + 32003]; g[i, j - 1] = g[i, j + 1] * 3"
       " + s mod 7; g[i - 1, j + 32000] = s mod 5 + g[1, 1] } return s * 1000 + g[0, 31999] + g[1, 0] * 0.5",
       "2044009", ""},
      {"an element at the first row past the split in register form is an error",
       "var g, i, s; g[1, 1] = 2; i = 1; s = 0; repeat (3) { s += g[i, 1] * 2 + g[i, 0]; i = 65536 } return s",
       "", "", true},
      // Element reads at v mod k (k a positive integer constant, through its reciprocal): negative,
      // fractional and large values, mod by 1 and by 2.5, and the variable turning into a text.
      {"elements read at v mod k",
       "var n, i, k, s, v; for (i = 0; i < 13; i += 1) n[i] = i * 10 + 1; s = 0; for (i = -3000; i < 3000; i += 1) {"
       " k = n[i mod 7 + 6]; s += k; k = n[(i * 0.5) mod 1 * 2 + 6]; s += k * 2; k = n[i mod 2.5 + 3]; s += k * 3 }"
       " v = 4294967296 * 3 + 5; k = n[v mod 7]; s += k; v = -0.5; k = n[v mod 4 + 1]; return s + k",
       "1619992", ""},
      {"switches on texts with an empty case, and on numbers",
       "var n, i, k, s; n[0] = \"\"; n[1] = \"a\"; n[2] = \"ab\"; n[3] = \"b\"; s = 0; for (i = 0; i < 40; i += 1) {"
       " k = n[i mod 4]; switch (k) { case \"\": s += 1; break; case \"ab\": s += 10; break; case \"a\": s += 100; break;"
       " default: s += 1000 } switch (i mod 3) { case 0: s += 0.5; break; case 2: s += 0.25 } } return s",
       "11120.25", ""},
      {"an element read at v mod k whose variable turns into a text is an error",
       "var n, i, k; n[0] = 1; n[1] = 2; i = 0; repeat (4) { k = n[i mod 2]; i += 1; if (i == 2) i = \"t\" } return k",
       "", "", true},
      // Exit steps: a script's exit, and its running off its end, return real 0 to the caller
      // (recursively too, and past the message pump); exits with items of the script's own on the
      // stack (a repeat counter, a with pass) and an exit of the run itself go the words' way.
      {"scripts that exit or run off their end return real 0",
       "var i, r, s; n = 0; s = 0; for (i = 0; i < 1200; i += 1) { quit_early(i mod 6); r = quit_early(i mod 6);"
       " s += r; ends(1); s += ends_text(i) } count_down(40); r = count_down(3); return s * 1000 + n * 10 + r",
       "36430", ""},
      {"exits with items on the stack, and the run's own exit",
       "var i; n = 0; for (i = 0; i < 4; i += 1) { quit_in_repeat(i); quit_in_with(i) } quit_early(1);"
       " for (i = 0; i < 9; i += 1) { n += i; if (i == 3) exit } return n",
       "-12345", ""},
      // `v div k` and `v / k` stored, run inline: negative and fractional values, past the message
      // pump, a variable turning into a text (an error), and a division by a zero constant.
      {"variables divided by raw int constants, past the pump",
       "var i, k, h, s; s = 0; k = -7.5; for (i = 0; i < 5000; i += 1) { h = k div 2; k = i / 4; s += h + k;"
       " k = k div 3; s += k } return s", "4681668", ""},
      {"a variable turning into a text divided by a constant is an error",
       "var i, k; k = 9; for (i = 0; i < 4; i += 1) { k = k div 2; if (i == 2) k = \"t\" } return k", "", "", true},
      {"a variable divided by a zero constant is an error",
       "var i, k; k = 9; for (i = 0; i < 4; i += 1) { k = k / 3; if (i == 2) k = k div 0 } return k", "", "", true},
      // Built-ins that keep the run (scaled, string_length): the steps after them go on with the
      // variables found before the call, locals, self's, globals and elements, past the message
      // pump; mixed with built-ins that clear or replace lists, and with an instance's list
      // replaced (whose steps then find the variables again); a variable turning into a text after
      // such a call (its read hands over) and texts as their arguments.
      {"built-ins that keep the run, between steps over every kind of variable",
       "var i, s, t, a; a[0] = 1; a[1] = 2; s = 0; global.g = 1; w = 2; for (i = 0; i < 5000; i += 1) {"
       " t = scaled(i, w); s += scaled(t mod 7, global.g) + a[i mod 2]; a[i mod 2] = scaled(a[1 - i mod 2] mod 13, 1);"
       " w = scaled(w, i) mod 5; if (scaled(i, 1) > global.g * 3) global.g += 1; if (i mod 1000 == 0) global.g = 0 }"
       " return s * 10 + a[0] + a[1] + w + global.g",
       "24207783", ""},
      {"built-ins that keep the run next to built-ins that clear and replace lists",
       "var i, s; s = 0; x = 1; global.g = 2; for (i = 0; i < 40; i += 1) { x = scaled(x mod 9, i); s += scaled(x, 1);"
       " if (i mod 5 == 1) clear_self(); if (i mod 7 == 2) renew_globals(); if (i mod 11 == 3) destroy_self();"
       " x = scaled(i, 2) + x; global.g = scaled(global.g mod 5, 1) + x } return s * 100 + x + global.g",
       "229471", ""},
      {"variables turning into texts around built-ins that keep the run",
       "var i, s, t, u; s = 0; t = 1; u = \"a\"; for (i = 0; i < 40; i += 1) { s += scaled(i, t) + string_length(u);"
       " if (i == 20) { t = \"ab\"; u = 2 } if (i == 30) u = \"abc\" } return s",
       "470", ""},
      {"a variable turning into a text after a built-in that keeps the run is an error",
       "var i, s; s = 0; for (i = 0; i < 40; i += 1) { s += scaled(i, 1); if (i == 30) s = \"x\" } return s",
       "", "", true},
      // A built-in that keeps the run and the step after it as one unit: its result discarded (a
      // real or a text), stored with an item pushed under its arguments (`s += f(a)`), compared
      // with one (`if (k < f(a))`), past the message pump; with two or more items taken, a
      // computed item, stores into variables not there yet, a built-in variable and an element; a
      // text under the arguments and text results (the unit's rest runs as the words).
      {"built-ins that keep the run with the step after them as one unit",
       "var i, s, k, e; s = 0; k = 0; e[0] = 0; e[1] = 0; t = 0; global.g = 1; for (i = 0; i < 5000; i += 1) { s += scaled(i, 1);"
       " if (k < scaled(i mod 4, -3)) k += 1; scaled(i, k); label(i - 2500); t = t * 0.5 + scaled(i mod 3, 2);"
       " s -= i * scaled(k mod 5, 1); nq += scaled(i mod 7, 0); global.gq += scaled(1, i mod 3); px += scaled(0, 1);"
       " e[i mod 2] += scaled(i, 0) mod 3; if (i > scaled(k, 0) && i < label(i)) n = label(i) }"
       " return s * 1000 + t + k + nq + global.gq + px + e[0] + e[1] + n",
       "-62482390001.07", ""},
      {"texts under and from built-ins that keep the run, with the step after them",
       "var i, s, n; s = 0; n = 0; u = \"a\"; for (i = 0; i < 40; i += 1) { label(i - 20); s += label(i);"
       " if (i mod 8 == 0) u += label(-1); if (i < label(i mod 5)) n += 1; w = label(i - 30); s += scaled(scaled(i, 2), 3) }"
       " return string(s) + u + string(w) + string(n)",
       "\"4200attttt9.505\"", ""},
      {"a text result of a built-in that keeps the run taken by the step after it is an error",
       "var i, s; s = 0; for (i = 0; i < 40; i += 1) s += label(i - 30); return s", "", "", true},
      // The lean unit of a built-in call (items that are whole variables, constants or computed
      // reals, none left under the result): each step after it, an argument turning into a text
      // mid-loop and back (the step then runs its general way for good), a text result, and a
      // run-time error from the built-in reported where the call stands, with each step after it.
      {"built-ins as lean units with each step after them, an argument turning into a text and back",
       "var i, s, k, t, n; s = 0; k = 1; t = 0; n = 0; for (i = 0; i < 5000; i += 1) { s += scaled(i, k);"
       " if (n < scaled(k, 0.5)) n += 1; t = scaled(i mod 3, k); scaled(3, i); s -= scaled(i * 2, 1) - t;"
       " if (i == 2000) k = \"ab\"; if (i == 2100) k = 2; label(i - 4990) } return s * 10 + t + n + k",
       "-253849009", ""},
      {"a run-time error from a built-in run as a lean unit, its result added",
       "var i, s; s = 0; for (i = 0; i < 2000; i += 1) s += checked(i); return s", "", "", true},
      {"a run-time error from a built-in run as a lean unit, its result stored",
       "var i, t; t = 0; for (i = 0; i < 2000; i += 1) { t = checked(i * 2); n = t } return t", "", "", true},
      {"a run-time error from a built-in run as a lean unit, its result dropped",
       "var i; for (i = 0; i < 2000; i += 1) { checked(i + 500); n = i } return n", "", "", true},
      // Lean units whose items and step after them are worked out once: items that are whole
      // variables, constants and one operator (add, sub, mul, div) on variables and constants in
      // either place, with each step after the call (add, sub, mul and div stores, comparisons
      // either way, a store of the result, the result dropped, a mod and longer expressions taken
      // through the step's routine, three items under the result); then the hand-overs: an
      // argument and an item under the arguments turning into texts mid-loop, a division by zero
      // in an item and in the step after the call, argument and global sites, a built-in's
      // run-time error with the item computed.
      {"lean units worked out once, each item form and each step after them",
       "var i, s, k, t, q, n, m; s = 0; k = 3; t = 1; q = 0; n = 0; m = 0; for (i = 0; i < 300; i += 1) {"
       " s += scaled(i * 3, k); s -= scaled(2.5 - i, k / 2); q = scaled(k, i / 4) mod 7; t /= scaled(0.25, i mod 2);"
       " if (t < 0.001) t = 1; if (n < scaled(i mod 5, k - 6)) n += 1; if (i >= label(n * 40)) m += 1; scaled(i, 1);"
       " w = scaled(k * i, 0.5); s += label(i / k); s += label(1 + i); s *= scaled(0.5, 0); m += k * i - label(i) }"
       " return string(s) + \" \" + string(t) + \" \" + string(q) + \" \" + string(n) + \" \" + string(m) + \" \" + string(w)",
       "\"418150 5505673983721653248 3.75 5 89650 1794.50\"", ""},
      {"lean units worked out once, items turning into texts mid-loop and back",
       "var i, s, k, u; s = 0; k = 2; u = 1; for (i = 0; i < 400; i += 1) { s += scaled(k, i - 1);"
       " u = weigh(k, i + 0.5); if (s > weigh(i, k)) s -= 1; if (i == 100) k = \"abc\"; if (i == 200) k = 4 }"
       " return s * 1000 + u",
       "66241799.50", ""},
      {"an item under a worked-out lean unit's arguments turning into a text is an error",
       "var i, s; s = 0; for (i = 0; i < 40; i += 1) { s += scaled(i + 1, 2); if (i == 20) s = \"x\" } return s",
       "", "", true},
      {"a division by zero in a worked-out lean unit's item is an error",
       "var i, s, k; s = 0; k = 4; for (i = 0; i < 40; i += 1) { s += scaled(i / k, 1); if (i == 30) k = 0 } return s",
       "", "", true},
      {"a division by zero in the step after a worked-out lean unit is an error",
       "var i, s; s = 1; for (i = 0; i < 40; i += 1) s /= scaled(5 - i, 2 * i - 10); return s", "", "", true},
      {"worked-out lean units over argument, global and instance variables",
       "var i, s; s = 0; global.g = 2; for (i = 0; i < 50; i += 1) { s += scaled_sum(i, global.g) + scaled(global.g * i, v);"
       " v = scaled(i mod 3, global.g - 2); global.g += label(v) - label(v) } return s * 100 + v + global.g",
       "103822104", ""},
      {"a run-time error from a worked-out lean unit with a computed item, its result compared",
       "var i, n; n = 0; for (i = 0; i < 2000; i += 1) { if (n < checked(i * 0.75)) n += 2 } return n", "", "", true},
      // Conditions comparing text variables with text constants in truth form: each comparison,
      // joined with &&, ||, ^^ and ! and with comparisons of numbers, over empty and non-ASCII
      // texts, past the message pump, a global read first in a run of steps (the marked routine
      // starts over) and changed mid-loop; then a variable turning into a real (the words report it).
      {"text variables compared with text constants in conditions",
       "var i, c, m, n; m[0] = \"o\"; m[1] = \"e\"; m[2] = \"\"; m[3] = \"k\"; m[4] = \"\u00e9\"; m[5] = \"ka\";"
       " m[6] = \" \"; n = 0; global.g = \"m\"; for (i = 0; i < 6000; i += 1) { c = m[i mod 7];"
       " if (c == \"o\" || c == \"e\") n += 1; if (c != \" \" && c < \"k\") n += 10; if (c <= \"k\" ^^ c >= \"e\") n += 100;"
       " if (!(c > \"k\") && global.g == \"m\" && i > 5) n += 1000; if (c == \"\" || c == \"\u00e9\") n += 10000;"
       " if (i == 3000) global.g = \"n\" } return n",
       "19299455", ""},
      // Conditions made only of text comparisons (their lean form): two and three comparisons of
      // one variable and of several (a global among them), joined by &&, ||, ^^ and !, every
      // opcode, past the message pump, a branch jumping on true (a while loop's), the texts changing
      // under them; then the second variable of two turning into a real (the words report it).
      {"conditions of text comparisons only, over one variable and over several",
       "var i, j, c, d, m, n, w; m[0] = \"o\"; m[1] = \"e\"; m[2] = \"\"; m[3] = \"k\"; m[4] = \"\u00e9\"; m[5] = \"ka\";"
       " n = 0; w = 0; global.g = \"m\"; for (i = 0; i < 3000; i += 1) { c = m[i mod 6]; d = m[(i * 5 + 1) mod 6];"
       " if (c == \"o\" || d == \"e\") n += 1; if (c != \"k\" && d < \"k\" || c == \"ka\") n += 10;"
       " if (!(c == \"e\" || c == \"o\") && d >= \"e\") n += 100; if (c == \"\u00e9\" ^^ d <= \"\u00e9\" ^^ c == \"\") n += 1000;"
       " if (c > \"e\" && c < \"ka\") n += 10000; if (global.g == \"m\" || c == \"\") n += 100000;"
       " if (c == \"o\" || c == \"k\" && c != \"ka\") w += 1; if (c == \"e\" || d == \"o\" || global.g == \"n\") w += 10;"
       " if (c >= \"e\" && c <= \"k\" || c == \"\") w += 100; if (i == 2000) { m[1] = \"o\"; global.g = \"n\" } }"
       " j = 0; c = m[3]; while (c != \"o\" && c != \"e\") { j += 1; c = m[j mod 6] }"
       " return string(n) + \",\" + string(w) + c + string(j)",
       "\"223859006,147896o1\"", ""},
      {"the second variable of a condition of text comparisons turning into a real is an error",
       "var i, c, d; c = \"a\"; d = \"b\"; n = 0; for (i = 0; i < 5000; i += 1) { if (c == \"x\" || d == \"b\") n += 1;"
       " if (i == 4500) d = 3 } return n",
       "", "", true},
      // Switches on a text variable whose pushed value nothing reads before the switch drops it
      // (pushed as real 0): bodies storing into the variable switched on (a text, a real), past
      // the message pump; and switches whose value is read or left otherwise (continue, return,
      // a nested switch), which push a copy; then an error inside such a body.
      {"switches on text variables whose value nothing reads",
       "var i, k, n, m; m[0] = \"idle\"; m[1] = \"walk\"; m[2] = \"\"; m[3] = \"run\"; m[4] = \"\u00e9\"; n = 0;"
       " for (i = 0; i < 5000; i += 1) { k = m[i mod 5]; switch (k) { case \"idle\": n += 1; k = \"walk\"; break;"
       " case \"walk\": n += 2; k = \"x\"; break; case \"\": if (i > 10) n += 4; else n -= 4; break; case \"run\": n += 8;"
       " default: n += 100 } switch (k) { case \"walk\": n += 1000; break; case \"x\": n -= 1; k = 2 }"
       " k = m[(i + 1) mod 5]; switch (k) { case \"run\": continue; case \"idle\": switch (k) { case \"idle\": n += 0.5 } }"
       " n += 0.25 } k = \"a\"; switch (k) { case \"a\": return n + string_length(k) } return -1",
       "1215485", ""},
      {"an error inside a switch on a text variable whose value nothing reads",
       "var i, k, s; s = 0; k = \"a\"; for (i = 0; i < 5000; i += 1) { switch (k) { case \"a\": s += 1;"
       " if (i == 4500) s = \"t\"; break; default: s -= 1 } } return s",
       "", "", true},
      {"a text variable compared in a condition turning into a real is an error",
       "var i, c; c = \"a\"; n = 0; for (i = 0; i < 5000; i += 1) { if (c == \"a\" || i < 0) n += 1; if (i == 4500) c = 3 }"
       " return n",
       "", "", true},
      // Returns of the result of the call before them (ret.v right after a call word) as steps: a
      // built-in's real, a text, a script's result of either kind, past the message pump; where
      // the frame holds other items (a repeat counter, a with pass) or at the top level, the word.
      {"returns of the result of a call",
       "var i, s, t; s = 0; t = \"\"; for (i = 0; i < 5000; i += 1) { s += ret_native(i) + ret_script(i);"
       " if (i mod 1000 == 0) t += ret_text(i) + ret_script_text(i) } s += ret_items(3) + ret_with(4);"
       " return string(s) + t + string(scaled(s mod 7, 1))",
       "\"3750751600x10001000x20002000x30003000x40004000x9\"", ""},
      {"the top level's return of a call's result", "return scaled(3, 1)", "7", ""},
      // A built-in call whose successor runs apart (a return of its result, alone or with an item
      // under it) with worked-out items: argument, global and constant items, a text argument
      // lent now and then (the general way), a text result, past the message pump; then a
      // built-in's run-time error there.
      {"built-in calls worked out alone before the return of their result",
       "var i, s, t, k; s = 0; t = \"\"; k = 2; for (i = 0; i < 3000; i += 1) { global.g = i mod 5;"
       " s += near(i mod 50, 25, 0.5) + near_items(i mod 7, i mod 3) + near_text(i mod 9, k, 1) + near_global(i mod 4);"
       " if (i mod 500 == 0) t += string(near_label(i - 1500)); if (i == 1000) k = \"abc\"; if (i == 2000) k = 4 }"
       " return string(s) + t",
       "\"7479122ttt0.50500.501000.50\"", ""},
      {"a run-time error from a built-in call worked out alone",
       "var i; for (i = 0; i < 2000; i += 1) n = near_checked(i); return n", "", "", true},
      // Scan loops (an element branch, `x = x +/- c` and the b back as one step): a partition's
      // scans, in a recursive script too; scans past the message pump; two elements compared,
      // fractional steps and indexes, a constant on the left; a counter not set at first, of self
      // and global, and one the condition compares; each hand-over (an element turning into a text,
      // a scan running past the end or below zero, a counter holding a text or an array).
      {"scan loops of a partition, in a recursive script and past the message pump",
       "var d, i, j, p, t, k, s; for (k = 0; k < 300; k += 1) d[k] = (k * 37) mod 101; s = 0;"
       " repeat (30) { i = 0; j = 299; p = 50; while (i <= j) { while (d[i] < p) i += 1; while (d[j] > p) j -= 1;"
       " if (i <= j) { t = d[i]; d[i] = d[j]; d[j] = t; i += 1; j -= 1 } } s += i * 1000 + j; d[s mod 300] = (s * 13) mod 101 }"
       " for (k = 0; k < 500; k += 1) q[k] = (k * 7919) mod 1009; qsort(0, 499);"
       " for (k = 1; k < 500; k += 1) { if (q[k - 1] > q[k]) s -= 100000 }"
       " for (k = 0; k < 9000; k += 1) d[k] = 1; d[0] = 0; d[9000] = 5; k = 0; while (d[k] < 2) k += 1; s += k;"
       " while (d[k - 1] > 0.5) k -= 1; return s * 10 + k + q[0] + q[250] * 1000 + q[499]",
       "45690667", ""},
      {"scan loops over two elements, fractional steps and indexes, a constant on the left",
       "var a, i, n; for (i = 0; i < 60; i += 1) a[i] = (i * 7) mod 13; n = 0; i = 0; while (a[i] <= a[i + 1]) i += 1;"
       " n += i; i = 0.5; while (a[i + 0.25] != 12) i += 0.5; n += i * 100; i = 59; while (4 < a[i]) i -= 1;"
       " n += i * 10000; i = 2; while (a[i - 2] < a[i + 5]) i += 1; return n + i * 1000000",
       "3581101", ""},
      {"scan loops whose counter is not set at first, of self, global, or compared by the condition",
       "var a, i; for (i = 0; i < 20; i += 1) a[i] = i; i = 3; while (a[i] > u) u += 1; x = 0; while (a[x] < 15) x += 2;"
       " global.g = 19; while (a[global.g] > 10) global.g -= 1; return u * 10000 + x * 100 + global.g",
       "31610", ""},
      {"an element turning into a text inside a scan loop is an error",
       "var a, i; for (i = 0; i < 10; i += 1) a[i] = 0; a[6] = \"t\"; i = 0; while (a[i] < 1) i += 1; return i",
       "", "", true},
      {"a scan loop running past the end is an error",
       "var a, i; a[0] = 1; a[1] = 1; i = 0; while (a[i] > 0) i += 1; return i", "", "", true},
      {"a scan loop running below zero is an error",
       "var a, i; a[0] = 1; a[1] = 1; i = 1; while (a[i] > 0) i -= 1; return i", "", "", true},
      {"a scan loop whose counter holds a text is an error",
       "var a, t; a[0] = 0; t = \"s\"; while (a[0] < 1) t += 1; return t", "", "", true},
      {"a scan loop whose counter holds an array is an error",
       "var a; a[0] = 0; a[1] = 3; while (a[0] < 1) a += 1; return a", "", "", true},
      // A scan loop entered again in the same run finds its variables' kinds again: a leaf turned
      // into a text, an index variable or an array variable turned into something else between
      // entries; a scan that runs from the first row of an array into the second, and one whose
      // counter is not its element's index.
      {"a scan loop entered again after its leaf turned into a text is an error",
       "var a, i, p, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; p = 5;"
       " repeat (2) { i = 0; while (a[i] < p) i += 1; n += i; p = \"x\" } return n",
       "", "", true},
      {"a scan loop entered again after its index turned into a text is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; i = 0;"
       " repeat (2) { while (a[i] < 5) i += 1; n += i; i = \"x\" } return n",
       "", "", true},
      {"a scan loop entered again after its array turned into a real",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0;"
       " repeat (2) { i = 0; while (a[i] < 5) i += 1; n += i; a = 7 } return n",
       "", "", true},
      {"scan loops across the rows of an array and with a counter that is not the index",
       "var a, i, k, n; for (i = 31980; i < 32020; i += 1) a[i] = i mod 7; a[32003] = 9; i = 31980;"
       " while (a[i] < 8) i += 1;"
       " n = i; i = 32015; while (a[i] != 0) i -= 1; n += i * 100000; k = 31985; i = 0; while (a[k] >= i) i += 0.5;"
       " return n + i",
       "3201132005.50", ""},
      // An array whose first row is longer than an index reaches in a row (a loaded save may hold
      // one; long_row gives self's lr one of kArrayRowStride + 3 elements, element k holding
      // k mod 50): scans up to the row's last reachable element and down from it, and one that
      // goes past it (index 32,000 is the second row's first element, which it lacks).
      {"scan loops over a first row longer than an index reaches",
       "var i, j, s; long_row(); s = 0; repeat (3) { i = 31960; while (lr[i] < 49) i += 1; j = 31999;"
       " while (lr[j] > 3) j -= 1; s += i * 100000 + j; lr[i - 9] = 60; lr[j] = 4 } return s",
       "9597095856", ""},
      {"a scan loop past the reachable part of a first row longer than an index reaches is an error",
       "var i; long_row(); i = 31990; while (lr[i] < 100) i += 1; return i", "", "", true},
      // Scan loops whose sites are checked once per run of steps: before and after a recursive call
      // (each call's locals, the callee's checks not the caller's), inside a with pass, a leaf that
      // is a text in a deeper call, a fractional counter with a whole step, a counter that is the
      // leaf as well, and an index that leaves the first row on its int passes.
      {"scan loops around recursive calls and inside a with pass",
       "var k; for (k = 0; k < 400; k += 1) q[k] = (k * 37) mod 101; return scan_deep(6, 60) * 1000 + scan_with(70)",
       "475002", ""},
      {"a scan loop in a recursive call whose leaf holds a text is an error",
       "var k; for (k = 0; k < 50; k += 1) q[k] = k; return scan_text(3, 20)", "", "", true},
      {"scan loops of a fractional counter, a counter that is the leaf, across a row's end",
       "var a, i, n; for (i = 0; i < 40; i += 1) a[i] = i * 2 - 30; i = 0.5; while (a[i] < 5) i += 1; n = i;"
       " i = 0; while (a[i] < i) i += 1; n += i * 100; for (i = 31990; i < 32010; i += 1) a[i] = i mod 5;"
       " a[32004] = 9; i = 31995; while (a[i] < 7) i += 3; return n + i * 10000",
       "320043018.50", ""},
      // Counted scans of whole steps other than one, at an index the counter plus or minus a
      // constant, taken at their first pass or after some; one entered again at an element that
      // turned into a text, whose first pass cannot run.
      {"counted scans stepping by whole steps past one, at the counter plus or minus a constant",
       "var a, i, k, n; for (i = 0; i < 50; i += 1) a[i] = (i * 7) mod 19; n = 0;"
       " for (k = 0; k < 6; k += 1) { i = 40 - k; while (a[i + 3] > 2) i -= 3; n += i;"
       " i = k + 1; while (a[i - 1] < 15) i += 2; n += i * 100 } return n",
       "4665", ""},
      {"a counted scan entered again at an element that turned into a text is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0;"
       " repeat (2) { i = 0; while (a[i] < 3) i += 1; n += i; a[0] = \"t\" } return n",
       "", "", true},
      // Counted scans stepping by one up and down, entered thousands of times from every start so
      // that the pump's branch falls on each of their passes in turn; over an array another
      // variable shares (not its own), then, once a store copied it, over its own.
      {"counted scans by one past the message pump, over an array shared and then owned",
       "var a, b, i, k, n; for (i = 0; i < 40; i += 1) a[i] = i; b = a; n = 0;"
       " for (k = 0; k < 3000; k += 1) { i = k mod 37; while (b[i] < k mod 7 + 30) i += 1; n += i;"
       " i = 39 - k mod 31; while (b[i] > k mod 5 + 2) i -= 1; n += i; if (k == 1500) b[0] = 0.5 }"
       " return n * 10 + a[0] + b[0]",
       "1116440.50", ""},
      // Steps going on into the steps after them in a partition: each scan into the one at its
      // target, the condition into the swaps, each element read and store into the next; texts
      // swapped beside the reals (the element steps handing over there), the pump's branch falling
      // on steps gone on into; then a scan going on into a store whose value turns into a text.
      {"a partition's steps going on into each other, texts swapped beside reals",
       "var d, e, i, j, p, t, k, s, n; for (k = 0; k < 60; k += 1) { d[k] = (k * 37) mod 61; e[k] = k }"
       " e[7] = \"x\"; e[40] = \"y\"; s = 0;"
       " repeat (70) { i = 0; j = 59; p = 20 + s mod 25; while (i <= j) { while (d[i] < p) i += 1;"
       " while (d[j] > p) j -= 1; if (i <= j) { t = d[i]; d[i] = d[j]; d[j] = t; t = e[i]; e[i] = e[j]; e[j] = t;"
       " i += 1; j -= 1 } } s += i * 7 + j; d[s mod 60] = (s * 13) mod 61 }"
       " n = \"\"; for (k = 0; k < 60; k += 1) n += string(e[k]) + \",\"; return string(s) + n",
       "\"1662136,9,52,53,19,46,48,24,45,20,39,y,12,27,35,2,33,42,22,5,32,14,17,4,59,28,37,49,13,57,x,1,29,47,0,15,38,10,"
       "43,51,50,34,44,30,41,55,8,31,11,16,18,25,6,3,54,26,56,23,21,58,\"",
       ""},
      {"scan loops going on into each other and into a store whose value turns into a text",
       "var a, i, k, n, v, w; for (i = 0; i < 40; i += 1) a[i] = i mod 10; n = 0;"
       " for (k = 0; k < 3000; k += 1) { if (k mod 500 == 7) w = \"t\" else w = k; i = k mod 23;"
       " while (a[i] < 6) i += 1; while (a[i] > 2) i += 2; v = w; n += i } return string(n) + string(v)",
       "\"513222999\"", ""},
      // Element stores at a variable's index checked once per run of steps (`a[i] = a[j]`,
      // `a[j] = t`): swaps before and after a recursive call into self's array (each call's own
      // locals), inside with passes, at an argument's index; a value turning into a text and back,
      // rows growing inside and past their room, an array shared with another variable; a store
      // at a negative index after swaps; locals read before their var and declared twice.
      {"element stores at a variable's index around recursive calls, in with passes, at an argument",
       "var k, s; for (k = 0; k < 30; k += 1) q[k] = k * 3 + 1; swap_deep(12); s = swap_with(4) + swap_arg(2);"
       " for (k = 0; k < 30; k += 1) s = (s * 7 + q[k]) mod 1000003; return s",
       "382579", ""},
      {"element stores whose value turns into a text and back, rows growing, a shared array",
       "var a, b, i, j, t, n; for (i = 0; i < 8; i += 1) a[i] = i; t = 1; n = 0; b = 0;"
       " for (i = 0; i < 5000; i += 1) { j = i mod 8; a[j] = t; a[i + 8] = a[j]; if (i == 9) t = \"x\";"
       " if (i == 13) t = i; if (i == 20) b = a; if (i >= 20 && i < 30) b[j] = a[i + 1] }"
       " for (i = 0; i < 5008; i += 1) { if (i < 18 || i > 21) n += a[i] else n += string_length(a[i]) }"
       " return n * 10 + b[3]",
       "649373", ""},
      // A read into a variable going on into an element copied and the variable stored (one
      // routine for the three): across two arrays and an offset index, an element turning into a
      // text under the copy (which then runs alone, the read before it done), and a text read.
      {"a read and two element stores run as one, across two arrays, texts met on the way",
       "var a, b, i, j, k, t, s; for (i = 0; i < 21; i += 1) { a[i] = i; b[i] = 100 + i } a[20] = \"z\";"
       " for (k = 0; k < 3000; k += 1) { i = k mod 20; j = (k * 7) mod 21; t = a[i + 1]; a[i + 1] = b[j]; b[j] = t;"
       " if (k == 1000) b[3] = \"s\"; if (k == 2000) b[5] = 0.5 }"
       " s = \"\"; for (i = 0; i < 21; i += 1) s += string(a[i]) + \",\" + string(b[i]) + \";\"; return s",
       "\"0,8;11,101;12,102;13,s;14,104;15,0.50;16,106;17,9;18,108;19,109;z,110;100,111;107,112;114,113;1,10;2,115;"
       "3,116;4,117;5,118;6,119;7,120;\"",
       ""},
      // The same three where the last store's index turns negative: the read and the copy stand.
      {"a read and two element stores run as one, the last at a negative index, is an error",
       "var a, b, i, j, k, t, n; for (i = 0; i < 21; i += 1) { a[i] = i; b[i] = 50 + i } j = 6; n = 0;"
       " for (k = 0; k < 9; k += 1) { i = k; t = a[i]; a[i] = b[j]; b[j - 1] = t; n = n * 3 + a[i] - b[j - 1]; j -= 1 }"
       " print(n)",
       "", "", true},
      {"an element store at a negative index after swaps is an error",
       "var d, i, j, t; for (i = 0; i < 10; i += 1) d[i] = i; i = 5; j = 3;"
       " repeat (5) { t = d[i]; d[i] = d[i - 1]; d[j] = t; i += 1; j -= 1 } return d[0]",
       "", "", true},
      {"element comparisons checked once per run: a constant, a variable, two elements, an array shared",
       "var a, b, i, k, n, w; for (i = 0; i < 41; i += 1) { a[i] = (i * 13) mod 17; b[i] = (i * 7) mod 11 } n = 0; w = 6;"
       " for (i = 1; i < 5000; i += 1) { k = i mod 39; if (a[k] > 8) n += 1; if (w <= a[k]) n += 100;"
       " if (a[k] < a[k + 1]) n += 10000; if (i == 3000) a = b; if (i == 3500) w = 4.5 } return n + a[3] + b[3]",
       "15660365", ""},
      {"an element comparison at an index turned negative is an error",
       "var a, i, n; for (i = 0; i < 10; i += 1) a[i] = i; n = 0; i = 5; repeat (8) { if (a[i] > 2) n += 1; i -= 1 } return n",
       "", "", true},
      // Variables made by a step's first store into them, in each list a step can name: a call's
      // locals at every depth of a recursion (read before their var, declared twice), self's and
      // other's through a with in the callee, globals; a local holding a text or an array between
      // them; and a call that fails after making its locals, deep in a recursion.
      {"first stores make locals at every depth, self's, other's and global variables",
       "var k, s; s = 0; for (k = 0; k < 40; k += 1) s = (s * 3 + made(k mod 6)) mod 1000003;"
       " return s + made_s + global.made_g + made_o",
       "950490", ""},
      {"a call failing after making its locals, deep in a recursion", "var s; s = made_err(5); return s", "", "",
       true},
      {"locals read before their var and declared twice around element stores",
       "var d, k; for (k = 0; k < 4; k += 1) { d[k] = u; var u; u = k * 2; d[k + 4] = u; var u; }"
       " return d[0] + d[1] * 10 + d[5] * 100 + d[7] * 1000",
       "6200", ""},
      // `x = a[v + k]` of a one-index element (its own routine), an element store of a constant,
      // and each hand-over: a text element over a text, over a real, and an index past the end.
      {"one-index elements read into a variable, texts among them",
       "var a, t, i, j, s; a[0] = \"ab\"; a[1] = 3; a[2] = -1.5; t = \"\"; s = 0;"
       " for (i = 0; i < 3000; i += 1) { j = i mod 3; t = a[j]; if (j == 0) s += string_length(t) else s += t;"
       " a[j + 3] = 2.5; a[j + 6] = 4 } return s + a[4] + a[8]",
       "3506.50", ""},
      {"a one-index element past the end read into a variable is an error",
       "var a, t, i; a[0] = 1; a[1] = 2; for (i = 0; i < 5; i += 1) t = a[i + 0.5]; return t", "", "", true},
      // One-index element reads, copies and stores on both sides of the first row's end: the last
      // element of a full first row, the second row's first, a short first row with a second row
      // beyond it (read past, grown by a store), and a read past a full first row with no second.
      {"one-index elements at the first row's end and past it",
       "var a, b, i, j, k, t, n; for (i = 31990; i < 32010; i += 1) { a[i] = i mod 7; b[i + 10] = i mod 5 } b[2] = 5;"
       " n = 0; for (k = 0; k < 3000; k += 1) { i = 31990 + k mod 20; j = 31990 + (k * 7) mod 20; t = a[i];"
       " a[i] = a[j]; a[j] = t; n += t; j = 31990 + k mod 10; t = b[j + 10]; b[j - 31988] = t; a[i] = b[j + 19];"
       " n += a[i] } return n * 10 + a[31999] + a[32000] * 100 + b[11]",
       "180357", ""},
      {"a one-index element read past a full first row with no second row is an error",
       "var a, t, i; a[31999] = 1; for (i = 31990; i < 32000; i += 1) t = a[i + 4]; return t", "", "", true},
      // Element reads into a call's new locals and into locals it holds already, at one index and at
      // an index of two operators: a real into a new local and over a real, a text over a text; the
      // hand-overs: a text into a new local, a real over a text, a leaf read first in the step (an
      // instance variable), a mod by a constant and a mod of a variable; a real divisor.
      {"element reads into new and held locals at one index and at an index of two operators",
       "var i, s; pair_x = 1; s = \"\"; for (i = 0; i < 24; i += 1) { s += pair_read(i); if (i mod 8 == 0) s += \"|\" }"
       " return s",
       "\"441418,|4ab4425,ab94ab25,ab16abab32,925ab934,9369941,441418,4ab4425,ab94ab25,|ab16abab32,925ab934,93"
       "69941,441418,4ab4425,ab94ab25,ab16abab32,925ab934,|9369941,441418,4ab4425,ab94ab25,ab16abab32,925ab9"
       "34,9369941,\"",
       ""},
      {"an element read at an index of two operators dividing by zero is an error",
       "var a, i, t, z; a[0] = 1; a[1] = 2; z = 0; for (i = 0; i < 5; i += 1) t = a[(i + 1) div z]; return t", "", "",
       true},
      {"an element read at an index of two operators below zero is an error",
       "var a, i, t; for (i = 0; i < 9; i += 1) a[i] = i; for (i = 8; i >= 0; i -= 1) t = a[(i - 5) div 1]; return t",
       "", "", true},
      // A node found for an instance variable's array goes to the variable's other sites in the
      // running steps: each instance of a with pass reads and writes its own array under the name
      // (and other's through other), a global of the same name is another variable, and the
      // caller's reads after a recursive call find the caller's instance's array.
      {"element steps on arrays of the same name in each instance, in other and global, in a recursive script",
       "var k, s; w[0] = 7; w[1] = 8; w[2] = 9; w[3] = 10; w[4] = 11; n = 0; with (all) { other.n += 1;"
       " w[0] = other.n; w[1] = other.n * 2; w[2] = 3; w[3] = other.n + 4; w[4] = 1 } global.w[0] = 50;"
       " global.w[1] = 60; global.w[2] = 70; global.w[3] = 80; s = 0;"
       " for (k = 0; k < 80; k += 1) s = (s + group_read(k mod 4)) mod 1000000; return s * 1000 + w[0] * 100 + w[1] * 10"
       " + global.w[2]",
       "623000850", ""},
      // Built-in calls with computed items beside a whole variable that turns from a real into a
      // text and back, past the message pump: the text lent as an argument (weigh, string_length,
      // with or without the step after them as one unit), copied for a built-in that does not
      // only read its arguments (scaled), and pushed from under the arguments (string).
      {"computed items beside a variable turning between a real and a text in built-in calls",
       "var i, s, n, k; s = 0; n = 0; u = \"\"; for (i = 0; i < 5000; i += 1) {"
       " if (i mod 3 == 0) k = \"ab\" + string(i mod 10) else k = i mod 7;"
       " s += weigh(k, i * 2 + 1); s += weigh(i mod 5, k); n += scaled(k, i + 1); weigh(k, i - 1);"
       " if (i mod 3 == 0) { s += i * 2 + string_length(k); u = k + string(i mod 4) } }"
       " return string(s) + u + string(n)",
       "\"204218465ab828353327\"", ""},
      // A built-in's result stored into a whole variable as one unit with the call, past the
      // message pump: a text over a text (local, global), a real over a real (self), and the
      // hand-overs, a text over a real and a real over a text.
      {"stores of a built-in's result into a whole variable",
       "var i, c, d, n, s; s = 0; n = 0; c = \"a\"; d = 0; u = 0; global.g = \"b\"; for (i = 0; i < 5000; i += 1) {"
       " c = label(-1 - i mod 3); n += string_length(c); d = label(i mod 7 - 3); if (i mod 7 >= 3) s += d;"
       " if (i mod 1000 == 0) u = \"x\"; u = scaled(i, 1); s += u; global.g = label(-2) }"
       " return string(s) + c + string(d) + string(n) + global.g",
       "\"25005712tt5000t\"", ""},
      // Constant texts and numbers as items of built-in calls, past the message pump: a text lent
      // (weigh, string_length; with the store or the step after the call as one unit), copied for a
      // built-in that does not only read its arguments (scaled), pushed from under the arguments
      // (`"p" + string(..)`), two texts in one call, beside a variable turning between a real and a
      // text; three texts in one call and a joined text as an argument run as their words.
      {"constant texts and numbers as items of built-in calls",
       "var i, s, n, k, t, v, w; s = 0; n = 0; t = \"\"; for (i = 0; i < 5000; i += 1) {"
       " s += weigh(\"abc\", i mod 7); k = weigh(i mod 3, \"q\"); s += k; n += scaled(\"xy\", 2) + scaled(i mod 4, 3);"
       " s += string_length(\"hello\") + weigh(3, 4); t = \"p\" + string(i mod 10); weigh(\"z\", \"zz\");"
       " if (i mod 2 == 0) v = \"ab\" else v = i; s += weigh(\"k\", v); w = \"a\" + (\"b\" + label(-1));"
       " if (i mod 1000 == 0) { s += string_length(\"ab\" + \"c\"); w += \"a\" + (\"b\" + string(\"c\")) } }"
       " return string(s) + t + string(n) + w",
       "\"1017819910p925000abt\"", ""},
      // Whole variables' texts and constant texts lent to built-ins that only read their arguments,
      // run as lean units with each step after them (a branch, an add, a store of the text result
      // into a local and a global, a dropped result), past the message pump; the hand-overs: an
      // argument turning into a real and back, both arguments texts, the result's kind changing
      // under the store, a text under the arguments (an error), and a run-time error from the
      // built-in with a text lent to it, with each step after it.
      {"built-ins lent whole variables' texts as lean units, with each step after them and the hand-overs",
       "var i, s, n, t, c, k; s = 0; n = 0; c = \"\"; t = \"hello world\"; k = 3; for (i = 0; i < 5000; i += 1) {"
       " if (n < string_length(t)) n += 1; c = letter(t, i mod 12); s += weigh(t, k); weigh(k, t);"
       " s += weigh(\"ab\", i mod 4); global.g = letter(t, 1); if (i == 2000) t = 7; if (i == 2100) t = \"abc\";"
       " if (i == 3000) k = \"xy\"; if (i == 3100) k = 3 } return string(s) + c + string(n) + global.g",
       "\"99426320011b\"", ""},
      {"a text under a lent text's arguments in a lean unit is an error",
       "var i, s, t; t = \"ab\"; s = 0; for (i = 0; i < 3000; i += 1) { s += string_length(t); if (i == 1500) s = \"x\" }"
       " return s", "", "", true},
      // Built-ins lent texts as lean units whose variables were all read in the run already: a
      // text of two- and three-byte characters, the empty text and a one-byte text, positions before
      // the start and past the end, a constant text beside a variable's, a dropped text result, and
      // the hand-overs: a text argument turning into a real and back, a stored-into variable turning
      // into a real (a text result over it) and a real result stored over a text.
      {"built-ins lent texts read in the run already, over odd texts and positions, variables changing kind",
       "var t, u, i, n, c, d, p; t = \"a\u00f1b\u20acz\"; u = t; n = 0; c = \"\"; d = \"\"; p = 0;"
       " for (i = -1; i < 4000; i += 1) { if (i == 1000) u = \"\"; if (i == 1500) u = \"q\"; if (i == 2000) d = 5;"
       " if (i == 2500) t = 42; if (i == 3000) t = \"\u00e9b\"; c = letter(t, i mod 8); d = letter(u, i mod 6);"
       " letter(t, i mod 20); if (d == \"b\" || d == \"\") n += 1; if (i mod 9 < string_length(t)) n += 10;"
       " p += weigh(\"b\", t) + string_length(u) }"
       " return string(n) + \"|\" + string(c) + \"|\" + d + \"|\" + string(p)",
       "\"28321|||404055616\"", ""},
      {"a run-time error from a built-in lent a text as a lean unit, its result stored",
       "var i, c, t; t = \"abc\"; c = \"\"; for (i = 0; i < 2000; i += 1) c = letter(t, i); return c", "", "", true},
      {"a run-time error from a built-in lent a text as a lean unit, its result dropped",
       "var i, t; t = \"abc\"; for (i = 0; i < 2000; i += 1) { letter(t, i + 500); n = i } return n", "", "", true},
      {"a run-time error from a built-in lent a text as a lean unit, its result compared",
       "var i, t; t = \"abc\"; n = 0; for (i = 0; i < 2000; i += 1) { if (letter(t, i) == \"b\") n += 1 } return n",
       "", "", true},
      // A built-in call whose result the next built-in call takes as an argument, alone or under
      // an operator, the two run as one unit, past the message pump: texts of variables and
      // constants lent to both, items pushed under the first call's arguments, computed items
      // after the result, the second call's result added, stored and dropped; the hand-overs: an
      // argument turning into a real and back, a text the second built-in cannot be lent (after
      // the first call) or the first cannot (before it), and a text result of the first.
      {"a built-in's result as an argument of the next built-in call, with the hand-overs",
       "var i, s, k, t, n, v; s = 0; k = \"ab\"; t = 0; n = 0; v = 0; for (i = 0; i < 5000; i += 1) {"
       " s += weigh(k, weigh(k, i mod 5) + 1); weigh(k, weigh(i mod 3, k) mod 7); w = weigh(k, weigh(i mod 4, 2) mod 11);"
       " t = scaled(scaled(i mod 9, 1), 2); s += weigh(i * 2, weigh(\"q\", i)); n += string_length(letter(k, i mod 3));"
       " v = scaled(scaled(k, i mod 3), 1); s += scaled(k, scaled(i, 1)) + v; if (i == 2000) k = 5;"
       " if (i == 2100) k = \"xyz\" } return s * 10000 + t * 100 + n",
       "39955559986233", ""},
      {"a run-time error from the first built-in of two run as one unit",
       "var i; for (i = 0; i < 2000; i += 1) { weigh(i, checked(i * 2) + 1); n = i } return n", "", "", true},
      {"a run-time error from the first built-in of two run as one unit, lent a text",
       "var i, t; t = \"abc\"; for (i = 0; i < 2000; i += 1) { weigh(t, letter(t, i)); n = i } return n", "", "", true},
      {"a run-time error from the second built-in of two run as one unit",
       "var i; for (i = 0; i < 2000; i += 1) { checked(weigh(0, i) + 0.5); n = i } return n", "", "", true},
      {"a run-time error from the second built-in of two run as one unit, lent a text, its result stored",
       "var i, t; t = \"abc\"; c = \"\"; for (i = 0; i < 2000; i += 1) c = letter(t, weigh(0, i)); return c", "", "",
       true},
      // A constant text joined with a built-in's text result and stored (`k = "p" + f(a)`), the call
      // and the join as one unit, past the message pump: into a local, a global and an instance
      // variable, the empty text on either side; the hand-overs: the variable turning into a real
      // and back, a built-in lent a text (letter), one that does not keep the run (string), the
      // second call of a pair (label of scaled), and a result that is a real (below, an error).
      {"constant texts joined with built-ins' text results and stored, with the hand-overs",
       "var i, k, n, e, t; k = \"\"; n = 0; e = \"\"; t = \"xyz\"; global.g = \"\"; u = \"\";"
       " for (i = 0; i < 5000; i += 1) { k = \"p\" + label(-1 - i mod 3); n += string_length(k);"
       " global.g = \"q\" + label(-2); u = \"\" + label(-1); if (i == 2000) k = 5; if (i == 2500) e = 0;"
       " e = \"r\" + string(i mod 10); t = \"s\" + letter(t, i mod 4); if (i mod 1000 == 0) t = \"xyz\";"
       " w = \"v\" + label(-1 - scaled(i mod 3, 1)) }"
       " return k + global.g + u + e + t + w + string(n)",
       "\"ptqttr9svt10000\"", ""},
      {"a built-in's real result joined with a constant text is an error",
       "var i, k; k = \"\"; for (i = 0; i < 3000; i += 1) k = \"p\" + label(i - 2500); return k", "", "", true},
      // Counting loops whose test reads a variable limit: both ways, by fractions, the limit
      // changed inside the body (and the loop then past the message pump), in a global, an
      // instance variable, a built-in variable and an argument, turned into a text, never set.
      {"counting loops up to a variable's limit, both ways, by fractions",
       "var i, n, s, m, f; n = 7; s = 0; for (i = 0; i < n; i += 1) s += i; m = 0;"
       " for (i = 10; i >= n; i -= 1) m += i; f = 0; for (i = 0.5; i <= n; i += 0.25) f += 1;"
       " return s * 10000 + m * 100 + f + i",
       "213434.25", ""},
      {"a loop's limit raised inside its body, past the message pump",
       "var i, n, s; n = 5; s = 0; for (i = 0; i < n; i += 1) { s += 1; if (i == 2) n = 9000 } return s * 100000 + i",
       "900009000", ""},
      {"loop limits in a global, an instance variable, a built-in variable and an argument",
       "var i, s; global.lim = 4; lim2 = 3; px = 5; s = 0; for (i = 0; i < global.lim; i += 1) s += 1;"
       " for (i = 0; i < lim2; i += 1) s += 10; for (i = 0; i < px; i += 1) s += 100; return s + upto(6) * 10000",
       "150534", ""},
      {"a loop's limit turned into a text", "var i, n; n = 3; for (i = 0; i < n; i += 1) { print(i); if (i == 1) n = \"x\" }"
       " return i", "", "0\n1\n", true},
      {"a loop's limit never set", "var i, s; s = 0; for (i = 0; i < nope; i += 1) s += 1; return s", "0", ""},
      // The counter on the test's right: `while (i <= j)` whose body ends in `j -= 1`, the left
      // side moving too, past the message pump; and `while (n > k)` counting k up by a fraction.
      {"loops whose test has the counter on its right",
       "var i, j, n, k, m; i = 0; j = 9000; n = 0; while (i <= j) { n += 1; if (n mod 3 == 0) i += 2; j -= 1 }"
       " k = 0; m = 0; while (7 > k && m >= 0) { m += 1; k += 0.25 } n = n * 100; while (n > k) k += 1000;"
       " return n + i * 10 + j + k + m",
       "1120734", ""},
      // Calls of scripts that are one return of their arguments and constants, made without entering
      // them once their returns have run: the select-return's branches counted past the message
      // pump, and a division by zero inside one.
      {"calls of one-return scripts in a loop, past the message pump",
       "var i, s, v; s = 0; v = 0; for (i = 0; i < 5000; i += 1) { v = lerp3(v, i mod 17, 0.25);"
       " s += keep_in(v, 3, 9) + keep_in(i mod 13, 3, 9) * 10 } return s + v",
       "336288.02", ""},
      {"a division by zero inside a one-return script called in a loop",
       "var i, s; s = 0; for (i = 5; i > -2; i -= 1) { s += ratio(10, i); print(s) } return s", "",
       "2\n4.50\n7.83\n12.83\n22.83\n", true},
  };
  return corpus;
}

}  // namespace corpus
