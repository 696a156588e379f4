// Settings files (session files, config.ini, the per-user store): any file content reads
// without failing, and writing one key changes no other value that the file held. The files are
// held in memory: on disk every call would re-read the file, a few hundred inputs a second.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "FuzzCheck.h"
#include "util/MyIniFile.h"

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every value as text; with `typed`, each is also read raw, as an integer and as a flag (once per
// input is enough: those readers only need to meet every value).
Values ReadAll(quarnel::TMyIniFile& ini, bool typed) {
    Values values;
    for (const auto& section : ini.ReadSections()) {
        for (const auto& name : ini.ReadSection(section)) {
            values.emplace(std::make_pair(section, name), ini.ReadString(section, name));
            if (!typed) continue;
            ini.ReadRawString(section, name);
            ini.ReadInteger(section, name, 0);
            ini.ReadBool(section, name, false);
        }
    }
    return values;
}

void CheckKept(const Values& before, const Values& after, const std::string& section,
               const std::string& key) {
    for (const auto& [where, value] : before) {
        if (quarnel::SameText(where.first, section) && quarnel::SameText(where.second, key))
            continue;
        auto it = after.find(where);
        if (it == after.end())
            quarnel::fuzz::Fail("a value is kept by another key's write",
                                where.first + "/" + where.second, "(missing)");
        quarnel::fuzz::CheckEqual("a value is kept by another key's write", value, it->second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    static TMemorySettingsFiles files;
    const std::string file = "fuzz.ini";
    files.Put(file, std::string(reinterpret_cast<const char*>(data), size));
    TMyIniFile ini(file);
    const Values before = ReadAll(ini, true);
    std::string section = before.empty() ? std::string("Fuzz") : before.begin()->first.first;
    const std::string key = "FuzzKey";
    try {
        ini.WriteString(section, key, "written value");
    } catch (const std::runtime_error&) {
        // A section name that a header line cannot hold (empty, with a line break) is refused.
        section = "Fuzz";
        ini.WriteString(section, key, "written value");
    }
    fuzz::CheckEqual("a written value reads back", "written value", ini.ReadString(section, key));
    TMyIniFile fresh(file);
    CheckKept(before, ReadAll(fresh, false), section, key);
    fresh.DeleteKey(section, key);
    CheckKept(before, ReadAll(fresh, false), section, key);
    return 0;
}
