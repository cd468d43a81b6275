// What the programs need from the console that Windows and POSIX systems
// do differently: the same bytes on standard output, the command line as
// UTF-8 words, and a terminal that understands cursor movements.
#pragma once

#include <kvx/cxx20.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kvx {

// Run first in main. Standard output and error carry the program's bytes
// unchanged (on Windows they would otherwise turn every LF into CR LF).
// Standard input stays as the system gives it: on Windows a typed line
// ends with CR LF, which arrives as one LF.
void PrepareStandardStreams();

// Standard input carries bytes unchanged too, for a program that reads
// models from it (on Windows it would otherwise drop every CR before an LF
// and end at the first Ctrl-Z byte).
void MakeStandardInputBinary();

// The arguments after the program's name, in UTF-8. On Windows they are
// taken from the wide command line, so that names outside the ANSI code page
// survive, and an argument with * or ? in its last part is replaced by the
// names it matches, sorted, as a POSIX shell would; one that matches
// nothing stays as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Makes standard error's console take cursor movements (virtual-terminal
// mode on Windows); false when it cannot. Always true elsewhere.
bool EnableTerminalSequences();

// Writes up to size bytes to a standard stream's descriptor (0 to 2): how
// many were taken, or -1 with errno set. Async-signal-safe.
long WriteToDescriptor(int fd, const char* data, std::size_t size);

// A standard descriptor that is closed is taken by a placeholder on which
// every write fails, so that no file opened later becomes standard output
// or error by accident (nothing to do on Windows).
void GuardStandardDescriptors();

// Whether standard error, output or input is a terminal (a console on Windows).
bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();

}  // namespace kvx
