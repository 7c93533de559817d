/*
 * Helpers for compiler tests: they run source through the compiler and render the resulting tree
 * as compact text. Parse drives the tokenizer, resolver and parser by hand, while Compile runs the
 * whole compiler, folding included. Both pass the entry to Finish, which records the outcome,
 * clears the error flag and deletes the entry. DumpTree renders nodes recursively, drawing on
 * helpers for numbers, operators, call names and child lists. LastError splits the last error text
 * into a message and a 0-based position.
 */
#include "CompilerTestUtil.h"

#include <cstdio>
#include <cstring>

#include "code/Code_Compile.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Phase1.h"
#include "code/Code_Phase2.h"
#include "code/Code_Phase3.h"
#include "code/Code_Token.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_Names.h"

namespace compilertest {

namespace {

std::string Number(double v) {
  char text[64];
  // With at most 15 significant digits and no trailing zeros, 7.0 prints as "7" and -6 as "-6".
  std::snprintf(text, sizeof(text), "%.15g", v);
  return text;
}

// Operator codes map to their source spellings so that trees read like code; an unlisted code such
// as 300 prints as "op300".
std::string OperatorText(int32_t op) {
  switch (op) {
    case 101: return "=";
    case 102: return "+=";
    case 103: return "-=";
    case 104: return "*=";
    case 105: return "/=";
    case 114: return "|=";
    case 115: return "&=";
    case 116: return "^=";
    case 201: return "&&";
    case 202: return "||";
    case 203: return "!";
    case 204: return "<";
    case 205: return "<=";
    case 206: return "==";
    case 207: return "!=";
    case 208: return ">=";
    case 209: return ">";
    case 210: return "+";
    case 211: return "-";
    case 212: return "*";
    case 213: return "/";
    case 214: return "div";
    case 215: return "mod";
    case 216: return "^^";
    case 217: return "|";
    case 218: return "&";
    case 219: return "^";
    case 220: return "~";
    case 221: return "<<";
    case 222: return ">>";
    default: return "op" + std::to_string(op);
  }
}

std::string CallName(int32_t callNumber) {
  const char* name = nullptr;
  // A built-in name is tried first, then script_execute. Calls from kScriptCallBase up to
  // script_execute are scripts, so kScriptCallBase + 2 prints as "script2"; anything else prints
  // as "call" plus its number.
  if (GetBuiltinFunctionInfo(callNumber, &name, nullptr, nullptr) && name != nullptr) return name;
  if (callNumber == kScriptExecuteCall) return "script_execute";
  if (callNumber >= kScriptCallBase && callNumber < kScriptExecuteCall) {
    return "script" + std::to_string(callNumber - kScriptCallBase);
  }
  return "call" + std::to_string(callNumber);
}

// Children are rendered from index `from` onwards, so starting at 1 skips a variable's instance
// child.
std::string Children(const CodeNode* node, int32_t from, const char* separator) {
  std::string text;
  for (int32_t i = from; i < node->childCount; ++i) {
    if (i > from) text += separator;
    text += DumpTree(&node->children[i]);
  }
  return text;
}

std::string Named(const char* name, const CodeNode* node) { return std::string(name) + "(" + Children(node, 0, ", ") + ")"; }

// A variable whose instance child is this marker prints without an "instance." prefix.
bool IsNoInstance(const CodeNode* node) {
  return node->kind == NODE_CONSTANT && node->value.Kind() == VALUE_REAL && node->value.real == kNoInstanceGiven;
}

}  // namespace

std::string DumpTree(const CodeNode* node) {
  switch (node->kind) {
    case NODE_EMPTY_PROGRAM: return "empty";
    case NODE_EMPTY: return "nop";
    case NODE_CONSTANT:
      switch (node->value.Kind()) {
        case VALUE_REAL: return Number(node->value.real);
        // A null string prints as an empty pair of quotes.
        case VALUE_STRING: return "\"" + std::string(node->value.str != nullptr ? node->value.str : "") + "\"";
        default: return "value" + std::to_string(node->value.Kind());
      }
    case NODE_CALL: return CallName(node->operand) + "(" + Children(node, 0, ", ") + ")";
    case NODE_VARIABLE: {
      std::string text;
      // Child 0 is the instance and any further children are array indices; instance 3 and index 1
      // give "3.x[1]".
      if (node->childCount > 0 && !IsNoInstance(&node->children[0])) text = DumpTree(&node->children[0]) + ".";
      text += VariableName(node->operand);
      if (node->childCount > 1) text += "[" + Children(node, 1, ", ") + "]";
      return text;
    }
    // A simple variable keeps its instance in the node itself, printed after '@', so "wall.x" with
    // object 0 gives "x@0".
    case NODE_SIMPLE_VARIABLE: return std::string(VariableName(node->operand)) + "@" + std::to_string(node->instance);
    case NODE_IF: return Named("if", node);
    case NODE_WHILE: return Named("while", node);
    case NODE_DO: return Named("do", node);
    case NODE_FOR: return Named("for", node);
    case NODE_REPEAT: return Named("repeat", node);
    case NODE_EXIT: return "exit";
    case NODE_BREAK: return "break";
    case NODE_CONTINUE: return "continue";
    case NODE_WITH: return Named("with", node);
    case NODE_RETURN: return Named("return", node);
    case NODE_SWITCH: return Named("switch", node);
    case NODE_CASE: return Named("case", node);
    case NODE_CONSTANT_CASE: return Named("constcase", node);
    case NODE_DEFAULT: return "default";
    case NODE_VAR:
    case NODE_GLOBALVAR: {
      std::string text = node->kind == NODE_VAR ? "var(" : "globalvar(";
      for (int32_t i = 0; i < node->childCount; ++i) {
        if (i > 0) text += ", ";
        text += VariableName(node->children[i].operand);
      }
      return text + ")";
    }
    case NODE_ASSIGN:
      // A malformed node prints "assign?" instead of reading children it lacks.
      if (node->childCount != 2) return "assign?";
      return DumpTree(&node->children[0]) + " " + OperatorText(node->operand) + " " + DumpTree(&node->children[1]);
    case NODE_BLOCK: return "{" + Children(node, 0, "; ") + "}";
    case NODE_UNARY:
      // The operator comes before its operand, so code 211 applied to x gives "(-x)".
      return "(" + OperatorText(node->operand) + (node->childCount > 0 ? DumpTree(&node->children[0]) : "?") + ")";
    case NODE_BINARY:
      if (node->childCount != 2) return "binary?";
      return "(" + DumpTree(&node->children[0]) + " " + OperatorText(node->operand) + " " +
             DumpTree(&node->children[1]) + ")";
    default: return "kind" + std::to_string(node->kind);
  }
}

// The message and position are reset first, so a null error text, or one without "position ",
// leaves "" and -1.
void LastError(std::string* message, int32_t* position) {
  *message = "";
  *position = -1;
  const char* text = Code_GetLastError();
  if (text == nullptr) return;
  // "...at position N: message" (programs) or "... position N: message" (expressions); the
  // column is 1-based.
  const std::string all = text;
  const size_t at = all.rfind("position ");
  if (at == std::string::npos) return;
  const size_t colon = all.find(": ", at);
  *position = std::stoi(all.substr(at + 9, colon - at - 9)) - 1;
  *message = all.substr(colon + 2);
}

namespace {

// The tree is rendered before the entry is deleted. The error is read only when the flag is set,
// and the flag is cleared so the next compilation starts clean.
Outcome Finish(CCode* code, bool ok) {
  Outcome outcome;
  outcome.ok = ok;
  outcome.kind = code->m_kind;
  if (code->m_tree != nullptr) outcome.tree = DumpTree(code->m_tree);
  if (Code_GetErrorFlag()) LastError(&outcome.error, &outcome.errorPos);
  Code_ClearErrorFlag();
  delete code;
  return outcome;
}

}  // namespace

Outcome Parse(const std::string& source, bool expression) {
  CCode* code = new CCode(source.c_str(), expression);
  // The tree is allocated before the phases run because phase 3 fills it in.
  code->m_tree = CodeNode_New();
  TokenList tokens{};
  SymbolList symbols{};
  // Short-circuiting runs the resolver only after tokenizing succeeds, and the parser only after
  // both succeed.
  bool ok = Phase1_Tokenize(code, &tokens) && Phase2_Resolve(code, &tokens, &symbols);
  if (ok) {
    ok = expression ? Phase3_ParseExpression(code, &symbols, code->m_tree)
                    : Phase3_ParseProgram(code, &symbols, code->m_tree);
  }
  // Both lists are freed whether or not the phases succeeded.
  FreeSymbolList(&symbols);
  FreeTokenList(&tokens);
  return Finish(code, ok);
}

Outcome Compile(const std::string& source, bool expression) {
  CCode* code = new CCode(source.c_str(), expression);
  // The full compilation folds constants, so the outcome can report kinds such as CODE_CONSTANT.
  const bool ok = Compiler_CompileTree(code);
  return Finish(code, ok);
}

namespace {
// The body does nothing; the compiler needs only the name and argument count that are registered
// with it.
void TestBuiltin(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
}  // namespace

void RegisterTestFunction(const char* name, int32_t argc) { RegisterBuiltinFunction(name, &TestBuiltin, argc); }

}  // namespace compilertest
