// The ds_* built-in functions: the script face of the containers in
// support/Support_Data_Structures.h.
//
// Every built-in that names a structure converts its index argument to a number (a value that is
// not a number names no structure), rounds it to nearest with ties to even (a few truncate, as
// noted where they are defined) and checks it; a bad index is reported with the non-fatal
// run-time error "Data structure with index does not exist." and changes nothing.
#pragma once

// Registers the ds_* built-ins in their fixed order: ds_set_precision, ds_exists, then the stack,
// queue, list, map, priority and grid families. ds_grid_set and ds_grid_get start checked.
void RegisterDataStructureFunctions();

// Makes ds_grid_set and ds_grid_get the checked implementations (true) or the unchecked ones
// (false), keeping their call numbers. The unchecked pair reports nothing: a grid index that names
// no grid, or a cell outside the grid, is skipped silently (get answers real 0).
void DsGrid_RegisterAccessors(bool checked);
