/*
 * Sorts a command's words into operands and option values according to its CommandSyntax table,
 * and words the usage errors. ParseArguments walks the words once, looks up each option, checks
 * its value against the listed choices and files it under the long name, where Has and Value find
 * it. A bad word throws UsageError at once, except a doubtful word after an option whose value is
 * optional: its message is kept until RefuseStrayValue is called. Spelling hints in the errors
 * come from ClosestWord.
 */
#include "app/kvx/command_line.h"

#include <algorithm>

namespace kvx::tool {

namespace {

// The match is exact: a shortened name is not accepted here, it only earns a hint in
// UnknownOption.
const OptionSyntax* FindLong(const CommandSyntax& syntax, std::string_view name) {
    for (const OptionSyntax& o : syntax.options) {
        if (name == o.longName) return &o;
    }
    return nullptr;
}

const OptionSyntax* FindShort(const CommandSyntax& syntax, char name) {
    for (const OptionSyntax& o : syntax.options) {
        // A shortName of 0 marks an option with no short form, so it must not match even a zero
        // character in the word.
        if (o.shortName != 0 && o.shortName == name) return &o;
    }
    return nullptr;
}

std::string UnknownOption(const CommandSyntax& syntax, const std::string& word) {
    std::string text = "unknown option '";
    text += word;
    text += "' for ";
    text += syntax.name;
    if (word.rfind("--", 0) == 0) {
        // Any value is cut off before comparing, so "--colr=x" is judged as "--colr".
        const std::string given = word.substr(0, word.find('='));
        std::vector<std::string> names;
        std::vector<std::string> longer;  // those the word begins
        for (const OptionSyntax& o : syntax.options) {
            names.push_back(std::string("--") + o.longName);
            if (names.back().rfind(given, 0) == 0) longer.push_back(names.back());
        }
        // A single option that begins with the given text wins outright, because an abbreviation
        // can lack more letters than ClosestWord tolerates. With none or several, edit distance
        // decides.
        const std::string closest = longer.size() == 1 ? longer[0] : ClosestWord(given, names);
        if (!closest.empty()) {
            text += "; did you mean '";
            text += closest;
            text += "'?";
        }
    }
    return text;
}

// "y z" as {"y", "z"}; none for nullptr.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text; c != nullptr && *c != 0; ++c) {
        if (*c != ' ') {
            word += *c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it must be cleared before the next
            // word is gathered.
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> Choices(const OptionSyntax& o) { return Words(o.choices); }

// False for every value when the option lists no choices, so ParseArguments then never takes the
// next word as an optional value.
bool IsChoice(const OptionSyntax& o, const std::string& value) {
    const std::vector<std::string> words = Choices(o);
    return std::find(words.begin(), words.end(), value) != words.end();
}

// "--up: expected y or z, got 'x'".
std::string ChoiceError(const OptionSyntax& o, const std::string& value) {
    const std::vector<std::string> words = Choices(o);
    std::string text = OptionLabel(o) + ": expected ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Three choices read "a, b or c", two read "a or b".
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    // A letter or two is no word to correct.
    const std::string closest = value.size() > 2 ? ClosestWord(value, words) : std::string();
    return text + ", got '" + value + "'" +
           (closest.empty() ? std::string() : "; did you mean '" + closest + "'?");
}

void CheckChoice(const OptionSyntax& o, const std::string& value) {
    if (o.choices != nullptr && !IsChoice(o, value)) throw UsageError(ChoiceError(o, value));
}

}  // namespace

std::vector<std::string> OptionChoices(const OptionSyntax& option) { return Choices(option); }

std::vector<std::string> OptionFileTypes(const OptionSyntax& option) {
    return Words(option.fileTypes);
}

std::string OptionLabel(const OptionSyntax& option) { return std::string("--") + option.longName; }

bool ParsedArguments::Has(std::string_view longName) const {
    return values_.find(longName) != values_.end();
}

// The last occurrence wins: "--up=y --up=z" gives "z". back() is valid because an entry in values_
// is only made by pushing a value onto it.
std::string ParsedArguments::Value(std::string_view longName, const std::string& fallback) const {
    const auto found = values_.find(longName);
    return found == values_.end() ? fallback : found->second.back();
}

// Reports only the first stray value. The word itself also stays among the operands.
void ParsedArguments::RefuseStrayValue() const {
    if (!strayValues_.empty()) throw UsageError(strayValues_.front());
}

ParsedArguments ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args) {
    ParsedArguments parsed;
    const auto missingValue = [&](const OptionSyntax& o) {
        return UsageError(OptionLabel(o) + ": expected " + o.valueName + " after it");
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Past this test the word has a dash and at least one more character, which the reads of
        // word[1] below rely on.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            parsed.operands.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; a later one is caught above as an operand.
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word[1] == '-') {
            const std::size_t equals = word.find('=');
            // For "--up=y" equals is 4, so two characters are taken from position 2: "up". Without
            // "=", npos takes the rest.
            const std::string name =
                word.substr(2, equals == std::string::npos ? equals : equals - 2);
            const OptionSyntax* o = FindLong(syntax, name);
            if (o == nullptr) throw UsageError(UnknownOption(syntax, word));
            std::string value;
            if (o->valueName == nullptr) {
                if (equals != std::string::npos) {
                    throw UsageError(OptionLabel(*o) + ": takes no value, got '" +
                                     word.substr(equals + 1) + "'");
                }
            } else if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (o->valueOptional) {
                // The next word is consumed only if it is a listed choice; otherwise the loop
                // meets it again as an operand or option.
                if (i + 1 < args.size() && IsChoice(*o, args[i + 1])) {
                    value = args[++i];
                } else {
                    value = o->defaultText;
                    // A word with no dot is no model's file name: most likely a value.
                    if (o->choices != nullptr && i + 1 < args.size() && !args[i + 1].empty() &&
                        args[i + 1][0] != '-' && args[i + 1].find('.') == std::string::npos) {
                        // Kept, not thrown, since the word may be a genuine operand.
                        parsed.strayValues_.push_back(ChoiceError(*o, args[i + 1]));
                    }
                }
            } else if (i + 1 < args.size()) {
                // A required value takes the next word even if it starts with a dash.
                value = args[++i];
            } else {
                throw missingValue(*o);
            }
            // This also checks defaultText, which must therefore be one of the choices where there
            // are any.
            if (o->valueName != nullptr) CheckChoice(*o, value);
            // A flag stores an empty string, so that Has finds it.
            parsed.values_[o->longName].push_back(std::move(value));
            continue;
        }
        // Short options: flags may be bundled; one taking a value ends the word.
        for (std::size_t k = 1; k < word.size(); ++k) {
            const OptionSyntax* o = FindShort(syntax, word[k]);
            if (o == nullptr) throw UsageError(UnknownOption(syntax, std::string("-") + word[k]));
            std::string value;
            if (o->valueName != nullptr) {
                if (k + 1 < word.size()) {
                    // The rest of the word is taken as it stands: if b takes a value and a does
                    // not, "-abfile" sets a and gives b "file", while "-b=x" gives "=x".
                    value = word.substr(k + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    throw missingValue(*o);
                }
                CheckChoice(*o, value);
                parsed.values_[o->longName].push_back(std::move(value));
                break;
            }
            parsed.values_[o->longName].push_back({});
        }
    }
    return parsed;
}

// Returns an empty string when nothing is close enough. On a tie the earlier candidate stays, as
// only a smaller distance replaces it.
std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t bestDistance = std::string::npos;
    for (const std::string& c : candidates) {
        // Levenshtein distance, one row at a time.
        std::vector<std::size_t> row(c.size() + 1);
        for (std::size_t j = 0; j <= c.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= word.size(); ++i) {
            // Holds the previous row's value at j - 1, which the overwriting of row would
            // otherwise lose.
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= c.size(); ++j) {
                const std::size_t above = row[j];
                row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diagonal + (word[i - 1] == c[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        if (row[c.size()] < bestDistance) {
            bestDistance = row[c.size()];
            best = c;
        }
    }
    // A slip is a letter or two, never most of the word.
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(2, word.size() / 3));
    // "--hlep" has six characters, so two edits are allowed and "--help", two away, is offered.
    // With no candidates the distance is still npos and nothing is returned.
    return bestDistance <= allowed ? best : std::string{};
}

}  // namespace kvx::tool
