/*
 * Handles DEFINE lines and "&&name" macros in SQL text. ParseDefines reads name=value pairs from
 * every DEFINE line. SubstituteDefines and ReplaceMacro put values in place of known macros, and
 * RemainingMacros lists the macros left. WithoutDefineLines drops the DEFINE lines, and
 * IsQueryText and CountsRecords judge text by how it starts.
 */
#include "ui/SqlDefines.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include "util/TextUtil.h"

namespace quarnel {

namespace {

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Splits on '\n' and drops one trailing '\r', so Windows line ends give the same lines; a final
// newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The words after DEFINE when the line is a DEFINE line.
bool DefineBody(const std::string& line, std::string& body) {
    const std::string t = TrimControlLeft(line);
    if (t.size() < 6 || Lower(t.substr(0, 6)) != "define") return false;
    // The keyword must end at a blank or a control character, so "defined x" is not a DEFINE line;
    // the match ignores case.
    if (t.size() > 6 && static_cast<unsigned char>(t[6]) > ' ') return false;
    body = t.substr(6);
    return true;
}

// Blank-separated words; double quotes group a word and are removed.
std::vector<std::string> Words(const std::string& body) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : body) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

}  // namespace

std::map<std::string, std::string> ParseDefines(const std::string& text) {
    std::map<std::string, std::string> defines;
    for (const std::string& line : Lines(text)) {
        std::string body;
        if (!DefineBody(line, body)) continue;
        std::string before;
        // Blanks next to '=' are removed until nothing changes, so "a  =  1" becomes the single
        // word "a=1".
        do {
            before = body;
            body = ReplaceAll(body, " =", "=");
            body = ReplaceAll(body, "= ", "=");
        } while (body != before);
        for (const std::string& word : Words(body)) {
            const std::size_t eq = word.find('=');
            if (eq == std::string::npos || eq == 0) continue;
            // Words without '=', or that start with it, are skipped, and a later definition of a
            // name replaces the earlier one. Example: DEFINE owner = scott tab="my table" gives
            // owner=scott and tab=my table.
            defines[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return defines;
}

std::string SubstituteDefines(const std::string& text,
                              const std::map<std::string, std::string>& defines) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "&&") == 0) {
            std::size_t end = i + 2;
            while (end < text.size() && IsNameChar(text[end])) ++end;
            const auto it = defines.find(text.substr(i + 2, end - i - 2));
            if (end > i + 2 && it != defines.end()) {
                out += it->second;
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::vector<std::string> RemainingMacros(const std::string& text) {
    std::vector<std::string> names;
    // Each name is listed once, in the order it first appears.
    for (std::size_t i = text.find("&&"); i != std::string::npos; i = text.find("&&", i + 2)) {
        std::size_t end = i + 2;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end == i + 2) continue;
        std::string name = text.substr(i + 2, end - i - 2);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::string ReplaceMacro(const std::string& text, const std::string& name,
                         const std::string& value) {
    return SubstituteDefines(text, {{name, value}});
}

std::string WithoutDefineLines(const std::string& text) {
    std::string out;
    for (const std::string& line : Lines(text)) {
        std::string body;
        if (DefineBody(line, body)) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

bool IsQueryText(const std::string& text) {
    const std::string t = Lower(TrimControlLeft(text));
    return t.rfind("select", 0) == 0 || t.rfind("pragma", 0) == 0;
}

bool CountsRecords(const std::string& text) {
    const std::string t = Lower(TrimControlLeft(text));
    // Both tests use the lowercased text, so " PIVOT" also rules out a count.
    return t.rfind("pragma", 0) != 0 && t.find(" pivot") == std::string::npos;
}

}  // namespace quarnel
