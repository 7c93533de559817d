// External library functions: a table of functions defined in shared libraries at run time, each
// bound to an address in a loaded library, and the call that hands such a function script values
// and turns its answer back into a script value. The external_* built-ins and the extension
// packages reach native code through here.
//
// Libraries are shared objects loaded with dlopen. A name ending in ".dll" (any case) is looked
// for as the stem with ".so", then as "lib" + the stem + ".so" in the same folder, then as given;
// a file dlopen refuses (a Windows library) is skipped with a line on the debug console and the
// next name is tried. A library is looked for in the game folder only (where a name is also
// matched ignoring letter case), never in the save area or the temporary folder, which the game
// can write to: a file there, or a link leading there or anywhere outside the game folder, is
// refused with a line on the debug console, so a game never loads code it wrote or code from
// outside its own folder.
//
// Arguments are passed in order, a real as a double and a string as a pointer to its
// NUL-terminated UTF-8 text; a function answers a double or a text pointer (the library keeps
// the text, the call copies it). Both calling conventions are the platform's C convention; the
// convention a script asks for is accepted and has no effect.
//
// The same file starts other programs (execute_program, execute_shell): only a program that lies
// in the game folder as a library must (DLL_GameFolderFile) starts, with its arguments split as the command line
// is split (base/Common.h, SplitCommandToken) and never through a shell, through the process
// service (os/OS_Process.h).
//
// A function whose name holds "RegisterCallbacks" is called once it is defined, with four
// pointers to C functions of the runtime, in this order: post an asynchronous event (map,
// event number), as the installed poster does; make a ds_map (count, then count triples of key
// text, real and string text: a triple with a string adds the string, else the real; answers
// its index); add a real (map, key, real); add a string (map, key, text). They serve the main
// thread only: a call from another thread does nothing (making a map answers -1) and the first
// such call is logged on standard error.
//
// Main thread only: a called function runs on the thread that calls.
#pragma once

#include <cstdint>

#include <string>

#include "variable/ScriptValue.h"

// The most arguments an external function can take, and the most that may be strings-or-reals
// of either kind (with more, every argument is a real).
constexpr int32_t kDLLMaxArguments = 16;
constexpr int32_t kDLLMaxMixedArguments = 4;

// The real path (links followed) of the file `name` a game gives for a library or a program:
// looked up in the game folder (ignoring letter case where the exact name is missing), a regular
// file whose real path lies inside the real game folder and neither in the save area nor in the
// temporary folder. "" when there is no such file; when the name exists but lies elsewhere, after
// "Refusing the <what> <name>: it does not lie in the game folder" on the debug console.
std::string DLL_GameFolderFile(const char* name, const char* what);

// Defines the function `name` of the library `path` with `argumentCount` arguments, whose kinds
// `stringFlags` gives (one per argument, non-zero for a string; may be null for none), answering
// a string when `resultIsString` is non-zero. The function is looked up by its plain name, then
// by the decorated name "_<name>@<N>" (N: 4 per string and 8 per real argument).
//
// Answers the definition's index, which stays valid until the runtime is reset, or -1 (and
// defines nothing) for a null path or name, more than 16 arguments, a string argument among more
// than 4, a library that cannot be found or loaded, or a name found neither way. Every
// definition of the same resolved path shares one loaded library. A name holding
// "RegisterCallbacks" is called at once with the four callbacks.
int32_t DLL_Define(const char* path, const char* name, int32_t convention, int32_t argumentCount,
                   const int32_t* stringFlags, int32_t resultIsString);

// Calls definition `index` with `argumentCount` values of `args` (read, never released) and
// writes the answer into `result`, which is overwritten without being released: a real, a string
// holding a copy of the text the function answered, or a string without text when it answered
// null. A bad index, a count other than the definition's, a library unloaded by DLL_Free, or
// external calls switched off (ExternalCallsOff) leave the result real 0 and call nothing.
//
// An argument of another kind than the definition's is converted, never handed over as raw
// bits: a string parameter receives the value's text ("" for a string without text or a value
// that is not a string); a real parameter receives a real, an int32 or int64 as the nearest
// double, a pointer's 8 bytes unchanged, and 0 for any other value.
void DLL_Call(int32_t index, int32_t argumentCount, const ScriptValue* args, ScriptValue* result);

// Unloads the library of every definition whose resolved path, or whose path as the game gave
// it, equals `path` byte for byte; those definitions then answer real 0 until a new DLL_Define
// of the same library loads it again. Nothing happens for a path no definition uses.
void DLL_Free(const char* path);

// Installs the poster of asynchronous events that the "RegisterCallbacks" callbacks use (start-up
// does, with the asynchronous queue's); the calling thread becomes the one the callbacks serve.
void DLL_SetEventPoster(void (*poster)(int32_t map, int32_t eventNumber));

// The number of definitions.
int32_t DLL_DefinitionCount();

// Unloads every library and forgets every definition (a runtime reset does it too).
void DLL_FreeAll();

// Starts `program` (a name the game gives, looked up in the game folder) with `arguments` (null:
// none) in `directory` (null or empty: the current one). The line "<program> <arguments>" is split
// into tokens; the first names the program. With `wait` the call returns once the program has
// ended, pumping the window's messages every 50 ms meanwhile. False when the program is null, is
// not a file in the game folder, or could not be started.
bool ExecuteProgram(const char* program, const char* arguments, const char* directory, bool wait);
// An http:// or https:// address is opened with the desktop's opener (xdg-open, found on the
// program search path), not waited for; anything else is started as ExecuteProgram does, not
// waited for. False when nothing was started.
bool ExecuteShell(const char* file, const char* parameters, const char* directory);
