/*
 * Builds the help texts, two manual pages and the completion scripts of four shells, and returns
 * each as a string without printing it. Apart from the kvxseq page, whose words are fixed, they
 * draw on the subcommands' syntax records, so an option added there turns up in the help, the
 * manual and the completions alike. What differs is the escaping: plain help passes through Wrap,
 * manual text through Roff, and script text through the quoting helpers further down. Text has to
 * go through the helper of the format it ends up in.
 */
#include "app/kvx/command_help.h"

#include <cctype>
#include <sstream>

#include "app/kvx/subcommands.h"
#include "app/kvx/tool_output.h"

namespace kvx::tool {

namespace {

constexpr std::size_t WIDTH = 80;
// The column where an option's help begins. OptionLines keeps two blanks before it, so an indented
// term of up to 24 columns shares the line with its help.
constexpr std::size_t OPTION_COLUMN = 26;
// A space that Wrap does not break a line at.
constexpr char NO_BREAK = '\x01';

// Fills words into lines of at most WIDTH columns, each after indent spaces.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t firstUsed = 0) {
    // Reading word by word folds any run of blanks or line breaks in the text into one break
    // point. NO_BREAK is not white space to the stream, so words joined by it come out as one.
    std::istringstream words(text);
    std::string out;
    std::string word;
    // A firstUsed other than 0 says that the caller has already written that many columns of the
    // first line. No indent is added then, and only the later lines begin with one.
    std::size_t used = firstUsed == 0 ? indent : firstUsed;
    if (firstUsed == 0) out.append(indent, ' ');
    bool lineEmpty = true;
    while (words >> word) {
        // The 1 is the blank before the word: at column 75 a word of four letters ends at 80 and
        // stays, one of five goes to the next line. A word too long for any line still goes out
        // whole on a line of its own, since an empty line is never broken.
        if (!lineEmpty && used + 1 + word.size() > WIDTH) {
            out += '\n';
            out.append(indent, ' ');
            used = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++used;
        }
        // NO_BREAK turns into a blank only here, after the line was chosen; it counts as one
        // column either way.
        for (const char c : word) out += c == NO_BREAK ? ' ' : c;
        used += word.size();
        lineEmpty = false;
    }
    return out + '\n';
}

// An option without a short name gets four blanks, the width of "-o, ", so that the long names
// stand under each other. A value that may be left out is shown in brackets.
std::string OptionTerm(const OptionSyntax& o) {
    std::string term = o.shortName != 0 ? std::string("-") + o.shortName + ", " : "    ";
    term += "--";
    term += o.longName;
    if (o.valueName != nullptr) {
        term += o.valueOptional ? " [" : " ";
        term += o.valueName;
        if (o.valueOptional) term += ']';
    }
    return term;
}

// The form for the manual page, where roff fills the lines itself. It has ordinary blanks because
// Roff would pass a NO_BREAK through to the page as a control character.
std::string OptionHelp(const OptionSyntax& o) {
    std::string help = o.help;
    if (o.defaultText != nullptr) {
        help += " (default: ";
        help += o.defaultText;
        help += ")";
    }
    return help;
}

// The default kept on one line with the word before it.
std::string WrappableOptionHelp(const OptionSyntax& o) {
    std::string help = o.help;
    if (o.defaultText != nullptr) {
        const std::size_t lastSpace = help.rfind(' ');
        if (lastSpace != std::string::npos) help[lastSpace] = NO_BREAK;
        help += " (default:";
        help += NO_BREAK;
        // With its inner blanks replaced as well, everything in the parentheses reaches Wrap as a
        // single word, so a default of several words is not split over two lines.
        for (const char c : std::string(o.defaultText)) help += c == ' ' ? NO_BREAK : c;
        help += ")";
    }
    return help;
}

std::string OptionLines(const std::string& termText, const std::string& help) {
    std::string term = "  " + termText;
    // A term of 24 columns, its indent included, leaves room for the two blanks and stays beside
    // its help. One of 25 takes a line of its own, and the help starts on the next line at the
    // same column.
    if (term.size() + 2 > OPTION_COLUMN) return term + '\n' + Wrap(help, OPTION_COLUMN);
    term.resize(OPTION_COLUMN, ' ');
    // The padded term has used up OPTION_COLUMN columns, which Wrap is told so that it adds no
    // indent to this first line.
    return term + Wrap(help, OPTION_COLUMN, OPTION_COLUMN);
}

// One row of an exit status list, which the help texts and the kvx manual page lay out each in its
// own way.
struct ExitStatus {
    int status;
    std::string meaning;
};

bool HasOption(const CommandSyntax& syntax, std::string_view longName) {
    for (const OptionSyntax& o : syntax.options) {
        if (longName == o.longName) return true;
    }
    return false;
}

// What exit status 2 means: only the troubles the subcommand can meet.
std::string TroubleMeaning(bool writesFiles, bool searches) {
    std::string text =
        writesFiles ? "bad usage, a file that cannot be read, is damaged or cannot be written"
                    : "bad usage, a file that cannot be read or is damaged";
    // The last item brings its own "or", so an optional trouble has to be added before it.
    if (searches) text += ", a search that gave up";
    return text + ", or standard output that could not be written";
}

// The shared list, in the order it is shown. The general pages call it with a sentence that fits
// all subcommands, the overload below with one subcommand's own words.
std::vector<ExitStatus> ExitStatuses(const char* refused, const std::string& trouble) {
    return {
        {EXIT_ALL_DONE, "all went well"}, {EXIT_MODEL_REFUSED, refused}, {EXIT_TROUBLE, trouble}};
}

// Reads a subcommand's troubles off its options: one with --output writes files, one with
// --time-limit searches. The options are found by their long names, so renaming either one without
// changing it here would drop its trouble from the help.
std::vector<ExitStatus> ExitStatuses(const CommandSyntax& syntax) {
    return ExitStatuses(syntax.refusedMeaning, TroubleMeaning(HasOption(syntax, "output"),
                                                              HasOption(syntax, "time-limit")));
}

// Has no capital and no full stop because it stands inside other text: after "kvx: " in the help
// and after the dash in the manual's NAME section.
constexpr const char* TOOL_SUMMARY =
    "rendering sequences of KVX models, for scripts and batch work";
constexpr const char* MODEL_WORDS =
    "Each MODEL is a KVX file, a folder (every *.KVX file in it, in any case, in name order), or "
    "- for the model on standard input.";
constexpr const char* ONE_MODEL_WORDS =
    "MODEL is a KVX file, a folder that holds one, or - for the model on standard input.";

// The words on MODEL that suit the usage line: one model or many.
const char* ModelWords(const CommandSyntax& syntax) {
    // Only dots directly after MODEL count, so the ones in "[OPTION]..." do not make a subcommand
    // take many models. The constants themselves are returned, not copies, because KvxManPage
    // compares the pointers.
    return std::string_view(syntax.synopsis).find("MODEL...") == std::string_view::npos
               ? ONE_MODEL_WORDS
               : MODEL_WORDS;
}

// Touches only the letters a to z ('a' is 97 and becomes 65), so the result does not depend on the
// locale and the bytes of longer UTF-8 characters stay whole.
char UpperCase(char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// A summary begun as a sentence.
std::string Capitalized(std::string text) {
    if (!text.empty()) text[0] = UpperCase(text[0]);
    return text;
}

// roff text: backslashes doubled, '-' as a minus, a leading dot or quote guarded.
std::string Roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare '-' may be set as a hyphen, which would not work when an option is copied
            // from the page into a shell.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A line that begins with a dot or a quote is a request to roff, and its words would vanish
    // from the page. The guard \& prints nothing: ".KVX" becomes "\&.KVX". It is put in after the
    // loop so that its own backslash is not escaped, and it covers only the start of the text, not
    // a line begun further on.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// .TP takes the next line as the term and what follows as its indented text. An option o, output
// with the value FILE gives the term \fB\-o\fR, \fB\-\-output\fR \fIFILE\fR. The full stop is
// added here, so the help in the table goes without one.
std::string ManOption(const OptionSyntax& o) {
    std::string term = o.shortName != 0 ? std::string("\\fB\\-") + o.shortName + "\\fR, " : "";
    term += "\\fB\\-\\-" + Roff(o.longName) + "\\fR";
    if (o.valueName != nullptr) {
        term += std::string(o.valueOptional ? " [\\fI" : " \\fI") + o.valueName + "\\fR" +
                (o.valueOptional ? "]" : "");
    }
    return ".TP\n" + term + "\n" + Roff(OptionHelp(o)) + ".\n";
}

// A glob that matches the word in any case: "png" as "[pP][nN][gG]".
std::string AnyCase(const std::string& word) {
    std::string glob;
    for (const char c : word) {
        // The cast is needed because tolower and toupper are undefined for a negative char.
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A character without case stays as it is rather than becoming a set of two equal ones:
        // "mp4" gives "[mM][pP]4".
        glob += lower == upper ? std::string(1, c) : std::string{'[', lower, upper, ']'};
    }
    return glob;
}

}  // namespace

std::string ToolHelp() {
    std::string text = "Usage: kvx SUBCOMMAND [OPTION]... MODEL...\n";
    text += "       kvx help [SUBCOMMAND]\n";
    text += "       kvx --version\n\n";
    text += Wrap(std::string("kvx: ") + TOOL_SUMMARY + ". It computes the same tree as kvxseq.", 0);
    text += "\nSubcommands:\n";
    for (const Subcommand* c : Subcommands()) {
        std::string term = "  ";
        term += c->syntax.name;
        // The summaries begin at column 12. resize also cuts, so after the indent of two a
        // subcommand's name has ten columns, and needs to be shorter than that to keep a gap.
        term.resize(12, ' ');
        text += term + Wrap(c->syntax.summary, 12, 12).substr(0);
    }
    text += '\n';
    text += Wrap(MODEL_WORDS, 0);
    text += "\nOptions:\n";
    text += OptionLines("-h, --help", "this help, or with a subcommand its own");
    text += OptionLines("-V, --version", "print the version");
    text += "\nExamples:\n";
    text += "  kvx sequence SHIP.KVX -o SHIP.SEQ.KVX\n";
    text += "  kvx check models/\n";
    text += "  kvx help sequence\n";
    text += "\nExit status:\n";
    // This page speaks for all subcommands at once, so it asks for every trouble, whichever of
    // them can meet it.
    for (const ExitStatus& s : ExitStatuses("some model was refused: see each subcommand's help",
                                            TroubleMeaning(true, true))) {
        // Two blanks, one digit and two blanks make the 5 columns already used. The meaning's
        // further lines are indented to match, which holds for statuses of a single digit.
        text += "  " + std::to_string(s.status) + "  " + Wrap(s.meaning, 5, 5);
    }
    text += "\nRun 'kvx help SUBCOMMAND' for a subcommand's options.\n";
    return text;
}

std::string CommandHelp(const Subcommand& command) {
    const CommandSyntax& syntax = command.syntax;
    std::string text = "Usage: kvx ";
    text += syntax.name;
    text += ' ';
    text += syntax.synopsis;
    text += "\n\n";
    // The table keeps summaries in lower case without a full stop, as the lists show them; here
    // one becomes a sentence.
    text += Wrap(Capitalized(syntax.summary) + ".", 0);
    text += '\n';
    text += Wrap(syntax.description, 0);
    text += '\n';
    text += Wrap(ModelWords(syntax), 0);
    text += "\nOptions:\n";
    for (const OptionSyntax& o : syntax.options)
        text += OptionLines(OptionTerm(o), WrappableOptionHelp(o));
    // The help option is not taken from the table, so each text that shows it adds it by itself,
    // as the completion scripts also do.
    text += OptionLines("-h, --help", "this help");
    text += "\nExamples:\n";
    for (const Example& e : syntax.examples) {
        text += "  ";
        text += e.command;
        text += '\n';
        text += Wrap(e.what, 6);
    }
    text += "\nExit status:\n";
    for (const ExitStatus& s : ExitStatuses(syntax)) {
        text += "  " + std::to_string(s.status) + "  " + Wrap(s.meaning, 5, 5);
    }
    return text;
}

std::string KvxManPage() {
    // The date field of .TH is left empty, so the page changes only with the version, the table
    // and the words below.
    std::string page =
        ".TH KVX 1 \"\" \"kvx " + std::string(ToolVersion()) + "\" \"User Commands\"\n";
    page += ".SH NAME\nkvx \\- " + Roff(TOOL_SUMMARY) + "\n";
    page += ".SH SYNOPSIS\n";
    for (const Subcommand* c : Subcommands()) {
        // Without .br roff would fill the usage lines of all subcommands into one paragraph.
        page += ".B kvx " + Roff(c->syntax.name) + "\n" + Roff(c->syntax.synopsis) + "\n.br\n";
    }
    page += ".B kvx help\n[SUBCOMMAND]\n.br\n.B kvx \\-\\-version\n";
    page += ".SH DESCRIPTION\n";
    page += Roff(
                "kvx does kvxseq's job from the command line: it computes the same tree as "
                "kvxseq, on any number of models, with exit statuses and JSON for other tools.") +
            "\n.PP\n" + Roff(MODEL_WORDS) + "\n";
    for (const Subcommand* c : Subcommands()) {
        const CommandSyntax& syntax = c->syntax;
        std::string heading = syntax.name;
        // Inside this loop c is a letter of the heading and hides the subcommand of the same name.
        for (char& c : heading) c = UpperCase(c);
        page += ".SH \"KVX " + Roff(heading) + "\"\n";
        page +=
            Roff(Capitalized(syntax.summary) + ".") + "\n.PP\n" + Roff(syntax.description) + "\n";
        // The words for many models already stand in DESCRIPTION, so only a subcommand that takes
        // a single model gets a paragraph on it. The comparison is of addresses, which works
        // because ModelWords hands back these very constants.
        if (ModelWords(syntax) != MODEL_WORDS) page += ".PP\n" + Roff(ModelWords(syntax)) + "\n";
        for (const OptionSyntax& o : syntax.options) page += ManOption(o);
        page += ".PP\nExamples:\n";
        for (const Example& e : syntax.examples) {
            page += ".TP\n.B " + Roff(e.command) + "\n" + Roff(e.what) + ".\n";
        }
        page += ".PP\nExit status 1: " + Roff(syntax.refusedMeaning) + ".\n";
    }
    page += ".SH NAMES\n";
    // Backslashes pass through two readers here: "\\x1b" in the source is \x1b in the string, Roff
    // makes it \ex1b, and the page shows \x1b again.
    page += Roff(
                "Names of files and textures are bytes. In text, on standard output and standard "
                "error, a byte that could act on a terminal (a C0 or C1 control character, DEL), "
                "that is part of a character turning the text's direction (U+061C, U+200E, "
                "U+200F, U+202A to U+202E, U+2066 to U+2069) or that is part of no UTF-8 "
                "character is shown as \\x and two hexadecimal "
                "digits, so that ESC is \\x1b.") +
            "\n.PP\n" +
            Roff(
                "JSON keeps the bytes. A name that is UTF-8 is a string as it is, control "
                "characters escaped as JSON escapes them. A name that is not UTF-8 is a string "
                "with U+FFFD for each byte that is part of no character, for reading, and beside "
                "it a field of the same name with Hex added (pathHex, outputHex, textureHex, "
                "errorHex) that holds every byte of the name as two lower-case hexadecimal "
                "digits, for naming the file.") +
            "\n";
    page += ".SH EXAMPLES\n";
    page += ".TP\n.B kvx check models/\n" +
            Roff("check the stored sequence of every model in a folder") + ".\n";
    for (const Subcommand* c : Subcommands()) {
        // Only the first example is repeated in this section, and front() on an empty list would
        // be undefined.
        if (c->syntax.examples.empty()) continue;
        const Example& e = c->syntax.examples.front();
        page += ".TP\n.B " + Roff(e.command) + "\n" + Roff(e.what) + ".\n";
    }
    page += ".SH ENVIRONMENT\n.TP\n.B TERM\n" +
            Roff(
                "when it is dumb, no progress line is drawn on standard error, as when standard "
                "error is not a terminal. kvx reads no other variable.") +
            "\n";
    page += ".SH FILES\n";
    // The paths are written as roff source rather than passed through Roff, so their hyphens are
    // escaped by hand.
    page += ".TP\n.I /usr/share/kvxseq/kvx\\-output.schema.json\n" +
            Roff(
                "the JSON schema of the documents --json and --json-lines print (under the "
                "installation's prefix; beside kvx.exe in the Windows .zip)") +
            ".\n";
    // .PD 0 takes away the space between the entries, so that the three paths stand together above
    // the one description they share; the bare .PD brings the usual spacing back.
    page +=
        ".TP\n.I /usr/share/bash\\-completion/completions/kvx\n.PD 0\n.TP\n"
        ".I /usr/share/zsh/vendor\\-completions/_kvx\n.TP\n"
        ".I /usr/share/fish/vendor_completions.d/kvx.fish\n.PD\n" +
        Roff(
            "kvx's completion for bash, zsh and fish; kvx-completion.ps1 in the Windows "
            ".zip is PowerShell's") +
        ".\n";
    page += ".SH \"EXIT STATUS\"\n";
    for (const ExitStatus& s : ExitStatuses("some model was refused, as each subcommand says",
                                            TroubleMeaning(true, true))) {
        page += ".TP\n.B " + std::to_string(s.status) + "\n" + Roff(s.meaning) + ".\n";
    }
    page += ".SH \"SEE ALSO\"\n.BR kvxseq (1)\n";
    return page;
}

// Takes nothing but the version from the program, so a change in what kvxseq does has to be
// written into this text by hand.
std::string KvxseqManPage() {
    std::string page =
        ".TH KVXSEQ 1 \"\" \"kvxseq " + std::string(ToolVersion()) + "\" \"User Commands\"\n";
    page += ".SH NAME\nkvxseq \\- " +
            Roff("the rendering sequence of a KVX model, found by asking for its name") + "\n";
    page += ".SH SYNOPSIS\n.B kvxseq\n";
    page += ".SH DESCRIPTION\n";
    page += Roff(
                "kvxseq works out the order in which a painter's-algorithm renderer must draw the "
                "elements of a KVX model: a binary partition tree that uses only the elements' "
                "own planes and never cuts an element. It stores that order in the model as a "
                "root element and a front and back link for each element, and writes the model "
                "as OUTPUT.KVX in the current folder.") +
            "\n.PP\n";
    page += Roff(
                "Run it in the folder that holds the model and type the file name (at most 12 "
                "characters) at its prompt. It prints the model's header, the splitting it "
                "tries, and whether a sequence was found. A model that cannot be read or is "
                "damaged is named with what is wrong, and nothing is written.") +
            "\n";
    // In the piped example \x27 is a single quote, and \\en reaches roff as \en, which prints as
    // \n. A hexadecimal digit placed right after \x27 would be read as part of the escape.
    page += ".SH EXAMPLES\n.TP\n.B kvxseq\n" +
            Roff("then type SHIP.KVX at the prompt: the sequenced model is written as OUTPUT.KVX") +
            ".\n.TP\n.B printf \x27SHIP.KVX\\en\x27 | kvxseq\n" +
            Roff("the same, the name typed by another program") + ".\n";
    page += ".SH ENVIRONMENT\n" + Roff("kvxseq reads no environment variables.") + "\n";
    page += ".SH \"EXIT STATUS\"\n" +
            Roff(
                "kvxseq exits 0 whatever the outcome; what happened is in its dialogue. The "
                "one exception: when standard output is a file and the name typed is that "
                "very file (kvxseq >> M.KVX, answered M.KVX), nothing is written to it, one "
                "line on standard error says so, and kvxseq exits 2.") +
            "\n";
    page += ".SH FILES\n.TP\n.B OUTPUT.KVX\n" +
            Roff(
                "the sequenced model, replaced whole or not at all, keeping the mode, the "
                "extended attributes and, where the user may set it, the owner of the file it "
                "replaces; one that another program changed while the model was sequenced is "
                "left as it is. A symbolic link is written through to the file "
                "it names. A folder, device, pipe or socket, a file with more than one name and "
                "a read-only file are left alone, with a line saying why.") +
            "\n";
    page += ".SH \"SEE ALSO\"\n.BR kvx (1)\n";
    return page;
}

// The script picks its answer in stages. A first case on the subcommand sets four word lists: the
// options to offer, and those whose next word is a file, a folder or free text. A second case, on
// the subcommand together with the word before the cursor, serves options with fixed choices or
// file types. What is left goes to the tests on those lists and at last to the models.
std::string BashCompletion() {
    std::string script =
        "# bash completion for kvx, made from its table of subcommands and options.\n"
        "_kvx() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local commands=\"";
    // Each name brings a blank after it, which parts the last one from the "help" that follows.
    for (const Subcommand* c : Subcommands()) script += std::string(c->syntax.name) + " ";
    script +=
        "help\"\n"
        "    COMPREPLY=()\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$commands --help --version -V\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    local options=\"\" files=\"\" folders=\"\" values=\"\"\n"
        "    case ${COMP_WORDS[1]} in\n"
        "        help) COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")); return ;;\n";
    for (const Subcommand* c : Subcommands()) {
        std::string options = "--help";
        std::string files;
        std::string folders;
        std::string values;
        for (const OptionSyntax& o : c->syntax.options) {
            std::vector<std::string> names{std::string("--") + o.longName};
            if (o.shortName != 0) names.push_back(std::string("-") + o.shortName);
            for (const std::string& n : names) {
                options += " " + n;
                if (o.kind == ValueKind::File) files += " " + n;
                if (o.kind == ValueKind::Folder) folders += " " + n;
                // An option whose value may be left out is not listed: the next word may just as
                // well be a model, and completion has to go on to offer one.
                if ((o.kind == ValueKind::Number || o.kind == ValueKind::Text) && !o.valueOptional)
                    values += " " + n;
            }
        }
        // Each list was built with a blank before every word, and the first one is dropped here.
        // An empty list has to be kept from substr(1), which would throw.
        const auto trimmed = [](const std::string& words) {
            return words.empty() ? words : words.substr(1);
        };
        script += "        " + std::string(c->syntax.name) + ") options=\"" + options +
                  "\"; files=\"" + trimmed(files) + "\"; folders=\"" + trimmed(folders) +
                  "\"; values=\"" + trimmed(values) + "\" ;;\n";
    }
    script +=
        "        *) return ;;\n"
        "    esac\n"
        "    case \"${COMP_WORDS[1]} $prev\" in\n";
    for (const Subcommand* c : Subcommands()) {
        for (const OptionSyntax& o : c->syntax.options) {
            // The pattern of one branch, with both spellings where there are two, such as
            // "sequence --output"|"sequence -o".
            const std::string when =
                "        \"" + std::string(c->syntax.name) + " --" + o.longName + "\"" +
                (o.shortName != 0 ? std::string("|\"") + c->syntax.name + " -" + o.shortName + "\""
                                  : std::string()) +
                ") ";
            if (o.choices != nullptr) {
                // With a required value the choices are the whole answer, and the script returns.
                // With an optional one it goes on, and the last branch appends the models to the
                // choices with += instead of replacing them.
                script += when + "COMPREPLY=($(compgen -W \"" + o.choices + "\" -- \"$cur\"))" +
                          (o.valueOptional ? " ;;\n" : "; return ;;\n");
            } else if (o.kind == ValueKind::File && o.fileTypes != nullptr) {
                // Folders to go into, and the files of those types.
                script += when + "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")";
                for (const std::string& type : OptionFileTypes(o)) {
                    // compgen's -X removes the names that match its pattern, and the leading !
                    // turns that round, so only files with this extension remain. The pattern
                    // minds case, hence AnyCase.
                    script += " $(compgen -f -X '!*." + AnyCase(type) + "' -- \"$cur\")";
                }
                script += "); return 0 ;;\n";
            }
        }
    }
    // The lists and the previous word are compared with a blank on either side, so that -o is not
    // found inside --output.
    script +=
        "    esac\n"
        "    compopt -o filenames\n"
        "    if [[ \" $folders \" == *\" $prev \"* ]]; then\n"
        "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "    elif [[ \" $files \" == *\" $prev \"* ]]; then\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    elif [[ \" $values \" == *\" $prev \"* ]]; then\n"
        "        return\n"
        "    elif [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    else\n"
        "        # Models: KVX files in any case, and folders of them.\n"
        "        COMPREPLY+=($(compgen -d -- \"$cur\") $(compgen -f -X '!*.[kK][vV][xX]' -- "
        "\"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -F _kvx kvx\n";
    return script;
}

namespace {

// Text inside a shell's single quotes: ' closes, and is written as '\''.
std::string SingleQuoted(const std::string& text) {
    std::string out = "'";
    // The word don't comes out as 'don'\''t': the quotes are closed, an escaped quote is added,
    // and they are opened again.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An option's words for zsh's _arguments: "[help]" with its brackets and
// colons escaped.
std::string ZshHelp(const std::string& help) {
    std::string out = "[";
    for (const char c : help) {
        // An unescaped ] would end the help early, and a colon would start the value's part. The
        // caller still has to pass the result through SingleQuoted, so that these backslashes
        // reach _arguments.
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out + "]";
}

// What follows an option that takes a value: ":NAME:ACTION".
std::string ZshValue(const OptionSyntax& o) {
    if (o.valueName == nullptr) return "";
    // An action of one blank tells _arguments that a value is due but that there is nothing to
    // offer for it.
    std::string action = " ";
    if (o.choices != nullptr) {
        action = std::string("(") + o.choices + ")";
    } else if (o.kind == ValueKind::File && o.fileTypes != nullptr) {
        std::string types;
        for (const std::string& type : OptionFileTypes(o))
            types += (types.empty() ? "" : "|") + type;
        // (#i) ignores case, the types are joined as in (png|svg), and (-.) keeps plain files,
        // also when reached through a link.
        action = "_files -g \"*.(#i)(" + types + ")(-.)\"";
    } else if (o.kind == ValueKind::File) {
        action = "_files";
    } else if (o.kind == ValueKind::Folder) {
        action = "_files -/";
    }
    // The doubled colon marks a value that may be left out.
    return std::string(o.valueOptional ? "::" : ":") + o.valueName + ":" + action;
}

}  // namespace

std::string ZshCompletion() {
    std::string script =
        "#compdef kvx\n"
        "# zsh completion for kvx, made from its table of subcommands and options.\n"
        "_kvx() {\n"
        "    local -a commands\n"
        "    commands=(\n";
    for (const Subcommand* c : Subcommands()) {
        // _describe takes entries of the form name:words, so the colon between the two is part of
        // the format.
        script +=
            "        " + SingleQuoted(std::string(c->syntax.name) + ":" + c->syntax.summary) + "\n";
    }
    // The subcommand is read first and then shifted to the front, so that _arguments sees it as
    // the command. For "kvx check -q", words becomes "check -q" and CURRENT goes from 3 to 2;
    // without the second step the position would be one word off.
    script +=
        "        'help:show the help of kvx or of a subcommand'\n"
        "    )\n"
        "    if (( CURRENT == 2 )); then\n"
        "        _describe -t commands 'kvx subcommand' commands\n"
        "        compadd -- --help --version -V\n"
        "        return\n"
        "    fi\n"
        "    local command=$words[2]\n"
        "    shift words\n"
        "    (( CURRENT-- ))\n"
        "    case $command in\n"
        "        help) _describe -t commands 'kvx subcommand' commands ;;\n";
    for (const Subcommand* c : Subcommands()) {
        script += "        " + std::string(c->syntax.name) + ")\n            _arguments -s -S";
        for (const OptionSyntax& o : c->syntax.options) {
            const std::string help = ZshHelp(o.help);
            const std::string value = ZshValue(o);
            // "=" lets the value follow in the same word or the next. "=-" takes it only after the
            // equals sign, so that the word after an option with an optional value can still be a
            // model.
            const char* longSuffix = o.valueName == nullptr ? "" : o.valueOptional ? "=-" : "=";
            std::string argument;
            if (o.shortName != 0) {
                const std::string s = std::string("-") + o.shortName;
                const std::string l = std::string("--") + o.longName;
                // Builds, for an option o, output with a file, '(-o
                // --output)'{-o+,--output=}'[help]:FILE:_files'. The braces stay outside the
                // quotes, so that zsh expands them into one specification for each spelling. The
                // list in parentheses stops either spelling from being offered once one is typed,
                // and the + lets a value follow -o directly or as the next word.
                argument = "'(" + s;
                argument += " ";
                argument += l;
                argument += ")'{";
                argument += s;
                if (o.valueName != nullptr) argument += '+';
                argument += "," + l;
                argument += longSuffix;
                argument += "}" + SingleQuoted(help + value);
            } else {
                // With a single spelling there is nothing to expand, so the whole specification
                // fits in one pair of quotes.
                std::string words = std::string("--") + o.longName;
                words += longSuffix;
                words += help;
                words += value;
                argument = SingleQuoted(words);
            }
            script += " \\\n                " + argument;
        }
        // (- *) means that nothing else is offered beside --help. The last entry takes every
        // remaining word as a model, and its ;; closes the branch, so it has to come after all
        // options.
        script +=
            " \\\n                '(- *)--help[this help]'"
            " \\\n                '*:model:_files -g \"*.(#i)kvx(-.)\"' ;;\n";
    }
    script +=
        "    esac\n"
        "}\n"
        "_kvx \"$@\"\n";
    return script;
}

// The script is a row of separate complete statements, each with a condition after -n that says
// when it holds. The first turns file names off for kvx altogether, so each place that takes a
// path has to ask for paths again.
std::string FishCompletion() {
    std::string script =
        "# fish completion for kvx, made from its table of subcommands and options.\n"
        "complete -c kvx -f\n";
    std::string names;
    for (const Subcommand* c : Subcommands()) names += std::string(c->syntax.name) + " ";
    names += "help";
    script += "complete -c kvx -n __fish_use_subcommand -s h -l help -d 'this help'\n";
    script += "complete -c kvx -n __fish_use_subcommand -s V -l version -d 'print the version'\n";
    for (const Subcommand* c : Subcommands()) {
        script += "complete -c kvx -n __fish_use_subcommand -a " + std::string(c->syntax.name) +
                  " -d " + SingleQuoted(c->syntax.summary) + "\n";
    }
    // names ends in " help", and cutting those five characters leaves the subcommands alone:
    // "sequence check help" becomes "sequence check".
    script +=
        "complete -c kvx -n __fish_use_subcommand -a help -d 'show the help of kvx or of a "
        "subcommand'\n"
        "complete -c kvx -n '__fish_seen_subcommand_from help' -a '" +
        names.substr(0, names.size() - 5) + "'\n";
    for (const Subcommand* c : Subcommands()) {
        // Put on each statement for this subcommand, so that its options and models are offered
        // only once it has been typed.
        const std::string when =
            " -n " + SingleQuoted(std::string("__fish_seen_subcommand_from ") + c->syntax.name);
        // Models: KVX files in any case, and folders.
        script += "complete -c kvx" + when +
                  " -a \"(__fish_complete_path (commandline -ct) | string match -rie -- "
                  "'(?:/|\\.kvx)\\t')\"\n";
        script += "complete -c kvx" + when + " -l help -d 'this help'\n";
        for (const OptionSyntax& o : c->syntax.options) {
            std::string line = "complete -c kvx" + when;
            if (o.shortName != 0) line += std::string(" -s ") + o.shortName;
            line += std::string(" -l ") + o.longName;
            // An optional value is left out here because -x and -r make fish take the next word as
            // the value, where a model may stand.
            if (o.valueName != nullptr && !o.valueOptional) {
                if (o.kind == ValueKind::File && o.fileTypes != nullptr) {
                    std::string types;
                    for (const std::string& type : OptionFileTypes(o)) {
                        types += (types.empty() ? "" : "|") + type;
                    }
                    // fish lists each path with a tab and a description after it. The pattern
                    // keeps the lines with a slash or one of the types right before that tab,
                    // which lets folders through and shuts out longer extensions. -i ignores case,
                    // and -e returns the whole line rather than the matched part.
                    line +=
                        " -x -a \"(__fish_complete_path (commandline -ct) | string match -rie "
                        "-- '(?:/|\\.(?:" +
                        types + "))\\t')\"";
                } else if (o.kind == ValueKind::File) {
                    // -r demands a value, and -F brings back the file names that the first
                    // statement turned off.
                    line += " -r -F";
                } else if (o.kind == ValueKind::Folder) {
                    line += " -x -a '(__fish_complete_directories)'";
                } else {
                    line += " -x";
                }
            }
            if (o.choices != nullptr) line += std::string(" -a ") + SingleQuoted(o.choices);
            line += " -d " + SingleQuoted(o.help);
            script += line + "\n";
            // fish takes the choices above only as --labels=WHAT; the word after is one too.
            if (o.valueOptional && o.choices != nullptr) {
                script +=
                    "complete -c kvx -n " +
                    SingleQuoted(std::string("__fish_seen_subcommand_from ") + c->syntax.name +
                                 "; and __fish_prev_arg_in --" + o.longName) +
                    " -a " + SingleQuoted(o.choices) + " -d " + SingleQuoted(o.help) + "\n";
            }
        }
    }
    return script;
}

// The script consists of tables and one completer block that looks things up in them. The option
// tables have keys such as "sequence -o", because the same option may take different values in
// different subcommands. One pass over the subcommands writes the option names straight into the
// script and gathers the other tables in strings, since they can only follow once $kvxOptions is
// closed.
std::string PowerShellCompletion() {
    std::string script =
        "# PowerShell completion for kvx, made from its table of subcommands and options.\n"
        "# Load it in a session, or from $PROFILE: . \"C:\\kvxseq\\kvx-completion.ps1\"\n"
        "$kvxCommands = @(";
    for (const Subcommand* c : Subcommands()) script += SingleQuoted(c->syntax.name) + ", ";
    script += "'help')\n$kvxOptions = @{\n";
    std::string files;
    std::string typedFiles;
    std::string folders;
    std::string values;
    std::string choices;
    for (const Subcommand* c : Subcommands()) {
        // Starting with --help lets every later name bring its comma in front of it.
        script += "    " + SingleQuoted(c->syntax.name) + " = @('--help'";
        for (const OptionSyntax& o : c->syntax.options) {
            std::vector<std::string> names{std::string("--") + o.longName};
            if (o.shortName != 0) names.push_back(std::string("-") + o.shortName);
            for (const std::string& n : names) {
                script += ", " + SingleQuoted(n);
                const std::string key = SingleQuoted(std::string(c->syntax.name) + " " + n);
                // The first test that holds decides, so a name lands in one table at most. Choices
                // come before file kinds, and typed files before files in general; an option that
                // takes no value lands in none.
                if (o.choices != nullptr) {
                    choices += "    " + key + " = @(";
                    // Empty for the first word and a comma from then on, so the list has no comma
                    // at either end.
                    std::string sep;
                    for (const std::string& w : OptionChoices(o)) {
                        choices += sep + SingleQuoted(w);
                        sep = ", ";
                    }
                    choices += std::string(")\n");
                } else if (o.kind == ValueKind::File && o.fileTypes != nullptr) {
                    // Only the files the option writes or reads, by their extensions.
                    typedFiles += "    " + key + " = @(";
                    std::string sep;
                    for (const std::string& type : OptionFileTypes(o)) {
                        // The dot belongs to the entry because the script compares it with a
                        // file's Extension, which includes the dot.
                        typedFiles += sep + SingleQuoted("." + type);
                        sep = ", ";
                    }
                    typedFiles += ")\n";
                } else if (o.kind == ValueKind::File) {
                    files += ", " + key;
                } else if (o.kind == ValueKind::Folder) {
                    folders += ", " + key;
                } else if (o.valueName != nullptr) {
                    values += ", " + key;
                }
            }
        }
        script += ")\n";
    }
    // Drops the ", " that the first entry brought with it. No entries give "@()", an empty array,
    // and the test also keeps substr(2) from throwing on an empty string.
    const auto list = [](const std::string& items) {
        return "@(" + (items.empty() ? items : items.substr(2)) + ")";
    };
    script += "}\n$kvxChoices = @{\n" + choices + "}\n";
    script += "$kvxTypedFileOptions = @{\n" + typedFiles + "}\n";
    script += "$kvxFileOptions = " + list(files) + "\n";
    script += "$kvxFolderOptions = " + list(folders) + "\n";
    script += "$kvxValueOptions = " + list(values) + "\n";
    // $before holds the words that end before the cursor. For "kvx ch" that is kvx alone, so the
    // subcommands are offered, and the filter at the end keeps those that begin with ch. Later
    // words are looked up by subcommand and previous word, and the tests for an option's value
    // come before the one for a leading dash. Only when none of them holds are models offered.
    script +=
        "Register-ArgumentCompleter -Native -CommandName 'kvx', 'kvx.exe' -ScriptBlock {\n"
        "    param($wordToComplete, $commandAst, $cursorPosition)\n"
        "    # The words before the one being completed.\n"
        "    $before = @($commandAst.CommandElements |\n"
        "        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |\n"
        "        ForEach-Object { $_.ToString() })\n"
        "    $paths = {\n"
        "        param($folders)\n"
        "        Get-ChildItem -Path \"$wordToComplete*\" -ErrorAction SilentlyContinue |\n"
        "            Where-Object { $_.PSIsContainer -or -not $folders } |\n"
        "            ForEach-Object { $_.Name }\n"
        "    }\n"
        "    if ($before.Count -le 1) {\n"
        "        $candidates = $kvxCommands + @('--help', '--version', '-V')\n"
        "    } elseif ($before[1] -eq 'help') {\n"
        "        $candidates = $kvxCommands\n"
        "    } else {\n"
        "        $command = $before[1]\n"
        "        $key = \"$command $($before[-1])\"\n"
        "        if ($kvxChoices.ContainsKey($key)) {\n"
        "            $candidates = $kvxChoices[$key]\n"
        "        } elseif ($kvxTypedFileOptions.ContainsKey($key)) {\n"
        "            $types = $kvxTypedFileOptions[$key]\n"
        "            $candidates = Get-ChildItem -Path \"$wordToComplete*\" -ErrorAction "
        "SilentlyContinue |\n"
        "                Where-Object { $_.PSIsContainer -or $types -contains "
        "$_.Extension.ToLower() } |\n"
        "                ForEach-Object { $_.Name }\n"
        "        } elseif ($kvxFileOptions -contains $key) {\n"
        "            $candidates = & $paths $false\n"
        "        } elseif ($kvxFolderOptions -contains $key) {\n"
        "            $candidates = & $paths $true\n"
        "        } elseif ($kvxValueOptions -contains $key) {\n"
        "            return\n"
        "        } elseif ($wordToComplete -like '-*') {\n"
        "            $candidates = $kvxOptions[$command]\n"
        "        } else {\n"
        "            # Models: KVX files in any case, and folders of them.\n"
        "            $candidates = Get-ChildItem -Path \"$wordToComplete*\" -ErrorAction "
        "SilentlyContinue |\n"
        "                Where-Object { $_.PSIsContainer -or $_.Extension -ieq '.kvx' } |\n"
        "                ForEach-Object { $_.Name }\n"
        "        }\n"
        "    }\n"
        "    $candidates | Where-Object { $_ -like \"$wordToComplete*\" } | ForEach-Object {\n"
        "        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', "
        "$_)\n"
        "    }\n"
        "}\n";
    return script;
}

}  // namespace kvx::tool
