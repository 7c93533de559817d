#include "function/Function_Steam.h"

#include "base/ErrorSink.h"
#include "steam/Steam_Init.h"

bool CheckArgumentKinds(int32_t argc, const ScriptValue* args, std::initializer_list<ValueKind> kinds) {
  if (argc != static_cast<int32_t>(kinds.size())) {
    ReportRuntimeError("Illegal argument count", false);
    return false;
  }
  int32_t i = 0;
  for (const ValueKind kind : kinds) {
    if (args[i++].kind != static_cast<uint32_t>(kind)) {
      ReportRuntimeError("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

void RegisterSteamFunctions() { Steam_Init(); }
