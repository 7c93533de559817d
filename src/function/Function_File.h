// The file built-ins: the legacy single file (file_open_read, file_read_string, ...), files and
// directories in the save area and the game folder with the file search and the file-name
// helpers, the text and binary file handles, and zip_unzip; then (Function_FileData.cpp) JSON
// text, the INI file, the registry values, the environment and the starting of programs.
//
// Handles hold the whole file in memory (support/LoadSave.h, LoadSave_fopen): a handle is read
// whole when opened and written whole, into the save area, when a handle opened for writing is
// closed. Reading looks in the save area first, then in the game folder; everything that changes
// the file system acts in the save area only. Every name goes through the two resolvers, and
// whatever is opened, copied, renamed, deleted, searched or asked for attributes is reached
// inside the game folder or the save area, never by the path as given. The tables live in
// g_function.files (function/Function_State.h). Main thread only.
#pragma once

// Empties the handle tables, the legacy file and the search (open handles are freed unwritten),
// then registers this group's built-ins in their fixed order (their call numbers follow from it):
// the legacy single file, files and directories, text handles, binary handles, zip, then
// RegisterFileDataFunctions's, then RegisterHttpFunctions's.
void RegisterFileFunctions();
// Closes the INI file without saving it, then registers json_*, ini_*, registry_*,
// environment_get_variable, execute_program and execute_shell in that order.
void RegisterFileDataFunctions();
// Registers http_get, http_get_file, http_post_string and http_request in that order
// (Function_Http.cpp; requests in networking/Networking_Http.h).
void RegisterHttpFunctions();

// The shutdown step: every binary handle, and every text handle open for writing, writes its
// data back as its close built-in would; every handle is freed and its slot emptied. The legacy
// single file stays open.
void CloseAllFiles();

// True when `name` matches the search mask `pattern`: '*' stands for any run of characters, '?'
// for one, letters match either case, and "*.*" matches every name.
bool File_MaskMatches(const char* pattern, const char* name);
