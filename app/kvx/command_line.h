// What kvx's command line may hold, said once: the table of each
// subcommand's options drives the parser, the help, the man page and the
// shell completion, so that they cannot disagree.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::tool {

// What the completion offers for an option's value or the operands.
enum class ValueKind { None, Text, File, Folder, Number };

struct OptionSyntax {
    char shortName = 0;               // 0: long name only
    const char* longName = "";        // without the leading "--"
    const char* valueName = nullptr;  // e.g. "SECONDS"; nullptr for a flag
    const char* help = "";
    const char* defaultText = nullptr;  // shown as "(default: ...)"; nullptr: none
    ValueKind kind = ValueKind::None;
    // The values it takes, separated by spaces ("y z"); nullptr: any.
    const char* choices = nullptr;
    // Given alone it means defaultText; a value follows it only when the next
    // word is one of the choices ("--labels", "--labels order").
    bool valueOptional = false;
    // For a File: the extensions of the files the completion offers, any
    // case, separated by spaces ("png svg pdf"); nullptr: any file.
    const char* fileTypes = nullptr;
};

struct Example {
    const char* command;  // e.g. "kvx info SHIP.KVX"
    const char* what;
};

// One subcommand's words: everything --help, kvx help and the man page say.
struct CommandSyntax {
    const char* name = "";
    const char* summary = "";   // one line, lower case, no full stop
    const char* synopsis = "";  // what follows "kvx NAME" in the usage line
    const char* description = "";
    std::vector<OptionSyntax> options;
    std::vector<Example> examples;
    const char* refusedMeaning = "";  // what exit status 1 means for this subcommand
};

// A command line that cannot be run; what() is the whole message after
// "kvx: ". Without usageHint the fault is in the files named, not in the
// words, and no pointer to the help follows.
class UsageError : public std::runtime_error {
public:
    // onStandardOutput: said there, for standard error is no place for it
    // (it is the file of an input).
    explicit UsageError(const std::string& what, bool usageHint = true,
                        bool onStandardOutput = false)
        : std::runtime_error(what), usageHint_(usageHint), onStandardOutput_(onStandardOutput) {}
    bool usageHint() const { return usageHint_; }
    bool onStandardOutput() const { return onStandardOutput_; }

private:
    bool usageHint_;
    bool onStandardOutput_;
};

// A subcommand's arguments sorted into options and operands.
class ParsedArguments {
public:
    bool Has(std::string_view longName) const;
    // The last value given, or fallback when none was.
    std::string Value(std::string_view longName, const std::string& fallback = {}) const;
    std::vector<std::string> operands;
    // For a subcommand given more operands than it takes: one that came
    // straight after an option whose value is optional and that cannot be a
    // model's file name ("--labels foo") was meant as its value, and the
    // UsageError thrown says what the option takes.
    void RefuseStrayValue() const;

private:
    friend ParsedArguments ParseArguments(const CommandSyntax&, const std::vector<std::string>&);
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
    std::vector<std::string> strayValues_;  // the errors, in the order met
};

// Long options (--name VALUE, --name=VALUE), short ones (-o VALUE, -oVALUE,
// bundled flags -qv), "--" ending the options; "-" alone is an operand
// (standard input or output). Throws UsageError naming the fault.
ParsedArguments ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args);

// The candidate closest to word by edit distance, when it is close enough
// to be a likely typing slip; empty otherwise.
std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates);

// The words of an option's choices ("y z" as {"y", "z"}); empty: any value.
std::vector<std::string> OptionChoices(const OptionSyntax& option);
// The extensions of an option's fileTypes ("png svg pdf"); empty: any file.
std::vector<std::string> OptionFileTypes(const OptionSyntax& option);

// "--time-limit" style name of an option, for messages.
std::string OptionLabel(const OptionSyntax& option);

}  // namespace kvx::tool
