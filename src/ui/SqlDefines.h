#pragma once
// The substitutions of the target "Query" window, before a text runs: DEFINE lines define
// values, and "&&" + name is replaced by the defined value.
#include <map>
#include <string>
#include <vector>

namespace quarnel {

// The name=value pairs of every DEFINE line of the text: after " =" and "= " became "=", the
// words after DEFINE (separated by blanks, double quotes grouping a word) are name=value pairs.
std::map<std::string, std::string> ParseDefines(const std::string& text);

// Every "&&" + name (a name of digits and word characters) whose name is defined is replaced by
// its value; DEFINE lines stay in the text.
std::string SubstituteDefines(const std::string& text,
                              const std::map<std::string, std::string>& defines);

// The names of the "&&" macros the text still holds, in order of first appearance.
std::vector<std::string> RemainingMacros(const std::string& text);

// Replaces every "&&" + name of that exact name.
std::string ReplaceMacro(const std::string& text, const std::string& name,
                         const std::string& value);

// The text without its DEFINE lines: what is handed to the statement runner.
std::string WithoutDefineLines(const std::string& text);

// True for a text that runs as a query (its trimmed, lower-cased form starts with "select" or
// "pragma"); otherwise it runs as a script.
bool IsQueryText(const std::string& text);
// Record counting is off for "pragma" texts and for texts containing " pivot".
bool CountsRecords(const std::string& text);

}  // namespace quarnel
