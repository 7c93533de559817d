// The extension packages of a game: loading them from the game data's extension chunk, turning
// them at start-up into callable functions with global ids (the tables of code/Extension_Main.h,
// which the compiler and the machines use), and running their initialisation and finalisation
// functions when the game starts and ends.
//
// The packages live in the extension folder's record (extension/Extension_State.h) until the
// runtime is reset. Main thread only.
#pragma once

#include <cstdint>

class BoundedReader;
class CExtensionPackage;

// Builds the package table from the extension chunk ("EXTN"), one slot per entry of the chunk
// (a 0 entry leaves an empty slot). Every reference must lie in the game image, every count fit
// in the chunk and every function id lie in 0 .. 100,000; otherwise nothing is kept and the
// answer is false, after a line on the debug console that says why.
bool Extension_Load(BoundedReader& chunk);

// Appends `package` (taken over; null makes an empty slot) to the package table.
void Extension_AddPackage(CExtensionPackage* package);
// The number of package slots, and the package in slot `slot` (null for an empty slot or a slot
// outside the table).
int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t slot);

// Prepares the packages, first in the preparation chain: the package in the folder "TuvoGames"
// is dropped (its slot becomes empty); every other package's constants are defined; the function
// tables get an entry per id up to the highest id; each function of a library file is defined in
// its library (a file name with a ".." part or an absolute one defines nothing: libraries come
// from the game folder only), each function of a script-source file with text is compiled as
// "Extension.<package>.<function>", and each function of a file with no code is marked so.
// False after the fatal "COMPILATION ERROR in extension package <package>\n<error>" when script
// code does not compile.
bool Extension_Prepare();

// Game start: for every package and every file in order, the file's initialisation function
// runs: the game script of that name when there is one, else the package's function of that
// name, with a temporary instance as self and other. False after a fatal error when no such
// function exists ("Could not locate initialization function <name>") or the script fails (its
// error text); the game then does not start its first room.
bool Extension_Initialise();
// Game end: the same walk with the finalisation functions ("Could not locate finalization
// function <name>").
bool Extension_Finalise();
