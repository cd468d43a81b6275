// Where kvx view finds the WebAssembly module its pages carry: the files
// the web build (make web) writes, kvx_module.js and kvx_module.wasm, read
// as kvx view runs, never built into kvx.
#pragma once

#include <string>

#include "app/kvx/view/page_model.h"

namespace kvx::tool {

// The environment variable that names the folder to read the module from
// instead of the install's (a build tree, tests).
inline constexpr const char* PAGE_MODULE_VARIABLE = "KVX_PAGE_MODULE_DIR";

// The folder that holds the installed module: installDir relative to the
// folder of programFile (share/kvxseq beside bin/, or the program's own
// folder in the Windows .zip). Empty when programFile is.
std::string InstalledModuleFolder(const std::string& programFile, const std::string& installDir);

// Reads the module's two files from folder into module. A folder named by
// the user must hold both: false, and fault says which could not be read
// and why. The install's folder may hold neither (kvx installed without
// the web build): then module stays empty and the result is true.
bool ReadPageModule(const std::string& folder, bool named, PageModule& module, std::string& fault);

// The running program's own file, as a UTF-8 path; empty where the system
// does not say (one file per system).
std::string ProgramFile();

}  // namespace kvx::tool
