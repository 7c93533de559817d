// The user vertex buffer and vertex format built-ins.
#pragma once

// Registers each group's built-ins in their fixed order (their call numbers follow from it).
void RegisterVertexFunctions();
void RegisterVertexFormatFunctions();
// Installs the validating vertex writers, vertex_submit and vertex_freeze (on) or the fast ones
// that release mode uses (off) under the same names, so compiled calls reach the new set.
void Vertex_SetErrorChecking(bool on);
